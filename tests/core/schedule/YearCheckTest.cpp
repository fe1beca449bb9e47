// A theme over a year: lit intervals as the controller switches them, findings as runs, lit hours.
#include <gtest/gtest.h>

#include <cmath>

#include "schedule/SunTable.h"
#include "schedule/YearCheck.h"
#include "support/SchedulePair.h"
#include "util/Error.h"

namespace brellis {
namespace {

const TYearCheckPlace kHarbin{126.63, 45.75, 8};
const TYearCheckPlace kBeijing{116.4, 39.9, 8};

TDateTime T(int h, int m) {
    return EncodeTime(h, m);
}

TTheme OneLoop(std::initializer_list<TOnceOnOffInfo> pairs, int loop = 1) {
    TTheme theme{};
    int i = 0;
    for (const TOnceOnOffInfo& p : pairs)
        theme[loop - 1].Pairs[i++] = p;
    return theme;
}

// The run of a loop's finding that holds the given date, or none.
const TYearFinding* RunAt(const TYearCheck& c, int loop, TFindingKind kind, int month, int day) {
    const TDateTime date = EncodeDate(c.Year, month, day);
    for (const TYearFinding& f : c.Findings)
        if (f.Loop == loop && f.Kind == kind && c.Nights[f.FirstNight].Date <= date &&
            date <= c.Nights[f.LastNight].Date)
            return &f;
    return nullptr;
}

int Runs(const TYearCheck& c, int loop, TFindingKind kind) {
    int n = 0;
    for (const TYearFinding& f : c.Findings)
        n += f.Loop == loop && f.Kind == kind;
    return n;
}

TEST(YearCheck, FixedSwitchOnAtFiveLightsHarbinInSummerDaylightAndLeavesWinterEveningsDark) {
    const TYearCheck c = CheckYear(OneLoop({Pair(kModeClock, T(17, 0), kModeSun, 0)}), kHarbin, 2026);
    // Midsummer sunset in Harbin is about 19:40: two and a half hours of light burn in daylight.
    const TYearFinding* summer = RunAt(c, 1, TFindingKind::LitInDaylight, 6, 21);
    ASSERT_NE(summer, nullptr);
    EXPECT_GT(summer->Minutes, 140);
    EXPECT_LT(summer->Minutes, 170);
    EXPECT_EQ(Runs(c, 1, TFindingKind::LitInDaylight), 1);
    EXPECT_EQ(RunAt(c, 1, TFindingKind::LitInDaylight, 12, 21), nullptr);
    // Midwinter sunset is about 15:50: over an hour of dark before 17:00, in two runs around the new year.
    const TYearFinding* winter = RunAt(c, 1, TFindingKind::DarkAtNight, 12, 21);
    ASSERT_NE(winter, nullptr);
    EXPECT_GT(winter->Minutes, 60);
    EXPECT_EQ(c.Nights[winter->LastNight].Date, EncodeDate(2026, 12, 31));
    ASSERT_NE(RunAt(c, 1, TFindingKind::DarkAtNight, 1, 1), nullptr);
    // In summer only the table's early sunrise leaves a little dark morning (about 21 minutes here).
    for (const TYearFinding& f : c.Findings) {
        if (f.Kind == TFindingKind::DarkAtNight && c.Nights[f.FirstNight].Date > EncodeDate(2026, 4, 1) &&
            c.Nights[f.LastNight].Date < EncodeDate(2026, 9, 1)) {
            EXPECT_LT(f.Minutes, 30);
        }
    }
}

TEST(YearCheck, SunsetToSunriseInBeijingHasNoFinding) {
    TTheme theme = OneLoop({Pair(kModeSun, 0, kModeSun, 0)});
    theme[15] = theme[0];
    const TYearCheck c = CheckYear(theme, kBeijing, 2026);
    EXPECT_TRUE(c.Findings.empty()) << YearCheckReport(c);
    EXPECT_EQ(c.Nights.size(), 365u);
    EXPECT_TRUE(c.LoopInUse[0] && c.LoopInUse[15] && !c.LoopInUse[1]);
}

TEST(YearCheck, ThemeThatNeverLightsALampIsAFindingOverTheWholeYear) {
    TTheme empty{};
    TTheme secondPairOnly{}; // a loop is in use only with its first pair: this one is not
    secondPairOnly[4].Pairs[1] = Pair(kModeSun, 0, kModeSun, 0);
    for (const TTheme& theme : {empty, secondPairOnly}) {
        const TYearCheck c = CheckYear(theme, kBeijing, 2028);
        ASSERT_EQ(c.Findings.size(), 1u) << YearCheckReport(c);
        const TYearFinding& f = c.Findings.front();
        EXPECT_EQ(f.Loop, 0);
        EXPECT_EQ(f.Kind, TFindingKind::NoLoopLit);
        EXPECT_EQ(c.Nights[f.FirstNight].Date, EncodeDate(2028, 1, 1));
        EXPECT_EQ(c.Nights[f.LastNight].Date, EncodeDate(2028, 12, 31));
        EXPECT_EQ(YearCheckReport(c), "finding -- 2028-01-01..2028-12-31 no-loop-lit 0\n");
    }
}

TEST(YearCheck, RelativeSwitchOffPastSunriseLightsSummerMornings) {
    // Ten hours after switch-on: past sunrise on short summer nights only; not meant to burn all night.
    const TYearCheck c = CheckYear(OneLoop({Pair(kModeSun, 0, kModeRelative, T(10, 0))}, 3), kBeijing, 2026);
    const TYearFinding* run = RunAt(c, 3, TFindingKind::LitInDaylight, 6, 21);
    ASSERT_NE(run, nullptr);
    EXPECT_GT(run->Minutes, 40);
    EXPECT_EQ(RunAt(c, 3, TFindingKind::LitInDaylight, 12, 21), nullptr);
    EXPECT_EQ(Runs(c, 3, TFindingKind::DarkAtNight), 0);
}

TEST(YearCheck, SwitchOffBeforeSwitchOnIsReportedOnTheNightsItHappens) {
    // On at sunset, off at 19:00: fine while the sun sets before seven, wrong in summer.
    const TYearCheck c = CheckYear(OneLoop({Pair(kModeSun, 0, kModeClock, T(19, 0))}), kBeijing, 2026);
    const TYearFinding* run = RunAt(c, 1, TFindingKind::OffBeforeOn, 6, 21);
    ASSERT_NE(run, nullptr);
    EXPECT_GE(run->Minutes, 40);
    EXPECT_EQ(RunAt(c, 1, TFindingKind::OffBeforeOn, 1, 1), nullptr);
    // The loop then burns through the next day.
    EXPECT_NE(RunAt(c, 1, TFindingKind::LitInDaylight, 6, 21), nullptr);
    // Named for what it is in the report.
    EXPECT_NE(YearCheckReport(c).find(" off-before-on "), std::string::npos) << YearCheckReport(c);
}

TEST(YearCheck, LitHoursOfSunsetToSunriseAreTheSumOfTheNights) {
    TTheme theme = OneLoop({Pair(kModeSun, 0, kModeSun, 0)});
    // A lamps night dark from 23:00 to 04:00 (lamps mode 15), and two overlapping plain pairs counted once.
    theme[1].IsStreetLamp = true;
    theme[1].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0, kLampsAllOn);
    theme[1].Pairs[1] = Pair(kModeClock, T(23, 0), kModeClock, 0, kLampsAllOff);
    theme[1].Pairs[2] = Pair(kModeClock, T(4, 0), kModeClock, 0, kLampsAllOn);
    theme[2].Pairs[0] = Pair(kModeSun, 0, kModeClock, T(1, 0));
    theme[2].Pairs[1] = Pair(kModeClock, T(0, 0), kModeSun, 0);
    const TYearCheck c = CheckYear(theme, kBeijing, 2024);
    ASSERT_EQ(c.Nights.size(), 366u);
    double nights = 0;
    for (const TYearNight& n : c.Nights) {
        const double night = (NightKey(n.TableSunrise) - NightKey(n.TableSunset)) * 24;
        nights += night;
        EXPECT_NEAR(n.Loops[1].LitMinutes, night * 60 - 300, 1e-6);
    }
    EXPECT_NEAR(c.LitHours[0], nights, 1e-6);
    EXPECT_NEAR(c.LitHours[2], nights, 1e-6);
    EXPECT_NEAR(c.LitHours[1], nights - 366 * 5, 1e-6);
    EXPECT_NE(YearCheckReport(c).find("lit 01 " +
                                      [&] {
                                          char t[16];
                                          std::snprintf(t, sizeof t, "%.1f", nights);
                                          return std::string(t);
                                      }() +
                                      "\n"),
              std::string::npos);
}

TEST(YearCheck, TableFarFromTheRealSunIsAFindingAboutThePlace) {
    // At 60 N the table's last band is coarse: whatever it finds there is about the place, not a loop.
    // (An empty theme, so the only other finding is the one about the theme itself, first.)
    const TYearCheck c = CheckYear(TTheme{}, {100, 60, 8}, 2026);
    ASSERT_FALSE(c.Findings.empty());
    EXPECT_EQ(c.Findings.front().Kind, TFindingKind::NoLoopLit);
    for (std::size_t i = 1; i < c.Findings.size(); ++i) {
        EXPECT_EQ(c.Findings[i].Loop, 0);
        EXPECT_EQ(c.Findings[i].Kind, TFindingKind::TableVsSun);
    }
    // The corrections move the controller's times, and the check follows them.
    TYearCheckOptions late;
    late.OnCorrection = 40;
    const TYearCheck moved = CheckYear(TTheme{}, kBeijing, 2026, late);
    ASSERT_GE(moved.Findings.size(), 2u);
    EXPECT_EQ(moved.Findings[1].Loop, 0);
    EXPECT_EQ(moved.Findings[1].Kind, TFindingKind::TableVsSun);
    TDateTime sunset = 0, sunrise = 0;
    ASSERT_TRUE(
        CalcSunTimes(sunset, sunrise, kBeijing.Longitude, kBeijing.Latitude, EncodeDate(2026, 1, 1), 8));
    EXPECT_EQ(FormatHourMinute(moved.Nights[0].TableSunset), FormatHourMinute(sunset + EncodeTime(0, 40)));
}

TEST(YearCheck, RefusesWhatTheControllerCannotCompute) {
    const TTheme sun = OneLoop({Pair(kModeSun, 0, kModeSun, 0)});
    for (const TYearCheckPlace& bad :
         {TYearCheckPlace{116.4, 60.5, 8}, TYearCheckPlace{181, 40, 8}, TYearCheckPlace{116.4, -1, 8},
          TYearCheckPlace{-75, 40, 8}, TYearCheckPlace{116.4, 39.9, 15}, TYearCheckPlace{NAN, 40, 8}})
        EXPECT_THROW(CheckYear(sun, bad, 2026), GeneralError) << bad.Longitude << " " << bad.Latitude;
    EXPECT_THROW(CheckYear(sun, kBeijing, 1800), GeneralError);
    const TTheme badMode = OneLoop({Pair(kModeSun, 0, 9, 0)});
    try {
        CheckYear(badMode, kBeijing, 2026);
        ADD_FAILURE();
    } catch (const GeneralError& e) {
        EXPECT_STREQ(e.what(), kTimeModeError);
    }
}

TEST(YearCheck, DailyTableHasOneRowPerNightWithTableAndRealTimes) {
    TTheme theme = OneLoop({Pair(kModeSun, 0, kModeSun, 0)}, 2);
    const TYearCheck c = CheckYear(theme, kBeijing, 2014);
    const std::string csv = YearCheckCsv(c);
    EXPECT_EQ(csv.rfind("date,table_sunset,table_sunrise,sunset,sunrise,02_lit\n", 0), 0u);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 366);
    // The controller's table gives 17:09 and 07:20 for the last evening of 2014; the real sun in Beijing
    // sets about 16:58 and rises about 07:36 the next morning.
    const auto last = csv.find("2014-12-31,17:09,07:20,16:5");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(csv.substr(last + 28, 4), ",07:");
    EXPECT_EQ(csv.back(), '\n');
}

} // namespace
} // namespace brellis
