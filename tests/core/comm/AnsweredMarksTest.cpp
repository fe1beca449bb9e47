// The answered marks: kept in memory at once, written by their own thread, the latest mark of a station
// winning; a register that cannot be written is told once and tried again.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "CommFixture.h"
#include "comm/AnsweredMarks.h"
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

} // namespace
} // namespace brellis::test
