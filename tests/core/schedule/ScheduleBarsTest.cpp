// Gantt bars of plain and lamps schedules over the night of 10 March (sunset 18:41, sunrise 06:09).
#include <gtest/gtest.h>

#include "core/schedule/ScheduleFixture.h"
#include "schedule/ScheduleBars.h"

using namespace brellis;

namespace {

// start and end are night keys from 0.5 to 1.5, added to the night's date when compared.
struct Expected {
    TDateTime start, end; // night values, added to the night's date
    const char* label;
};

class ScheduleBarsTest : public ScheduleFixture {
protected:
    // Row and colour default to what Plain and Lamps produce without highlighting: row 2 and
    // white.
    void ExpectBars(const std::vector<Expected>& expected, int row = 2, std::uint32_t colour = kBarWhite) {
        ASSERT_EQ(bars.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_DOUBLE_EQ(bars[i].Start, Night() + expected[i].start) << "bar " << i;
            EXPECT_DOUBLE_EQ(bars[i].End, Night() + expected[i].end) << "bar " << i;
            EXPECT_EQ(bars[i].Label, expected[i].label) << "bar " << i;
            EXPECT_EQ(bars[i].Row, row) << "bar " << i;
            EXPECT_EQ(bars[i].Colour, colour) << "bar " << i;
        }
    }

    void Plain(const TOnOffInfo& loop, int highlighted = 0) {
        // The bars are appended to bars, and earliest and latest are widened in place to cover
        // them.
        AddPlainBars(bars, loop, 2, earliest, latest, highlighted);
    }
    // The loop is taken by value, so marking it as a street-lamp loop leaves the caller's copy
    // unchanged.
    void Lamps(TOnOffInfo loop, int highlighted = 0) {
        loop.IsStreetLamp = true;
        AddLampsBars(bars, loop, 2, earliest, latest, highlighted);
    }

    TScheduleBars bars;
    // Narrower than any night below, so every bar widens them.
    TDateTime earliest = Night() + T(22, 0);
    TDateTime latest = Night() + T(22, 30);
};

// Sunset 18:41 is the key 0.778; sunrise 06:09 on the next morning is 1 + 0.256.
const TDateTime kSunsetKey = T(18, 41);
const TDateTime kSunriseKey = 1 + T(6, 9);

} // namespace

TEST_F(ScheduleBarsTest, PlainSunsetToSunriseIsOneBarAndWidensTheWindow) {
    TOnOffInfo loop;
    loop.Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    Plain(loop);
    ExpectBars({{kSunsetKey, kSunriseKey, "日落开--日出关"}});
    // The window grows to the bar's ends: earliest drops from 22:00 to sunset and latest rises
    // from 22:30 to sunrise.
    EXPECT_DOUBLE_EQ(earliest, Night() + kSunsetKey);
    EXPECT_DOUBLE_EQ(latest, Night() + kSunriseKey);

    // A wider window stays as it is.
    earliest = Night() + 0.5;
    latest = Night() + 1.5;
    Plain(loop);
    EXPECT_EQ(earliest, Night() + 0.5);
    EXPECT_EQ(latest, Night() + 1.5);
}

TEST_F(ScheduleBarsTest, PlainPairEndingBeforeItStartsWrapsAroundNoon) {
    TOnOffInfo loop;
    // The off time 18:00 (key 0.75) comes before the sunset on time (key 0.778), so the pair runs
    // through noon. It becomes two bars, from noon to 18:00 and from sunset to the next noon, and
    // each label keeps only its own end.
    loop.Pairs[0] = Pair(kModeSun, 0, kModeClock, T(18, 0));
    Plain(loop);
    ExpectBars({{0.5, T(18, 0), "--18:00关"}, {kSunsetKey, 1.5, "日落开--"}});
    EXPECT_DOUBLE_EQ(earliest, Night() + 0.5);
    EXPECT_DOUBLE_EQ(latest, Night() + 1.5);
}

TEST_F(ScheduleBarsTest, PlainPairFromJustAfterNoonToNoonIsOneBar) {
    TOnOffInfo loop;
    // 12:01 gives the key 0.5007 and 12:00 gives 1.5, so the off key is the later one and there is
    // no wrap.
    loop.Pairs[0] = Pair(kModeClock, T(12, 1), kModeClock, T(12, 0));
    Plain(loop);
    ExpectBars({{T(12, 1), 1.5, "12:01开--12:00关"}});
}

TEST_F(ScheduleBarsTest, PlainPairsResolveEveryModeAndLabelIt) {
    TOnOffInfo loop;
    // With no earlier switch-off, the relative on time of pair 1 is sunset, and its relative off
    // time counts from there: 18:41 + 2:00 = 20:41.
    loop.Pairs[0] = Pair(kModeRelative, T(3, 0), kModeRelative, T(2, 0)); // relative on in pair 1: sunset
    loop.Pairs[1] = Pair(kModeRelative, T(0, 30), kModeClock, T(6, 5));
    // After sunset 10 minutes gives 18:51; after sunrise 1 hour gives 07:09 next morning, the
    // latest end here.
    loop.Pairs[2] = Pair(kModeAfterSunset, T(0, 10), kModeAfterSunrise, T(1, 0));
    loop.Pairs[3] = Pair(kModeBeforeSunrise, T(2, 0), 9, T(0, 30)); // unknown modes read as after sunrise
    // Before sunset 1 hour gives 17:41, the earliest start here.
    loop.Pairs[4] = Pair(kModeBeforeSunset, T(1, 0), kModeBeforeSunset, T(0, 30));
    loop.Pairs[5] = Pair(kModeClock, T(23, 0), kModeBeforeSunrise, T(0, 15));
    Plain(loop);
    ExpectBars({
        {kSunsetKey, T(20, 41), "日落开--2小时后关"},
        {T(21, 11), 1 + T(6, 5), "关灯30分钟后再开--6:05关"}, // counts from the previous switch-off
        {T(18, 51), 1 + T(7, 9), "日落后10分钟开--日出后1小时关"},
        {1 + T(4, 9), 1 + T(6, 39), "日出前2小时开--日出后30分钟关"},
        {T(17, 41), T(18, 11), "日落前1小时开--日落前30分钟关"},
        {T(23, 0), 1 + T(5, 54), "23:00开--日出前15分钟关"},
    });
    EXPECT_DOUBLE_EQ(earliest, Night() + T(17, 41));
    EXPECT_DOUBLE_EQ(latest, Night() + 1 + T(7, 9));
}

TEST_F(ScheduleBarsTest, PlainRelativeOnTimeAfterAWrappedPairCountsFromItsEnd) {
    TOnOffInfo loop;
    loop.Pairs[0] = Pair(kModeClock, T(20, 0), kModeClock, T(19, 0));
    loop.Pairs[1] = Pair(kModeRelative, T(0, 30), kModeRelative, T(1, 0));
    // Pair 1 wraps, so its two pieces come first. Pair 2 counts from pair 1's switch-off at 19:00:
    // on at 19:30, and off 1 hour after that at 20:30.
    Plain(loop);
    ExpectBars({{0.5, T(19, 0), "--19:00关"},
                {T(20, 0), 1.5, "20:00开--"},
                {T(19, 30), T(20, 30), "关灯30分钟后再开--1小时后关"}});
}

TEST_F(ScheduleBarsTest, OnlyTheHighlightedRowIsYellow) {
    TOnOffInfo loop;
    loop.Pairs[0] = Pair(kModeSun, 0, kModeClock, T(18, 0));
    // A highlighted value equal to the row, 2, turns every bar of the row yellow.
    Plain(loop, 2);
    ExpectBars({{0.5, T(18, 0), "--18:00关"}, {kSunsetKey, 1.5, "日落开--"}}, 2, kBarYellow);

    bars.clear();
    Lamps(loop, 2);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].Colour, kBarYellow);
    bars.clear();
    // Highlighting row 3 leaves the row-2 bar white.
    Lamps(loop, 3);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].Colour, kBarWhite);
}

TEST_F(ScheduleBarsTest, UnusedLoopAddsNothing) {
    TOnOffInfo loop;
    // Pair 1 is unused, so neither kind adds a bar, despite the sun pair in Pairs[1], and the
    // window stays at 22:00 to 22:30.
    loop.Pairs[1] = Pair(kModeSun, 0, kModeSun, 0);
    Plain(loop);
    Lamps(loop);
    EXPECT_TRUE(bars.empty());
    EXPECT_EQ(earliest, Night() + T(22, 0));
    EXPECT_EQ(latest, Night() + T(22, 30));
}

TEST_F(ScheduleBarsTest, LampsSingleModeNightIsLabelledWithItsEnds) {
    TOnOffInfo loop;
    // With only pair 1 used, a lamps loop gives one bar from its on time to its off time, labelled
    // with both ends.
    loop.Pairs[0] = Pair(kModeSun, 0, kModeSun, 0, 1);
    Lamps(loop);
    ExpectBars({{kSunsetKey, kSunriseKey, "日落--日出:"}});
    EXPECT_DOUBLE_EQ(earliest, Night() + kSunsetKey);
    EXPECT_DOUBLE_EQ(latest, Night() + kSunriseKey);

    bars.clear();
    loop.Pairs[0] = Pair(kModeClock, T(19, 5), kModeClock, T(6, 5), 3, true);
    Lamps(loop);
    ExpectBars({{T(19, 5), 1 + T(6, 5), "19:05--6:05:(端控)"}});
}

TEST_F(ScheduleBarsTest, LampsModeChangesSplitTheNight) {
    TOnOffInfo loop;
    loop.Pairs[0] = Pair(kModeClock, T(19, 0), kModeClock, T(5, 30), 1, true);
    // In a lamps loop each later used pair starts a new segment at its on time, and that segment
    // ends where the next one begins. The last segment ends at pair 1's off time, 05:30.
    loop.Pairs[1] = Pair(kModeClock, T(23, 0), kModeClock, T(1, 0), 2); // off times are not used
    loop.Pairs[2] =
        Pair(kModeRelative, T(2, 0), kModeSun, 0, kLampsAllOff, true); // offset from the last change
    loop.Pairs[4] = Pair(kModeClock, T(3, 0), kModeClock, T(4, 0), 5); // behind an unused pair
    // latest starts at 19:30, so the expectation below shows it raised to 05:30 next morning.
    latest = Night() + T(19, 30);
    Lamps(loop);
    ExpectBars({{T(19, 0), T(23, 0), "全亮(节能)"},
                {T(23, 0), 1 + T(1, 0), "隔杆亮"},
                {1 + T(1, 0), 1 + T(5, 30), "(端控)"}});
    EXPECT_DOUBLE_EQ(earliest, Night() + T(19, 0));
    EXPECT_DOUBLE_EQ(latest, Night() + 1 + T(5, 30));
}

TEST_F(ScheduleBarsTest, BarsBelongToTheNightThatBeganAtNoon) {
    TOnOffInfo loop;
    loop.Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    // The night is taken from the clock, by the noon rule: 11 March at 11:59 still belongs to the
    // night of 10 March.
    clock_.Set(Night() + 1 + T(11, 59)); // still the night of 10 March
    Plain(loop);
    // From noon on 11 March the bars move to that night, one day later.
    clock_.Set(Night() + 1 + T(12, 0)); // the night of 11 March has begun
    Plain(loop);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_DOUBLE_EQ(bars[0].Start, Night() + kSunsetKey);
    EXPECT_DOUBLE_EQ(bars[1].Start, Night() + 1 + kSunsetKey);
}
