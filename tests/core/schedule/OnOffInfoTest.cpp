// Schedule records: night ordering, time resolution by mode, the plain check, comparisons, resets and the
// rewrite of sun-tied times.
#include <gtest/gtest.h>

#include "core/schedule/ScheduleFixture.h"
#include "schedule/OnOffInfo.h"
#include "util/Error.h"

using namespace brellis;

namespace {

// Only pair 1 is used, switching on at sunset and off at sunrise. Sun modes ignore the times, so
// both are 0.
TOnOffInfo SunsetToSunrise() {
    TOnOffInfo loop;
    loop.Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    return loop;
}

} // namespace

// NightKey counts a time from noon: times after noon keep their fraction of a day, and times up to
// noon get one day more, so the keys run from 0.5 to 1.5. For example 18:00 gives 0.75 and 06:00
// gives 1 + 0.25 = 1.25.
TEST(NightKey, OrdersTheTimesOfOneNightFromNoonToNoon) {
    const struct {
        TDateTime value, key;
    } cases[] = {
        {T(18, 0), 0.75},
        {T(6, 0), 1.25},
        {T(12, 0), 1.5}, // noon itself closes the night
        {T(12, 1), T(12, 1)},
        {T(0, 0), 1.0},
        {T(23, 59), T(23, 59)},
        {T(18, 0) + EncodeTime(0, 0, 59), 0.75},   // seconds are dropped
        {EncodeDate(2014, 3, 10) + T(6, 0), 1.25}, // so is the date
        {1.25, 1.25},                              // a night value maps onto itself
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(NightKey(c.value), c.key) << FormatDateTime(c.value);
}

// A time before noon belongs to the night that began the day before: 10 March 11:59 gives 9 March,
// and midnight of 11 March still gives 10 March.
TEST(ScheduleDate, IsTheDayTheNightBeganOn) {
    const TDateTime march10 = EncodeDate(2014, 3, 10);
    EXPECT_EQ(ScheduleDate(march10 + T(11, 59)), march10 - 1);
    EXPECT_EQ(ScheduleDate(march10 + T(12, 0)), march10);
    EXPECT_EQ(ScheduleDate(march10 + T(23, 59)), march10);
    EXPECT_EQ(ScheduleDate(march10 + 1 + T(0, 0)), march10);
}

class PairTimes : public ScheduleFixture {};

TEST_F(PairTimes, ResolveEveryModeAgainstTodaysSunTimes) {
    // Sunset 18:41, sunrise 06:09.
    const TDateTime previous = T(21, 36);
    const struct {
        const char* what;
        std::int32_t mode;
        TDateTime time;
        // Pair numbers passed to PairOnTime and PairOffTime count from 1, so 2 means Pairs[1].
        // Offsets are added to or taken from the sun times: 21:36 + 0:30 = 22:06 relative, 18:41 -
        // 1:00 = 17:41 before sunset. Clock and sunrise times after midnight fall on the next day.
        TDateTime on, off; // pair 2, previous = 21:36
    } cases[] = {
        {"sun", kModeSun, T(3, 0), T(18, 41), 1 + T(6, 9)},
        {"clock", kModeClock, T(19, 30), T(19, 30), T(19, 30)},
        {"clock after midnight", kModeClock, T(2, 0), 1 + T(2, 0), 1 + T(2, 0)},
        {"relative", kModeRelative, T(0, 30), T(22, 6), T(22, 6)},
        {"before sunset", kModeBeforeSunset, T(1, 0), T(17, 41), T(17, 41)},
        {"after sunset", kModeAfterSunset, T(1, 0), T(19, 41), T(19, 41)},
        {"before sunrise", kModeBeforeSunrise, T(1, 0), 1 + T(5, 9), 1 + T(5, 9)},
        {"after sunrise", kModeAfterSunrise, T(1, 0), 1 + T(7, 9), 1 + T(7, 9)},
    };
    for (const auto& c : cases) {
        TOnOffInfo loop = SunsetToSunrise();
        loop.Pairs[1] = Pair(c.mode, c.time, c.mode, c.time);
        EXPECT_DOUBLE_EQ(PairOnTime(loop, 2, previous), c.on) << c.what;
        EXPECT_DOUBLE_EQ(PairOffTime(loop, 2, previous), c.off) << c.what;
    }
}

// Pair 1 has no earlier switch-off to count from, so its relative on time resolves to sunset,
// 18:41. The off side adds its offset to the given time: 20:00 + 1:00 = 21:00.
TEST_F(PairTimes, RelativeOnTimeOfTheFirstPairMeansSunsetButTheOffSideStaysRelative) {
    TOnOffInfo loop;
    loop.Pairs[0] = Pair(kModeRelative, T(1, 0), kModeRelative, T(1, 0));
    EXPECT_DOUBLE_EQ(PairOnTime(loop, 1, T(20, 0)), T(18, 41));
    EXPECT_DOUBLE_EQ(PairOffTime(loop, 1, T(20, 0)), T(21, 0));
}

TEST_F(PairTimes, AreZeroOutsideTheUsedPairs) {
    TOnOffInfo loop = SunsetToSunrise();
    // Pair numbers 0 and 7 fall outside the loop and give 0.
    EXPECT_EQ(PairOnTime(loop, 0, 0), 0.0);
    EXPECT_EQ(PairOnTime(loop, 7, 0), 0.0);
    EXPECT_EQ(PairOffTime(loop, 2, 0), 0.0); // pair 2 not used
    loop.Pairs[1] = Pair(kModeClock, T(22, 0), kModeClock, T(23, 0));
    // With pair 1 unused the whole loop is off, so even the used pair 2 resolves to 0.
    loop.Pairs[0].IsUsed = false;
    EXPECT_EQ(PairOnTime(loop, 2, 0), 0.0); // pair 1 not used switches the whole loop off
    EXPECT_EQ(PairOffTime(loop, 2, 0), 0.0);
}

TEST_F(PairTimes, UnknownModeRaisesTheModeError) {
    TOnOffInfo loop = SunsetToSunrise();
    // Modes 7 and -1 are unknown; the on side raises GeneralError carrying the mode error text,
    // and the off side raises too.
    loop.Pairs[0].OnTimeMode = 7;
    loop.Pairs[0].OffTimeMode = -1;
    try {
        PairOnTime(loop, 1, 0);
        ADD_FAILURE() << "no error";
    } catch (const GeneralError& e) {
        EXPECT_STREQ(e.what(), "时间模式错误.");
    }
    EXPECT_THROW(PairOffTime(loop, 1, 0), GeneralError);
}

class CheckSchedule : public ScheduleFixture {};

// CheckPlainSchedule walks the used pairs from the first and checks only their on modes. Pairs[1]
// passes despite its off mode 9; Pairs[2], with on mode 9, fails.
TEST_F(CheckSchedule, FailsOnTheFirstUsedPairWithAnUnknownOnMode) {
    TOnOffInfo loop = SunsetToSunrise();
    loop.Pairs[1] = Pair(kModeClock, T(22, 0), 9, T(23, 0)); // off modes are not examined
    loop.Pairs[2] = Pair(9, T(1, 0), kModeSun, 0);
    loop.Pairs[3] = Pair(11, T(1, 0), kModeSun, 0);
    const TScheduleCheck failed = CheckPlainSchedule(loop);
    EXPECT_FALSE(failed.Ok);
    EXPECT_EQ(failed.Message, "时间模式错误.");
    // FailingPair is the array index, 2 for Pairs[2], not the pair number that counts from 1.
    EXPECT_EQ(failed.FailingPair, 2);

    // The walk stops at the first unused pair, so the unknown mode 11 in Pairs[3] is never
    // checked.
    loop.Pairs[2].IsUsed = false; // the pairs behind the first unused one do not count
    const TScheduleCheck passed = CheckPlainSchedule(loop);
    EXPECT_TRUE(passed.Ok);
    EXPECT_EQ(passed.Message, "");

    // A default loop, with no pair in use, also passes.
    EXPECT_TRUE(CheckPlainSchedule(TOnOffInfo{}).Ok);
}

TEST_F(CheckSchedule, AcceptsAnyLampsSchedule) {
    TOnOffInfo loop = SunsetToSunrise();
    loop.IsStreetLamp = true;
    loop.Pairs[1] = Pair(9, T(1, 0), 9, 0);
    // The lamps check passes even the unknown mode 9, and reports pair 0 and an empty message.
    const TScheduleCheck check = CheckLampsSchedule(loop);
    EXPECT_TRUE(check.Ok);
    EXPECT_EQ(check.Message, "");
    EXPECT_EQ(check.FailingPair, 0);
}

// Modes 1 to 15 have fixed names and 16 to 30 numbered custom names; 0, 31 and negative modes all
// get the name of mode 1.
TEST(LampsModeName, NamesEveryModeAndShowsUnknownOnesAsAllOn) {
    const struct {
        std::int32_t mode;
        const char* name;
    } cases[] = {{1, "全亮"},     {2, "隔杆亮"},    {8, "小灯隔杆亮"}, {13, "隔杆灭小灯"}, {15, "全灭"},
                 {16, "自定义1"}, {30, "自定义15"}, {0, "全亮"},       {31, "全亮"},       {-5, "全亮"}};
    for (const auto& c : cases)
        EXPECT_EQ(LampsModeName(c.mode), c.name) << c.mode;
}

TEST(PairsDiffer, IgnoresWhatTheModesDoNotUse) {
    const TOnceOnOffInfo base = Pair(kModeClock, T(19, 0), kModeClock, T(5, 0));
    // with copies base and applies one change to it, so each case differs from base in a single
    // field.
    auto with = [&](auto change) {
        TOnceOnOffInfo p = base;
        change(p);
        return p;
    };
    const struct {
        const char* what;
        TOnceOnOffInfo other;
        bool differs;
    } cases[] = {
        {"same", base, false},
        {"on time", with([](auto& p) { p.OnTime = T(19, 1); }), true},
        {"off time", with([](auto& p) { p.OffTime = T(5, 1); }), true},
        {"used", with([](auto& p) { p.IsUsed = false; }), true},
        {"on mode", with([](auto& p) { p.OnTimeMode = kModeAfterSunset; }), true},
        {"off mode", with([](auto& p) { p.OffTimeMode = kModeBeforeSunrise; }), true},
        {"lamps mode", with([](auto& p) { p.LampsMode = 2; }), true},
        {"saving", with([](auto& p) { p.Saving = true; }), true},
        {"mask of mode 0", with([](auto& p) { p.LampsMask = "1010"; }), true},
    };
    // Each case is checked in both argument orders, so the comparison must not depend on which
    // pair comes first.
    for (const auto& c : cases) {
        EXPECT_EQ(PairsDiffer(base, c.other), c.differs) << c.what;
        EXPECT_EQ(PairsDiffer(c.other, base), c.differs) << c.what;
    }

    // Sun modes take their times from the sun, so differing OnTime and OffTime values do not
    // count.
    TOnceOnOffInfo sunA = Pair(kModeSun, T(1, 0), kModeSun, T(2, 0));
    TOnceOnOffInfo sunB = Pair(kModeSun, T(3, 0), kModeSun, T(4, 0));
    EXPECT_FALSE(PairsDiffer(sunA, sunB)); // sun modes ignore their times

    // The mask is compared only for the custom lamps modes and mode 0: with mode 15 the masks ""
    // and "11" compare equal, with mode 16 they differ.
    sunA.LampsMode = sunB.LampsMode = 15;
    sunB.LampsMask = "11";
    EXPECT_FALSE(PairsDiffer(sunA, sunB)); // fixed patterns carry no mask
    sunA.LampsMode = sunB.LampsMode = 16;
    EXPECT_TRUE(PairsDiffer(sunA, sunB)); // custom ones do
}

// Loops whose pair 1 is unused both stay off and compare equal, whatever else they hold. Otherwise
// every pair counts, even one behind an unused pair, and so does IsStreetLamp.
TEST(LoopsDiffer, TwoLoopsThatStayOffAreEqual) {
    TOnOffInfo a = SunsetToSunrise();
    TOnOffInfo b = a;
    EXPECT_FALSE(LoopsDiffer(a, b));

    b.Pairs[5] = Pair(kModeClock, T(3, 0), kModeClock, T(4, 0));
    EXPECT_TRUE(LoopsDiffer(a, b)); // any pair counts, even behind an unused one
    b = a;
    b.IsStreetLamp = true;
    EXPECT_TRUE(LoopsDiffer(a, b));
    b.Pairs[0].IsUsed = false;
    EXPECT_TRUE(LoopsDiffer(a, b));

    a.Pairs[0].IsUsed = false;
    a.Pairs[1] = Pair(kModeClock, T(3, 0), kModeClock, T(4, 0));
    // Now both loops have pair 1 unused, so a's Pairs[1] and b's IsStreetLamp no longer matter.
    EXPECT_FALSE(LoopsDiffer(a, b));
}

// A theme is empty when no loop has pair 1 in use. Loop 3 holds a street-lamp flag and a pair 3,
// yet the theme stays empty and equal to a default theme.
TEST(Themes, EmptyMeansNoLoopHasPairOneInUse) {
    TTheme theme{};
    EXPECT_TRUE(IsEmptyTheme(theme));
    theme[3].IsStreetLamp = true;
    theme[3].Pairs[2] = Pair(kModeClock, T(3, 0), kModeClock, T(4, 0));
    EXPECT_TRUE(IsEmptyTheme(theme));
    EXPECT_FALSE(ThemesDiffer(theme, TTheme{}));

    theme[15] = SunsetToSunrise();
    EXPECT_FALSE(IsEmptyTheme(theme));
    EXPECT_TRUE(ThemesDiffer(theme, TTheme{}));
    EXPECT_TRUE(ThemesDiffer(TTheme{}, theme));

    // ResetTheme returns every loop to the default: pair unused, clock modes on both sides and
    // lamps mode 0.
    ResetTheme(theme);
    EXPECT_EQ(theme, TTheme{});
    const TOnceOnOffInfo& pair = theme[0].Pairs[0];
    EXPECT_FALSE(pair.IsUsed);
    EXPECT_EQ(pair.OnTimeMode, kModeClock);
    EXPECT_EQ(pair.OffTimeMode, kModeClock);
    EXPECT_EQ(pair.LampsMode, 0);
}

// Each sun-tied time that is rewritten counts once, so a sunset-to-sunrise pair adds 2 and two
// such loops give 4. Sun on times take onTime and sun off times take offTime, both as clock times.
TEST(ReplaceSunModes, CountsTwoPerSunsetToSunriseLoop) {
    TTheme theme{};
    theme[0] = SunsetToSunrise();
    theme[9] = SunsetToSunrise();
    const TDateTime onTime = T(18, 30), offTime = T(5, 45);
    EXPECT_EQ(ReplaceSunModes(theme, onTime, offTime), 4);
    for (int n : {0, 9}) {
        const TOnceOnOffInfo& pair = theme[n].Pairs[0];
        EXPECT_EQ(pair.OnTimeMode, kModeClock);
        EXPECT_EQ(pair.OffTimeMode, kModeClock);
        EXPECT_EQ(pair.OnTime, onTime);
        EXPECT_EQ(pair.OffTime, offTime);
    }
    EXPECT_EQ(ReplaceSunModes(theme, onTime, offTime), 0); // nothing tied to the sun is left
}

// Offsets become clock times around the given sunset 23:00 and sunrise 06:00: 23:00 - 1:00 =
// 22:00, 06:00 - 1:00 = 05:00, 06:00 + 1:30 = 07:30. Relative, clock and unknown modes stay as
// they are. The count is 2 + 2 + 1 = 5.
TEST(ReplaceSunModes, TurnsOffsetsIntoClockTimesAndLeavesTheRest) {
    TTheme theme{};
    TOnOffInfo& loop = theme[4];
    loop.Pairs[0] = Pair(kModeBeforeSunset, T(1, 0), kModeAfterSunset, T(2, 0));
    loop.Pairs[1] = Pair(kModeBeforeSunrise, T(1, 0), kModeAfterSunrise, T(1, 30));
    loop.Pairs[2] = Pair(kModeRelative, T(0, 30), kModeClock, T(4, 0));
    loop.Pairs[3] = Pair(kModeAfterSunset, T(3, 0), 9, T(1, 0));
    // Pairs[4] is unused, so the walk stops there and this sun pair is neither rewritten nor
    // counted.
    loop.Pairs[5] = Pair(kModeSun, 0, kModeSun, 0); // behind an unused pair
    const TOnOffInfo before = loop;

    EXPECT_EQ(ReplaceSunModes(theme, T(23, 0), T(6, 0)), 5);
    const struct {
        int pair;
        std::int32_t onMode;
        TDateTime on;
        std::int32_t offMode;
        TDateTime off;
    } expected[] = {
        {0, kModeClock, T(22, 0), kModeClock, T(1, 0)}, // 2 h after 23:00 wraps to 01:00
        {1, kModeClock, T(5, 0), kModeClock, T(7, 30)},
        {2, kModeRelative, T(0, 30), kModeClock, T(4, 0)},
        {3, kModeClock, T(2, 0), 9, T(1, 0)},
    };
    for (const auto& e : expected) {
        const TOnceOnOffInfo& pair = loop.Pairs[e.pair];
        EXPECT_EQ(pair.OnTimeMode, e.onMode) << e.pair;
        EXPECT_DOUBLE_EQ(pair.OnTime, e.on) << e.pair;
        EXPECT_EQ(pair.OffTimeMode, e.offMode) << e.pair;
        EXPECT_DOUBLE_EQ(pair.OffTime, e.off) << e.pair;
    }
    EXPECT_EQ(loop.Pairs[5], before.Pairs[5]);
}

// Switching to lamps sets IsStreetLamp and gives pair 1 lamps mode kLampsAllOn with no mask. Its
// use and its times stay, and every later pair returns to the default.
TEST(SetScheduleKind, KeepsPairOneAndClearsTheRest) {
    TOnOffInfo plain = SunsetToSunrise();
    plain.Pairs[0].LampsMask = "0101";
    plain.Pairs[1] = Pair(kModeClock, T(22, 0), kModeClock, T(23, 0));
    plain.Pairs[1].LampsMode = 7;

    TOnOffInfo lamps = plain;
    SetScheduleKind(true, lamps);
    EXPECT_TRUE(lamps.IsStreetLamp);
    EXPECT_EQ(lamps.Pairs[0].LampsMode, kLampsAllOn);
    EXPECT_EQ(lamps.Pairs[0].LampsMask, "");
    EXPECT_TRUE(lamps.Pairs[0].IsUsed);
    EXPECT_EQ(lamps.Pairs[0].OnTimeMode, kModeSun);
    for (int i = 1; i < kPairsPerLoop; ++i)
        EXPECT_EQ(lamps.Pairs[i], TOnceOnOffInfo{}) << i;

    lamps.Pairs[0].LampsMode = 5;
    lamps.Pairs[0].LampsMask = "11";
    TOnOffInfo back = lamps;
    // Switching back to plain keeps IsStreetLamp false, sets lamps mode 0 and clears the mask.
    SetScheduleKind(false, back);
    EXPECT_FALSE(back.IsStreetLamp);
    EXPECT_EQ(back.Pairs[0].LampsMode, 0);
    EXPECT_EQ(back.Pairs[0].LampsMask, "");

    // A loop that already has the requested kind is left unchanged, later pairs included.
    TOnOffInfo same = plain;
    SetScheduleKind(false, same);
    EXPECT_EQ(same, plain);
    TOnOffInfo off = plain;
    off.Pairs[0].IsUsed = false;
    const TOnOffInfo offBefore = off;
    // With pair 1 unused the loop is left unchanged, even when the kind would change.
    SetScheduleKind(true, off);
    EXPECT_EQ(off, offBefore);
}
