// The automatic sending's rules: the day's times put in place of sunset and sunrise, the lines and writes
// of one station's turn, the questions before sending at once, the send moment per weekday mode taken once,
// and the all-stations job that hands stations over only while the queue has room.
#include <gtest/gtest.h>

#include "app/AllStationsJob.h"
#include "app/AutoRunRules.h"
#include "protocol/ItemCatalogue.h"

namespace brellis {
namespace {

// ResetTheme comes first so every pair but the first is in its reset state. The first pair is
// used, takes both times from the sun, and turns all lamps on.
TTheme SunTheme() {
    TTheme theme{};
    ResetTheme(theme);
    TOnceOnOffInfo& pair = theme[0].Pairs[0];
    pair.IsUsed = true;
    pair.OnTimeMode = kModeSun;
    pair.OffTimeMode = kModeSun;
    pair.LampsMode = kLampsAllOn;
    return theme;
}

// The same pair switched to clock times of 19:00 and 05:00, which leaves ReplaceWithUserTimes
// nothing to replace.
TTheme FixedTheme() {
    TTheme theme = SunTheme();
    theme[0].Pairs[0].OnTimeMode = kModeClock;
    theme[0].Pairs[0].OnTime = EncodeTime(19, 0);
    theme[0].Pairs[0].OffTimeMode = kModeClock;
    theme[0].Pairs[0].OffTime = EncodeTime(5, 0);
    return theme;
}

TEST(AutoRunRulesTest, SunsetAndSunriseBecomeTheDaysOwnFixedTimes) {
    TTheme replaced{};
    // The result counts the times replaced: the sun pair's on and off times give 2, and the
    // clock-only theme gives 0.
    EXPECT_EQ(ReplaceWithUserTimes(SunTheme(), EncodeTime(18, 30), EncodeTime(6, 0), replaced), 2);
    const TOnceOnOffInfo& pair = replaced[0].Pairs[0];
    EXPECT_EQ(pair.OnTimeMode, kModeClock);
    EXPECT_EQ(pair.OffTimeMode, kModeClock);
    EXPECT_EQ(FormatHourMinute(pair.OnTime), "18:30");
    EXPECT_EQ(FormatHourMinute(pair.OffTime), "06:00");
    EXPECT_EQ(ReplaceWithUserTimes(FixedTheme(), EncodeTime(18, 30), EncodeTime(6, 0), replaced), 0);
}

TEST(AutoRunRulesTest, AStationsTurnSkipsEmptyThemesAndReportsThemesWithoutSunTimes) {
    TTheme empty{};
    ResetTheme(empty);
    const std::vector<AutoSendStep> steps =
        AutoSendSteps("东门", {FixedTheme(), empty, SunTheme()}, EncodeTime(18, 30), EncodeTime(6, 0));
    // There are three steps: the opening line, a cancel line for the first (normal) theme because
    // it has no sun times, and the send of the third theme. The empty second theme adds no step at
    // all.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].Line, "准备向\"东门\"自动发送自定义的开关灯时刻.");
    EXPECT_EQ(steps[0].Item, 0);
    EXPECT_EQ(steps[1].Line, "普通方案中没有需要更换的日落和日出时刻, 自动发送已取消.");
    EXPECT_EQ(steps[1].Item, 0);
    EXPECT_EQ(steps[2].Line, "准备向\"东门\"发送已更新了开关灯时刻的节日方案.");
    // The third theme goes out as the holiday theme item, carrying 18:30 in place of sunset.
    EXPECT_EQ(steps[2].Item, kItemHolidayTheme);
    EXPECT_EQ(FormatHourMinute(steps[2].Theme[0].Pairs[0].OnTime), "18:30");

    // Three empty themes: only the opening line, nothing sent.
    EXPECT_EQ(AutoSendSteps("东门", {empty, empty, empty}, 0, 0).size(), 1u);
}

// The bool decides only the empty-normal-theme warning, and only tab 0 shows it. Tab 2 with true
// still gets a single question.
TEST(AutoRunRulesTest, SendingAtOnceAsksTheTabsQuestionAndWarnsOfAnEmptyNormalThemeOnly) {
    const std::string confirm = "发送之前将使用自定义的开关灯时间替换方案中的日落和日出时刻, 确认吗?";
    EXPECT_EQ(SendNowQuestions(0, true),
              (std::vector<std::string>{"将要向全部被控制点发送\"普通方案\"的内容, \n" + confirm,
                                        "写入空的\"普通方案\"可能导致RTU停止工作, 确认吗?"}));
    EXPECT_EQ(SendNowQuestions(2, true),
              std::vector<std::string>{"将要向全部被控制点发送\"节日方案\"的内容, \n" + confirm});
    EXPECT_EQ(SendNowQuestions(1, false).size(), 1u);
}

TEST(AutoRunRulesTest, TheSendMomentIsTakenWhenTheClockPassesItOnItsDaysOnly) {
    const TDateTime wednesday = EncodeDate(2026, 3, 18); // a Wednesday
    const TDateTime sendTime = EncodeTime(8, 15, 42);    // the seconds do not count
    struct Case {
        int mode;
        bool due;
    };
    // On this Wednesday modes 0 and 3 send and modes 4, 7 and 8 do not.
    for (const Case c : {Case{0, true}, Case{3, true}, Case{4, false}, Case{7, false}, Case{8, false}}) {
        AutoSendGate gate;
        // One second before the minute nothing is due. With the seconds dropped, the moment
        // 08:15:42 falls due at 08:15:00.
        EXPECT_FALSE(gate.Take(wednesday + EncodeTime(8, 14, 59), true, true, sendTime, c.mode));
        EXPECT_EQ(gate.Take(wednesday + EncodeTime(8, 15), true, true, sendTime, c.mode), c.due) << c.mode;
    }
}

// Each step is one check of the main timer: the time, whether automatic sending is on (in remote mode), the
// send time, and what the check gives.
TEST(AutoRunRulesTest, EachMomentIsTakenOnceAtItsTimeOrLateAfterABlockedWindow) {
    const TDateTime day = EncodeDate(2026, 3, 18);
    const TDateTime at815 = EncodeTime(8, 15);
    struct Step {
        TDateTime now;
        bool on;
        TDateTime sendTime;
        bool due;
        bool late;
    };
    // A late send needs an earlier check that fell before the moment. The first case's first check
    // comes three minutes after 08:15 and sends nothing, while the third case's check at 08:14
    // lets 08:20 send late. A moment passed while sending was off is not sent late. After the
    // clock is set back, a moment already taken that day is not taken again.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"ticked three minutes after the moment: nothing until the next day's",
         {{day + EncodeTime(8, 18), true, at815, false, false},
          {day + EncodeTime(8, 18, 1), true, at815, false, false},
          {day + 1 + EncodeTime(8, 14, 59), true, at815, false, false},
          {day + 1 + EncodeTime(8, 15), true, at815, true, false}}},
        {"a new time set later the same day and still ahead is sent today",
         {{day + EncodeTime(8, 14, 59), true, at815, false, false},
          {day + EncodeTime(8, 15), true, at815, true, false},
          {day + EncodeTime(9, 0), true, EncodeTime(9, 30), false, false},
          {day + EncodeTime(9, 30), true, EncodeTime(9, 30), true, false},
          {day + EncodeTime(9, 30, 1), true, EncodeTime(9, 30), false, false}}},
        {"a moment passed while the window was blocked is sent late, once",
         {{day + EncodeTime(8, 14), true, at815, false, false},
          {day + EncodeTime(8, 20), true, at815, true, true},
          {day + EncodeTime(8, 20, 1), true, at815, false, false}}},
        {"blocked over midnight: the evening's moment is still sent",
         {{day + EncodeTime(23, 58), true, EncodeTime(23, 59), false, false},
          {day + 1 + EncodeTime(0, 5), true, EncodeTime(23, 59), true, true}}},
        {"off, or a clock set back, sends nothing",
         {{day + EncodeTime(8, 14), true, at815, false, false},
          {day + EncodeTime(8, 15), false, at815, false, false},
          {day + EncodeTime(8, 16), true, at815, false, false},
          {day + EncodeTime(8, 14), true, at815, false, false},
          {day + EncodeTime(8, 15), true, at815, true, false},
          {day + EncodeTime(8, 14), true, at815, false, false},
          {day + EncodeTime(8, 15), true, at815, false, false}}},
    };
    for (const auto& c : cases) {
        // Each case gets a new gate, so a moment taken in one case cannot block the next.
        AutoSendGate gate;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            EXPECT_EQ(gate.Take(s.now, s.on, true, s.sendTime, 0), s.due) << c.name << ", step " << i;
            // TakenLate is only read after a check that was due, because it describes the moment
            // just taken.
            if (s.due) {
                EXPECT_EQ(gate.TakenLate(), s.late) << c.name << ", step " << i;
            }
        }
    }
    // The late line shows the missed moment as hours and minutes.
    EXPECT_EQ(AutoSendLateLine(day + EncodeTime(8, 15)), "自动发送的时刻08:15已过, 现在补发.");
}

TEST(AllStationsJobTest, StationsAreHandedOverOnlyWhileTheQueueHasRoomForAllTheirCommands) {
    // There are 1000 stations, each needing 3 queue places. From 300 places, exactly 100 stations
    // fit before the room runs out.
    AllStationsJob job(1000, 3);
    int handed = 0;
    std::size_t room = 300;
    // Next gives the station's position, starting at 0, or nothing when the room is too small.
    // Either way ends this loop.
    while (const std::optional<int> position = job.Next(room)) {
        EXPECT_EQ(*position, handed++);
        room -= 3;
    }
    EXPECT_EQ(handed, 100);
    EXPECT_FALSE(job.Finished());
    EXPECT_FALSE(job.Next(2)); // two places cannot take a station's three commands
    // As the sender works the queue off, the job goes on where it stopped, to the last station.
    while (!job.Finished())
        if (job.Next(300))
            ++handed;
    // Fresh room each time lets the job hand over the other 900 stations, going on from position
    // 100.
    EXPECT_EQ(handed, 1000);
    EXPECT_EQ(job.Done(), 1000);

    // Cancelling after one station marks the job both finished and cancelled, and Next then hands
    // over nothing more.
    AllStationsJob cancelled(5, 1);
    ASSERT_TRUE(cancelled.Next(300));
    cancelled.Cancel();
    EXPECT_TRUE(cancelled.Finished() && cancelled.Cancelled());
    EXPECT_FALSE(cancelled.Next(300));
    // A job with no stations counts as finished from the start.
    EXPECT_TRUE(AllStationsJob(0, 1).Finished());
}

} // namespace
} // namespace brellis
