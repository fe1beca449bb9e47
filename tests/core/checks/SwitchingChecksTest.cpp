// The switching checks as tables: the sun above or below, a night across midnight, the tolerance around a
// loop's own switching points, the controller's clock ahead or behind, two reads before a fault, and a work
// table against the theme written.
#include <gtest/gtest.h>

#include "checks/SwitchingChecks.h"
#include "support/SchedulePair.h"

namespace brellis {
namespace {

const TYearCheckPlace kBeijing{116.4, 39.9, 8};
const TYearCheckPlace kTromso{18.96, 69.65, 1}; // the sun neither sets in June nor rises in December

TDateTime At(int year, int month, int day, int hour, int minute) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute);
}

// Loops 1..8 on from sunset, loops 1..6 off at 23:30 and on again at 04:50, all off at 07:00.
const NightPlan kHalfNight{
    {18 * 60 + 30, 0x00FF}, {23 * 60 + 30, 0x00C0}, {4 * 60 + 50, 0x00FF}, {7 * 60, 0}};

TEST(SwitchingChecks, LitByDayNeedsTheSunHalfAnHourAboveTheHorizon) {
    // Beijing on 21 June: sunrise about 04:46, sunset about 19:46.
    struct Case {
        TYearCheckPlace place;
        TDateTime time;
        std::uint16_t on;
        std::uint16_t lit;
    };
    const Case cases[] = {
        {kBeijing, At(2026, 6, 21, 12, 0), 0x0005, 0x0005},
        {kBeijing, At(2026, 6, 21, 5, 0), 0x0001, 0}, // the sun just up: the morning switch-off's margin
        {kBeijing, At(2026, 6, 21, 5, 30), 0x0001, 0x0001}, // well up
        {kBeijing, At(2026, 6, 21, 19, 30), 0x0001, 0},     // within half an hour of sunset
        {kBeijing, At(2026, 6, 21, 22, 0), 0x0001, 0},
        {kBeijing, At(2026, 6, 21, 12, 0), 0, 0},
        {kBeijing, At(2026, 12, 21, 16, 30), 0x0100, 0}, // sunset about 16:53 in December
        {kBeijing, At(2026, 12, 21, 16, 0), 0x0100, 0x0100},
        {kTromso, At(2026, 6, 21, 1, 0), 0x0002, 0x0002}, // midnight sun
        {kTromso, At(2026, 12, 21, 12, 0), 0x0002, 0},    // polar night
    };
    for (const Case& c : cases)
        EXPECT_EQ(LitByDay(c.on, c.time, c.place), c.lit) << FormatDateTime(c.time) << " " << c.on;
}

TEST(SwitchingChecks, TheReadLoopsAreJudgedAgainstTheWorkTableAwayFromTheirSwitchingPoints) {
    struct Case {
        int hour, minute;
        std::uint16_t on;
        int tolerance;
        PlanMismatch expected;
    };
    const Case cases[] = {
        {20, 0, 0x00FF, 2, {}},
        {20, 0, 0x00FE, 2, {0x0001, 0}}, // loop 1 dark at night
        {1, 0, 0x00C0, 2, {}},           // past midnight, half the loops off as planned
        {1, 0, 0x00FF, 2, {0, 0x003F}},  // loops 1..6 burn on
        {0, 10, 0x0000, 2, {0x00C0, 0}}, // across midnight the all-night loops are meant on
        {23, 31, 0x00FF, 2, {}},         // a minute after loops 1..6 switch off: not judged yet
        {23, 33, 0x00FF, 2, {0, 0x003F}},
        {23, 38, 0x00FF, 10, {}},         // light control's minutes
        {23, 31, 0x00BF, 2, {0x0040, 0}}, // loop 7 does not switch at 23:30: judged
        {6, 59, 0x0000, 2, {}},           // the morning switch-off a minute away
        {12, 0, 0x0000, 2, {}},
        {12, 0, 0x0001, 2, {0, 0x0001}}, // on at noon, planned off
        {18, 0, 0x0000, 2, {}},          // evening, before the first point
    };
    for (const Case& c : cases) {
        const TDateTime time = At(2026, 12, 14, c.hour, c.minute);
        EXPECT_EQ(CompareWithPlan(c.on, kHalfNight, time, c.tolerance), c.expected)
            << c.hour << ":" << c.minute << " " << c.on;
    }
}

TEST(SwitchingChecks, TheControllersOwnClockDecidesWhichPointHasPassed) {
    const TDateTime computer = At(2026, 12, 14, 23, 0);
    // An hour ahead, the controller has switched loops 1..6 off already: they are meant off.
    EXPECT_EQ(CompareWithPlan(0x00C0, kHalfNight, ControllerTime(computer, 3600), 2), PlanMismatch{});
    EXPECT_EQ(CompareWithPlan(0x00C0, kHalfNight, computer, 2), (PlanMismatch{0x003F, 0}));
    // Ten minutes behind at 07:05, its morning switch-off is still to come.
    EXPECT_EQ(CompareWithPlan(0x00FF, kHalfNight, ControllerTime(At(2026, 12, 15, 7, 5), -600), 2),
              PlanMismatch{});
}

TEST(SwitchingChecks, AWorkTableReadFromAControllerBecomesItsNightPlan) {
    // Count, then per entry its number, BCD hour and minute and the state of loops 1..8.
    TRtu4TimeStatusTable table;
    ASSERT_TRUE(table.Decode(Bytes{3, 1, 0x18, 0x30, '\xFF', 2, 0x23, 0x30, '\xC0', 3, 0x07, 0x00, 0}));
    EXPECT_EQ(NightPlanOf(table), (NightPlan{{18 * 60 + 30, 0x00FF}, {23 * 60 + 30, 0x00C0}, {7 * 60, 0}}));
    EXPECT_EQ(PlannedLoops(NightPlanOf(table), 2 * 60), 0x00C0);
}

TEST(SwitchingChecks, APlanIsComparedWithTheThemeWrittenForTonight) {
    TTheme theme{};
    for (int n = 0; n < 6; ++n) {
        theme[n].Pairs[0] = Pair(kModeSun, 0, kModeClock, EncodeTime(23, 30));
        theme[n].Pairs[1] = Pair(kModeClock, EncodeTime(4, 50), kModeSun, 0);
    }
    theme[6].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    const TDateTime evening = EncodeDate(2026, 12, 14);
    const NightPlan expected = ThemePlan(theme, kBeijing, evening);
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(expected[0].loops, 0x007F);
    EXPECT_EQ(expected[1], (SwitchPoint{23 * 60 + 30, 0x0040}));
    EXPECT_EQ(expected[2], (SwitchPoint{4 * 60 + 50, 0x007F}));
    EXPECT_EQ(expected[3].loops, 0);

    NightPlan read = expected;
    EXPECT_EQ(PlanDiffers(read, expected, 2), 0);
    read[1].minute += 5; // five minutes late: light control's ten minutes allow it, the plain two do not
    EXPECT_EQ(PlanDiffers(read, expected, 10), 0);
    EXPECT_EQ(PlanDiffers(read, expected, 2), 0x003F);
    // A controller an hour off (a wrong clock or zone when the table was made) switches everything an hour
    // early; one that dropped the morning pair switches loops 1..6 fewer times.
    NightPlan early = expected;
    for (SwitchPoint& point : early)
        point.minute = (point.minute + 24 * 60 - 60) % (24 * 60);
    EXPECT_EQ(PlanDiffers(early, expected, 10), 0x007F);
    const NightPlan noMorning{expected[0], expected[1], {expected[3].minute, 0}};
    EXPECT_EQ(PlanDiffers(noMorning, expected, 10), 0x003F);
}

TEST(SwitchingChecks, AFaultIsRaisedByTwoReadsInARowAndEndedByOneWithoutIt) {
    FaultConfirmation fault;
    using Change = FaultConfirmation::Change;
    EXPECT_EQ(fault.Observe(0x0003), Change{});            // one odd read raises nothing
    EXPECT_EQ(fault.Observe(0x0001), (Change{0x0001, 0})); // loop 1 twice in a row
    EXPECT_EQ(fault.Active(), 0x0001);
    EXPECT_EQ(fault.Observe(0x0003), Change{}); // still on; loop 2 not twice in a row
    EXPECT_EQ(fault.Observe(0x0002), (Change{0x0002, 0x0001}));
    EXPECT_EQ(fault.Active(), 0x0002);
    EXPECT_EQ(fault.Observe(0), (Change{0, 0x0002}));
    EXPECT_EQ(fault.Active(), 0);
}

TEST(SwitchingChecks, FaultsAreNamedInWords) {
    EXPECT_STREQ(SwitchingFaultText(SwitchingFault::LitByDay), "白天亮灯");
    EXPECT_STREQ(SwitchingFaultText(SwitchingFault::DarkAtNight), "应亮未亮");
    EXPECT_STREQ(SwitchingFaultText(SwitchingFault::LitWhenOff), "应灭未灭");
    EXPECT_STREQ(SwitchingFaultText(SwitchingFault::PlanDiffers), "时间表与方案不符");
    EXPECT_EQ(SwitchingTolerance(false, 15), kPlainSwitchingToleranceMinutes);
    EXPECT_EQ(SwitchingTolerance(true, 15), 15);
}

} // namespace
} // namespace brellis
