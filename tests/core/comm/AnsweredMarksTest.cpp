// The answered marks: kept in memory at once, written by their own thread, the latest mark of a station
// winning; a register that cannot be written is told once and tried again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "CommFixture.h"
#include "comm/AnsweredMarks.h"
#include "stations/DataStoreIni.h"
#include "support/TempDir.h"
#include "util/Error.h"

namespace brellis::test {
namespace {

TEST(AnsweredMarksTest, AFailingRegisterIsToldOnceAndTheLatestMarkIsWrittenWhenItWorksAgain) {
    std::atomic<bool> broken{true};
    std::mutex mutex;
    std::map<std::int32_t, bool> written;
    AnsweredMarks marks([&](std::int32_t number, bool answered) {
        if (broken)
            Fail("无法写入文件 StationsInfo.Ini");
        std::lock_guard<std::mutex> lock(mutex);
        written[number] = answered;
    });
    marks.Set(7, false);
    std::optional<std::string> failure;
    ASSERT_TRUE(WaitFor([&] { return (failure = marks.TakeFailure()).has_value(); }));
    EXPECT_EQ(*failure, AnsweredWriteFailedText("无法写入文件 StationsInfo.Ini"));
    marks.Set(7, true); // newer than the one that failed
    marks.Set(8, true);
    broken = false;
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return written.size() == 2;
    }));
    EXPECT_FALSE(marks.TakeFailure().has_value()); // the run of failures was told once
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(written, (std::map<std::int32_t, bool>{{7, true}, {8, true}}));
}

// The lanes' writer takes every mark waiting in one rewrite of the register; a batch that fails is kept
// whole for the next attempt, a newer mark of a station winning over the one that failed.
TEST(AnsweredMarksTest, ABatchWriterWritesTheMarksWaitingInOneGoAndKeepsAFailedBatchWhole) {
    TempDir dir;
    TIDataTest store(dir.path());
    for (int n = 1; n <= 3; ++n)
        ASSERT_GT(store.AddStation("柜" + std::to_string(n), 2, 0xFFFF, "1380000000" + std::to_string(n), n),
                  0);
    std::atomic<bool> broken{true};
    std::atomic<int> calls{0};
    std::atomic<std::size_t> largest{0};
    AnsweredMarks marks(AnsweredMarks::BatchWriter([&](const std::map<std::int32_t, bool>& batch) {
        ++calls;
        if (broken)
            Fail("无法写入文件 StationsInfo.Ini");
        store.SetAnsweredMany(batch);
        largest = std::max(largest.load(), batch.size());
    }));
    marks.Set(1, false);
    ASSERT_TRUE(WaitFor([&] { return marks.TakeFailure().has_value(); }));
    marks.Set(1, true);
    marks.Set(2, true);
    marks.Set(3, true);
    marks.Set(99, true); // a station deleted meanwhile is passed over
    broken = false;
    ASSERT_TRUE(WaitFor([&] { return marks.Pending() == 0 && largest.load() > 0; }));
    EXPECT_EQ(largest.load(), 4u);
    EXPECT_LE(calls.load(), 3);
    for (int n = 1; n <= 3; ++n) {
        TStationRecord record;
        ASSERT_TRUE(store.GetStation(n, record));
        EXPECT_TRUE(record.Answered) << n;
    }
}

// Ending the writer while another process holds the register's lock waits no longer than the time given,
// also for a write already waiting, and says which marks were not saved; with the register free the marks
// still waiting are written before the writer ends.
TEST(AnsweredMarksTest, FinishingWaitsForALockedRegisterOnlyAsLongAsGivenAndTellsWhatWasNotSaved) {
    TempDir dir;
    TIDataTest store(dir.path());
    ASSERT_GT(store.AddStation("一号柜", 2, 0xFFFF, "13800000001", 1), 0);
    const auto answeredOf = [&] {
        TStationRecord record;
        EXPECT_TRUE(store.GetStation(1, record));
        return record.Answered;
    };
    {
        const int lock = ::open((dir.path() + "/.StationsInfo.Ini.lock").c_str(), O_RDONLY | O_CREAT, 0644);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        AnsweredMarks marks([&](std::int32_t number, bool answered) { store.SetAnswered(number, answered); });
        marks.Set(1, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the write waits for the lock now
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(marks.Finish(std::chrono::milliseconds(300)), std::vector<std::int32_t>{1});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        ::close(lock);
    }
    EXPECT_FALSE(answeredOf());

    AnsweredMarks marks([&](std::int32_t number, bool answered) { store.SetAnswered(number, answered); });
    marks.Set(1, true);
    EXPECT_TRUE(marks.Finish(std::chrono::seconds(2)).empty());
    EXPECT_TRUE(answeredOf());
}

} // namespace
} // namespace brellis::test
