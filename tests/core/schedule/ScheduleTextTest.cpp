// The operator's description of a schedule and the text pieces it is built from.
#include <gtest/gtest.h>

#include "core/schedule/ScheduleFixture.h"
#include "schedule/ScheduleText.h"

using namespace brellis;

// Each day-part label starts at a fixed time: 00:00 and 08:00 to 11:59 get 次日, 00:01 to 07:59 get
// 凌晨, and from noon on there is no label; the case 1 + 02:00 shows that the whole-day part is
// ignored.
TEST(ScheduleText, DayPartMarksTheSmallHoursAndTheMorning) {
    const struct {
        TDateTime time;
        const char* text;
    } cases[] = {
        {T(0, 0), "次日"}, {T(0, 1), "凌晨"}, {T(7, 59), "凌晨"},    {T(8, 0), "次日"}, {T(11, 59), "次日"},
        {T(12, 0), ""},    {T(18, 0), ""},    {1 + T(2, 0), "凌晨"}, // a night value reads by its time of day
    };
    // The streamed hour and minute identify the failing row, since the table itself has no names.
    for (const auto& c : cases)
        EXPECT_EQ(DayPartText(c.time), c.text) << FormatHourMinute(c.time);
}

// The minute unit depends on what comes before it: 5 alone reads 5分钟, but after an hour it reads
// 1小时5分, and a whole number of hours, as in 2小时, drops the minute part entirely.
TEST(ScheduleText, DurationDropsLeadingZerosAndEmptyParts) {
    EXPECT_EQ(DurationText(T(0, 45)), "45分钟");
    EXPECT_EQ(DurationText(T(0, 5)), "5分钟");
    EXPECT_EQ(DurationText(T(1, 5)), "1小时5分");
    EXPECT_EQ(DurationText(T(2, 0)), "2小时");
    EXPECT_EQ(DurationText(T(12, 30)), "12小时30分");
}

// Modes 0 to 6 each have their own wording, while 7 and -1 give empty text. Mode 1 prefixes the
// day part, so 02:30 gets 凌晨, 19:05 gets nothing and 1 + 09:00 gets 次日.
TEST(ScheduleText, TimeModePiecesReadEachMode) {
    const struct {
        std::int32_t mode;
        TDateTime time;
        const char* text;
    } cases[] = {
        {0, T(1, 0), "日落/日出"},   {1, T(2, 30), "凌晨02:30"},
        {1, T(19, 5), "19:05"},      {1, 1 + T(9, 0), "次日09:00"},
        {2, T(0, 45), "45分钟 后"},  {3, T(1, 5), "日落前1小时5分"},
        {4, T(2, 0), "日落后2小时"}, {5, T(0, 20), "日出前20分钟"},
        {6, T(1, 0), "日出后1小时"}, {7, T(1, 0), ""},
        {-1, T(1, 0), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeModeText(c.mode, c.time), c.text) << c.mode;
    // For mode 0 the on and off texts each take one half of 日落/日出; for the other modes they match
    // TimeModeText.
    EXPECT_EQ(OnText(0, T(1, 0)), "日落");
    EXPECT_EQ(OffText(0, T(1, 0)), "日出");
    EXPECT_EQ(OnText(4, T(1, 0)), "日落后1小时");
    EXPECT_EQ(OffText(1, T(6, 30)), "凌晨06:30");
}

// The fixture fixes sunset, sunrise and the clock, so these descriptions do not depend on the
// machine running them.
class DescribeScheduleTest : public ScheduleFixture {};

// An empty loop reads as no lighting, and pairs after the first are counted from 第 2 次.
TEST_F(DescribeScheduleTest, PlainScheduleNamesEverySwitching) {
    TOnOffInfo loop;
    EXPECT_EQ(DescribeSchedule(loop), "不开灯. ");

    loop.Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    EXPECT_EQ(DescribeSchedule(loop), "日落开灯, 日出关闭. ");

    loop.Pairs[0] = Pair(kModeClock, T(18, 30), kModeClock, T(23, 0));
    loop.Pairs[1] = Pair(kModeRelative, T(0, 30), kModeBeforeSunrise, T(1, 0));
    loop.Pairs[2] = Pair(kModeAfterSunrise, T(0, 15), kModeRelative, T(2, 0));
    loop.Pairs[4] = Pair(kModeClock, T(1, 0), kModeClock, T(2, 0)); // behind an unused pair
    // Pair 4 is not described, because the description stops at the first unused pair, which is
    // pair 3 here.
    EXPECT_EQ(DescribeSchedule(loop), "18:30开灯, 23:00关闭. "
                                      "30分钟 后第 2 次开灯, 日出前1小时关闭. "
                                      "日出后15分钟第 3 次开灯, 2小时 后关闭. ");

    // Only the on side is checked: an unknown off mode just says nothing.
    loop.Pairs[2].OffTimeMode = 8;
    EXPECT_EQ(DescribeSchedule(loop), "18:30开灯, 23:00关闭. "
                                      "30分钟 后第 2 次开灯, 日出前1小时关闭. "
                                      "日出后15分钟第 3 次开灯, 关闭. ");
}

// An unknown on mode in any used pair replaces the whole plain description with the error
// sentence.
TEST_F(DescribeScheduleTest, PlainScheduleWithAnUnknownOnModeIsDescribedByTheError) {
    TOnOffInfo loop;
    loop.Pairs[0] = Pair(kModeSun, 0, kModeSun, 0, 1);
    loop.Pairs[1] = Pair(9, T(1, 0), kModeClock, T(2, 0), 2);
    EXPECT_EQ(DescribeSchedule(loop), "时间模式错误.");

    // The lamps description does not fail on the same pairs: it names the change to lamps mode 2
    // and gives no time for mode 9.
    loop.IsStreetLamp = true;
    EXPECT_EQ(DescribeSchedule(loop), "以 '全亮' 开灯, 至变更为 \"隔杆亮\" , 日出关灯.");
}

// Lamps modes read as 1 全亮, 2 隔杆亮, 7 小灯 and 16 自定义1, and Saving appends (节能).
TEST_F(DescribeScheduleTest, LampsScheduleFollowsTheLampsModesThroughTheNight) {
    TOnOffInfo loop;
    loop.IsStreetLamp = true;
    EXPECT_EQ(DescribeSchedule(loop), "不开灯. ");

    loop.Pairs[0] = Pair(kModeSun, 0, kModeSun, 0, 1);
    EXPECT_EQ(DescribeSchedule(loop), "以 '全亮' 开灯, 日出关灯.");

    loop.Pairs[0].Saving = true;
    // A LampsMode of 99 on the first pair still reads as 全亮.
    loop.Pairs[0].LampsMode = 99;
    loop.Pairs[0].OffTimeMode = kModeClock;
    loop.Pairs[0].OffTime = T(5, 30);
    loop.Pairs[1] = Pair(kModeClock, T(23, 0), 0, 0, 2, true);
    // kLampsAllOff ends the sentence with 关灯, so the next pair starts a new sentence as a
    // re-light. Only the first pair's off time is used, and it closes the whole description at the
    // end.
    loop.Pairs[2] = Pair(kModeClock, T(1, 0), 0, 0, kLampsAllOff);
    loop.Pairs[3] = Pair(kModeClock, T(4, 0), 0, 0, 7);
    loop.Pairs[4] = Pair(kModeAfterSunset, T(0, 10), 0, 0, 16, true);
    EXPECT_EQ(DescribeSchedule(loop), "以 '全亮(节能)' 开灯"
                                      ", 至23:00变更为 \"隔杆亮(节能)\" "
                                      ", 至凌晨01:00关灯"
                                      ". 凌晨04:00以 \"小灯\" 重新开灯"
                                      ". 日落后10分钟以 \"自定义1(节能)\" 重新开灯"
                                      ", 凌晨05:30关灯.");
}

// Loops with identical descriptions are grouped, runs of consecutive loop numbers collapse into
// ranges, and groups appear in order of their first loop. The trailing space after each
// description is dropped.
TEST_F(DescribeScheduleTest, ThemeGroupsLoopsWithTheSameScheduleInRuns) {
    TTheme theme{};
    EXPECT_EQ(DescribeTheme(theme), "回路1-16: 不开灯.");

    for (int n : {1, 2, 3, 4, 7})
        theme[static_cast<std::size_t>(n - 1)].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    theme[15].Pairs[0] = Pair(kModeClock, T(18, 30), kModeClock, T(23, 0));
    EXPECT_EQ(DescribeTheme(theme),
              "回路1-4,7: 日落开灯, 日出关闭. 回路5-6,8-15: 不开灯. 回路16: 18:30开灯, 23:00关闭.");
}
