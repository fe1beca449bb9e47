// The history's background writer: the caller never waits, a full queue drops its oldest entries and says
// how many, a store that fails is reported once and the caller goes on, and a writer killed mid-way leaves
// a sound file with everything it had committed.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <sys/wait.h>
#include <unistd.h>

#include "history/HistoryRecorder.h"
#include "history/SqliteHistoryStore.h"
#include "support/TempDir.h"
#include "util/Clock.h"

namespace brellis {
namespace {

// The one station every record here belongs to, so a query for kEast sees all rows a test wrote.
const StationRef kEast{1, "东门配电柜", 11};
// TDateTime counts days, so a second is 1/86400 of one; Read below relies on this.
constexpr TDateTime kDay = 46369; // 2026-12-13

// A status row n seconds after kDay that also carries n as its reading, so rows are told apart and
// come back in time order; a negative n lands before kDay, as Read(-3600) is an hour earlier.
StatusRecord Read(int n) {
    return {kDay + n / 86400.0, kEast, Outcome::Ok, n, 0, false};
}

// A store whose writes always fail, as on a full disk.
class FailingStore : public HistoryStore {
public:
    // Throws on every call; the recorder builds its report from this text, which the
    // failing-writes test expects behind its own prefix.
    void Write(const std::vector<HistoryRecord>&, std::uint64_t, TDateTime) override {
        throw std::runtime_error("database or disk is full");
    }
    // The other members do nothing or return empty results, so only Write decides how the recorder
    // sees this store.
    void Prune(TDateTime) override {}
    std::vector<StatusRecord> StatusReads(const StationRef&, TDateTime, TDateTime) override { return {}; }
    std::vector<CommandRecord> Commands(const std::optional<StationRef>&, TDateTime, TDateTime) override {
        return {};
    }
    std::vector<ClockRecord> ClockReads(const StationRef&, TDateTime, TDateTime) override { return {}; }
    std::vector<Availability> AvailabilityByStation(TDateTime, TDateTime) override { return {}; }
    std::vector<Alarm> Alarms(const AlarmLimits&) override { return {}; }
    std::vector<AlarmEntry> AlarmLog(const AlarmLogQuery&) override { return {}; }
    std::vector<LoopBurning> BurningHours(const std::optional<StationRef>&, TDateTime, TDateTime) override {
        return {};
    }
    std::vector<std::int64_t> Acknowledge(const std::vector<std::int64_t>& ids, const std::string&,
                                          const std::string&, TDateTime) override {
        return ids;
    }
    std::uint64_t DroppedTotal() override { return 0; }
};

class HistoryRecorderTest : public ::testing::Test {
protected:
    // Each call opens a writing store in the temporary directory for kDay; the recorder calls it
    // itself, which lets the full-queue test hold the writer inside it.
    HistoryRecorder::StoreOpener Opener() {
        return [this] { return SqliteHistoryStore::OpenForWriting(dir_.path(), kDay); };
    }
    // Reads back kEast's status rows from day 0 to kDay + 400, wide enough for the rows of the
    // tests that use it.
    std::vector<StatusRecord> Written() {
        return SqliteHistoryStore::OpenForReading(dir_.path())->StatusReads(kEast, 0, kDay + 400);
    }
    test::TempDir dir_;
};

TEST_F(HistoryRecorderTest, RecordsReachTheFileInOrder) {
    {
        // The third argument acts as the days raw rows are kept, as the pruning tests show, so
        // 100000 prunes nothing here.
        HistoryRecorder recorder(Opener(), nullptr, 100000);
        for (int n = 0; n < 500; ++n)
            recorder.Add(Read(n));
        // Written reads only status rows, so this command row is checked on its own through
        // Commands below.
        recorder.Add(CommandRecord{kDay, kEast, 90, true, "f", "r", Outcome::Ok, "theme 晚间A"});
    } // the destructor writes what is still queued
    const auto rows = Written();
    ASSERT_EQ(rows.size(), 500u);
    EXPECT_EQ(rows.front(), Read(0));
    EXPECT_EQ(rows.back(), Read(499));
    EXPECT_EQ(SqliteHistoryStore::OpenForReading(dir_.path())->Commands(kEast, 0, kDay + 1).size(), 1u);
}

// A store that keeps the batches it was given, to see where the writer's transactions begin and end.
class BatchKeeper : public FailingStore {
public:
    explicit BatchKeeper(std::vector<std::size_t>& sizes) : sizes_(sizes) {}
    void Write(const std::vector<HistoryRecord>& batch, std::uint64_t, TDateTime) override {
        sizes_.push_back(batch.size());
    }

private:
    std::vector<std::size_t>& sizes_;
};

// Each Add here hands over a command row and its status row as one vector, 3000 times, 6000 rows
// in all.
TEST_F(HistoryRecorderTest, ReadsCommandAndStatusRowsGoInOneTransaction) {
    std::vector<std::size_t> sizes;
    {
        HistoryRecorder recorder([&] { return std::make_unique<BatchKeeper>(sizes); }, nullptr, 0);
        for (int n = 0; n < 3000; ++n)
            recorder.Add(std::vector<HistoryRecord>{
                CommandRecord{kDay, kEast, 113, false, "f", "r", Outcome::Ok, ""}, Read(n)});
    }
    std::size_t total = 0;
    // An odd batch size would mean a pair was split across two transactions.
    for (std::size_t size : sizes) {
        EXPECT_EQ(size % 2, 0u) << "a batch split a read's rows";
        total += size;
    }
    EXPECT_EQ(total, 6000u);
}

TEST_F(HistoryRecorderTest, LongRunningWritersCleanEndLeavesNoJournalBehindAnOpenReader) {
    SqliteHistoryStore::OpenForWriting(dir_.path(), kDay).reset();
    auto reader = SqliteHistoryStore::OpenForReading(dir_.path()); // a window still open
    {
        HistoryRecorder recorder(Opener(), nullptr, 400);
        for (int n = 0; n < 2000; ++n)
            recorder.Add(Read(n));
        recorder.Flush();
        // After Flush the committed rows still sit in the write-ahead log while the recorder is
        // open.
        EXPECT_GT(std::filesystem::file_size(dir_.File("History.db-wal")), 0u);
    }
    // Once the recorder is destroyed the log is emptied even though reader still holds the file
    // open, and reader still sees all 2000 rows.
    EXPECT_EQ(std::filesystem::file_size(dir_.File("History.db-wal")), 0u);
    EXPECT_EQ(reader->StatusReads(kEast, 0, kDay + 1).size(), 2000u);
}

TEST_F(HistoryRecorderTest, FullQueueDropsTheOldestAndRecordsHowMany) {
    // A shared future lets the copied opener wait; until set_value the writer stays in its opener,
    // so the five Adds meet the queue bound of 3 and the two oldest, Read(0) and Read(1), are
    // dropped.
    std::promise<void> release;
    auto opened = release.get_future().share();
    {
        // The writer is held in its opener until the queue has overflowed.
        HistoryRecorder recorder(
            [&, opened] {
                opened.wait();
                return Opener()();
            },
            nullptr, 100000, 3);
        for (int n = 0; n < 5; ++n)
            recorder.Add(Read(n));
        EXPECT_EQ(recorder.Dropped(), 2u);
        release.set_value();
        recorder.Flush();
    }
    EXPECT_EQ(Written(), (std::vector<StatusRecord>{Read(2), Read(3), Read(4)}));
    // The count of dropped entries is also stored in the file, not only kept in memory.
    EXPECT_EQ(SqliteHistoryStore::OpenForReading(dir_.path())->DroppedTotal(), 2u);
}

TEST_F(HistoryRecorderTest, StoreThatCannotBeOpenedIsReportedOnceAndAddReturnsAtOnce) {
    std::vector<std::string> problems;
    HistoryRecorder recorder(
        []() -> std::unique_ptr<HistoryStore> { throw HistoryUnavailable("历史记录已关闭: x"); },
        [&](const std::string& p) { problems.push_back(p); }, 400);
    // This first Flush lets the opener's failure show; the 1000 Adds after it return at once and
    // bring no second report.
    recorder.Flush();
    for (int n = 0; n < 1000; ++n)
        recorder.Add(Read(n));
    recorder.Flush();
    EXPECT_EQ(problems, std::vector<std::string>{"历史记录已关闭: x"});
    EXPECT_EQ(recorder.Problem(), "历史记录已关闭: x");
}

TEST_F(HistoryRecorderTest, FailingWritesAreReportedOnceAndCountedAsDropped) {
    std::vector<std::string> problems;
    HistoryRecorder recorder([] { return std::make_unique<FailingStore>(); },
                             [&](const std::string& p) { problems.push_back(p); }, 400);
    recorder.Add(Read(0));
    recorder.Flush();
    // Read(0) failed in the first Flush, these two fail in the second: three dropped, yet still a
    // single report.
    recorder.Add(Read(1));
    recorder.Add(Read(2));
    recorder.Flush();
    EXPECT_EQ(problems, std::vector<std::string>{"历史记录写入失败: database or disk is full"});
    EXPECT_EQ(recorder.Dropped(), 3u);
}

TEST_F(HistoryRecorderTest, BatchThatMeetsAnotherWritersLockWaitsAndIsWrittenLater) {
    SqliteHistoryStore::OpenForWriting(dir_.path(), kDay).reset();
    SqliteDb other(dir_.File(kHistoryFileName), false, false);
    // BEGIN IMMEDIATE takes the write lock, so the recorder's batch cannot commit until COMMIT
    // below.
    other.Exec("BEGIN IMMEDIATE"); // held longer than a writer waits for a lock
    std::vector<std::string> lines;
    HistoryRecorder recorder(
        Opener(), [&](const std::string& line) { lines.push_back(line); }, 0);
    for (int n = 0; n < 3; ++n)
        recorder.Add(Read(n));
    // FlushFor gives false while the batch still waits for the lock; nothing is dropped in the
    // meantime.
    EXPECT_FALSE(recorder.FlushFor(std::chrono::milliseconds(2500)));
    other.Exec("COMMIT");
    ASSERT_TRUE(recorder.FlushFor(std::chrono::seconds(20)));
    EXPECT_EQ(Written(), (std::vector<StatusRecord>{Read(0), Read(1), Read(2)}));
    EXPECT_EQ(recorder.Dropped(), 0u);
    EXPECT_EQ(recorder.Problem(), "");
    // One line when the batch is put off for a later retry, one when writing resumes.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("稍后重试"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "历史记录恢复写入");
}

TEST_F(HistoryRecorderTest, RawRowsOlderThanKeepDaysArePrunedDailySummariesKept) {
    {
        auto store = SqliteHistoryStore::OpenForWriting(dir_.path(), kDay);
        // The cut-off counts from the day of the latest row (yesterday here).
        store->Write({Read(-402 * 86400), Read(-399 * 86400), Read(-3600)}, 0, kDay);
    }
    ManualClock clock(kDay + 0.5);
    SetClock(&clock);
    {
        HistoryRecorder recorder(Opener(), nullptr, 400);
        // Adding and flushing one row is what makes the writer prune.
        recorder.Add(Read(0));
        recorder.Flush();
    }
    SetClock(nullptr);
    EXPECT_EQ(Written(), (std::vector<StatusRecord>{Read(-399 * 86400), Read(-3600), Read(0)}));
    // The daily summary still counts 4 reads, the pruned row among them.
    EXPECT_EQ(SqliteHistoryStore::OpenForReading(dir_.path())->AvailabilityByStation(0, kDay)[0].reads, 4);
}

TEST_F(HistoryRecorderTest, WriterWhoseClockIsFarOffPrunesNothingAndSaysWhy) {
    {
        auto store = SqliteHistoryStore::OpenForWriting(dir_.path(), kDay);
        store->Write({Read(-10 * 86400), Read(-3600)}, 0, kDay);
    }
    // The clock runs about three years past the rows, so a keep of 5 days would sweep out both old
    // rows.
    ManualClock clock(kDay + 3 * 365);
    SetClock(&clock);
    std::vector<std::string> lines;
    {
        HistoryRecorder recorder(
            Opener(), [&](const std::string& line) { lines.push_back(line); }, 5);
        recorder.Add(Read(3 * 365 * 86400));
        recorder.Flush();
    }
    SetClock(nullptr);
    // Two old rows plus the new one: nothing was pruned.
    EXPECT_EQ(SqliteHistoryStore::OpenForReading(dir_.path())->Db().QueryInt("SELECT count(*) FROM status"),
              3);
    ASSERT_EQ(lines.size(), 1u);
    // The single log line gives the reason, naming the computer's clock.
    EXPECT_NE(lines[0].find("电脑时钟"), std::string::npos) << lines[0];
}

TEST_F(HistoryRecorderTest, WriterKilledMidwayLeavesASoundFileWithWhatItCommitted) {
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    const pid_t child = fork();
    // The child writes batches of 100 for ever and reports each count only after its Flush
    // returns, so every count it sends is committed.
    if (child == 0) {
        close(progress[0]);
        HistoryRecorder recorder(Opener(), nullptr, 400);
        for (int batch = 0;; ++batch) {
            for (int n = 0; n < 100; ++n)
                recorder.Add(Read(batch * 100 + n));
            recorder.Flush();
            const int written = (batch + 1) * 100;
            // If the parent has closed the pipe, the child ends at once instead of looping.
            if (write(progress[1], &written, sizeof written) != sizeof written)
                _exit(1);
        }
    }
    close(progress[1]);
    int committed = 0;
    // Reads counts until at least 2000 rows are known to be committed, or the pipe fails.
    while (committed < 2000 && read(progress[0], &committed, sizeof committed) == sizeof committed) {
    }
    // SIGKILL gives the recorder no chance to finish or clean up, just as a crash would.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(progress[0]);
    ASSERT_GE(committed, 2000);

    // Reopening for writing must recover whatever the killed writer left.
    auto store = SqliteHistoryStore::OpenForWriting(dir_.path(), kDay);
    EXPECT_EQ(store->Db().QueryText("PRAGMA integrity_check"), "ok");
    // At least every row reported as committed must be there; rows from a batch under way may also
    // have reached the file.
    EXPECT_GE(store->Db().QueryInt("SELECT count(*) FROM status"), committed);
}

} // namespace
} // namespace brellis
