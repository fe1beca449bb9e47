// The data monitor's history: its bounds, finding a line again, the saved and logged lines, and the daily
// traffic log with its age limit.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/MonitorHistory.h"
#include "support/TempDir.h"
#include "util/DateTime.h"
#include "util/Error.h"

using namespace brellis;
using brellis::test::TempDir;

namespace {

MonitorEntry Line(const std::string& text, TDateTime time = 0, const Bytes& frame = {}) {
    MonitorEntry e;
    e.Time = time;
    e.Text = text;
    e.Frame = frame;
    return e;
}

const TDateTime kMorning = EncodeDate(2026, 12, 13) + EncodeTime(7, 5, 9, 42);

} // namespace

TEST(MonitorHistory, KeepsTheNewestLinesWithinCountAndSize) {
    MonitorHistory byCount(3, 1 << 20);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(byCount.Add(Line("line " + std::to_string(i))), static_cast<std::uint64_t>(i));
    ASSERT_EQ(byCount.Size(), 3u);
    EXPECT_EQ(byCount.At(0).Text, "line 3");
    EXPECT_EQ(byCount.FirstSerial(), 3u);
    EXPECT_EQ(byCount.Find(2), nullptr); // dropped
    ASSERT_NE(byCount.Find(4), nullptr);
    EXPECT_EQ(byCount.Find(4)->Text, "line 4");
    EXPECT_EQ(byCount.Find(6), nullptr); // not yet added

    // Each line costs its text, its frame and a little more; a line larger than the limit stays alone.
    MonitorHistory bySize(1000, 300);
    for (int i = 0; i < 10; ++i)
        bySize.Add(Line(std::string(50, 'x')));
    EXPECT_LE(bySize.Bytes(), 300u);
    EXPECT_EQ(bySize.Size(), 2u);
    bySize.Add(Line(std::string(1000, 'y')));
    ASSERT_EQ(bySize.Size(), 1u);
    EXPECT_EQ(bySize.At(0).Text.size(), 1000u);
}

TEST(MonitorHistory, LineTexts) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(MonitorLinesOf("one"), Lines{"one"});
    EXPECT_EQ(MonitorLinesOf(""), Lines{""});
    EXPECT_EQ(MonitorLinesOf("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(MonitorLinesOf("a\n\nb\r\n"), (Lines{"a", "", "b", ""}));

    EXPECT_EQ(MonitorTimePrefix(kMorning), "07:05:09.042 ");
    EXPECT_EQ(MonitorSaveLine(Line("读取控制器时钟..", kMorning)), "2026-12-13 07:05:09.042 读取控制器时钟..");
    EXPECT_EQ(MonitorSaveLine(Line("reply", kMorning, Bytes("\xFA\x01\x47", 3))),
              "2026-12-13 07:05:09.042 reply  [FA 01 47]");
    EXPECT_EQ(MonitorSaveFileName(kMorning), "数据监视-20261213-070509.txt");
}

TEST(MonitorHistory, SavingWritesEveryKeptLineWithItsTime) {
    TempDir dir;
    MonitorHistory history;
    history.Add(Line("第一行", kMorning));
    history.Add(Line("second", kMorning + EncodeTime(0, 0, 1), Bytes("\x01\x02", 2)));
    SaveMonitorHistory(history, dir.File("out.txt"));
    EXPECT_EQ(dir.Read("out.txt"), "2026-12-13 07:05:09.042 第一行\n2026-12-13 07:05:10.042 second  [01 02]\n");

    std::filesystem::create_directory(dir.File("folder"));
    EXPECT_THROW(SaveMonitorHistory(history, dir.File("folder")), GeneralError);
    EXPECT_THROW(SaveMonitorHistory(history, dir.File("missing/out.txt")), GeneralError);
}

TEST(TrafficLog, AppendsDayByDayAndRemovesOnlyItsOwnOldFiles) {
    TempDir dir;
    const std::string folder = dir.File("Log");
    std::filesystem::create_directory(folder);
    const TDateTime today = EncodeDate(2026, 12, 13);
    // 31 days old goes; 30 days old, the day log and other files stay.
    dir.Write("Log/Traffic20261112.txt", "old");
    dir.Write("Log/Traffic20261113.txt", "kept");
    dir.Write("Log/Sr20261001.txt", "day log");
    dir.Write("Log/Traffic2026111.txt", "not ours");
    {
        TrafficLog log(folder);
        log.Append(Line("one", today + EncodeTime(23, 59, 59)));
        EXPECT_EQ(dir.Read("Log/Traffic20261213.txt"), "2026-12-13 23:59:59.000 one\n"); // flushed at once
        EXPECT_FALSE(std::filesystem::exists(dir.File("Log/Traffic20261112.txt")));
        EXPECT_TRUE(std::filesystem::exists(dir.File("Log/Traffic20261113.txt")));
        EXPECT_TRUE(std::filesystem::exists(dir.File("Log/Sr20261001.txt")));
        EXPECT_TRUE(std::filesystem::exists(dir.File("Log/Traffic2026111.txt")));
        // The next day prunes again: the file of 2026-11-13 is now 31 days old.
        log.Append(Line("two", today + 1 + EncodeTime(0, 0, 1)));
    }
    EXPECT_EQ(dir.Read("Log/Traffic20261214.txt"), "2026-12-14 00:00:01.000 two\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("Log/Traffic20261113.txt")));

    // A folder that cannot be made pauses the log; the monitor is told once.
    dir.Write("blocked", "a file");
    TrafficLog blocked(dir.File("blocked/Log"));
    const std::string notice = blocked.Append(Line("lost", today));
    EXPECT_EQ(notice.rfind(kTrafficLogFailed, 0), 0u) << notice;
    EXPECT_NE(notice.find(dir.File("blocked/Log/Traffic20261213.txt")), std::string::npos) << notice;
    EXPECT_EQ(blocked.Append(Line("lost", today)), "");
    EXPECT_EQ(dir.Read("blocked"), "a file");
}

// One failed open must not switch the log off for good: it is tried again a minute later and on a new day.
TEST(TrafficLog, TriesAgainAMinuteLaterAndOnANewDay) {
    TempDir dir;
    const TDateTime morning = EncodeDate(2026, 12, 13) + EncodeTime(10, 0, 0);
    const TDateTime minute = EncodeTime(0, 1, 0);
    // A file where the log's parent folder belongs, then the folder.
    const auto block = [&](const std::string& name) { dir.Write(name, "a file"); };
    const auto unblock = [&](const std::string& name) {
        std::filesystem::remove(dir.File(name));
        std::filesystem::create_directory(dir.File(name));
    };

    block("a");
    TrafficLog log(dir.File("a/Log"));
    EXPECT_NE(log.Append(Line("lost", morning)), "");
    unblock("a");
    EXPECT_EQ(log.Append(Line("too soon", morning + minute / 2)), "");
    EXPECT_FALSE(std::filesystem::exists(dir.File("a/Log")));
    EXPECT_EQ(log.Append(Line("again", morning + minute)), "");
    EXPECT_EQ(dir.Read("a/Log/Traffic20261213.txt"), "2026-12-13 10:01:00.000 again\n");

    block("b");
    TrafficLog late(dir.File("b/Log"));
    EXPECT_NE(late.Append(Line("lost", morning + EncodeTime(13, 59, 50))), "");
    unblock("b");
    EXPECT_EQ(late.Append(Line("next day", EncodeDate(2026, 12, 14))), "");
    EXPECT_EQ(dir.Read("b/Log/Traffic20261214.txt"), "2026-12-14 00:00:00.000 next day\n");
}
