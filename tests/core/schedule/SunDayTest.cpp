// The remembered day of the sun times: start-up and the location dialog compute and remember the working
// date with the stored place and zone, and the sender's daily look computes anew only for a new working
// date, with what was remembered.
#include <gtest/gtest.h>

#include "schedule/SunTable.h"
#include "util/Clock.h"
#include "util/DateTime.h"

using namespace brellis;

namespace {

class SunDayTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(&clock);
        ForgetSunTimes();
    }
    void TearDown() override {
        ForgetSunTimes();
        SetClock(nullptr);
    }

    static std::pair<TDateTime, TDateTime> Expected(TDateTime date, double lon, double lat, double zone) {
        TDateTime sunset = 0, sunrise = 0;
        EXPECT_TRUE(CalcSunTimes(sunset, sunrise, lon, lat, date, zone));
        return {sunset, sunrise};
    }
    static std::pair<TDateTime, TDateTime> Current() { return {SunsetTime(), SunriseTime()}; }

    ManualClock clock{EncodeDate(2024, 6, 21) + EncodeTime(9, 30)};
};

TEST_F(SunDayTest, TheWorkingDateRunsFromNoonToNoon) {
    const TDateTime day = EncodeDate(2024, 6, 21);
    EXPECT_EQ(SunWorkingDate(day), day - 1);
    EXPECT_EQ(SunWorkingDate(day + EncodeTime(11, 59, 59, 999)), day - 1);
    EXPECT_EQ(SunWorkingDate(day + EncodeTime(12, 0)), day);
    EXPECT_EQ(SunWorkingDate(day + EncodeTime(23, 59, 59)), day);
}

TEST_F(SunDayTest, TheDailyLookKeepsTheRememberedDayPlaceAndZone) {
    const TDateTime today = SunWorkingDate(clock.Now());
    // Start-up: the stored place in the stored zone (not UTC+8).
    EXPECT_TRUE(RecomputeSunTimes(today, 116.4, 39.9, 7));
    const auto startUp = Current();
    EXPECT_EQ(startUp, Expected(today, 116.4, 39.9, 7));
    const SunDay day = RememberedSunDay();
    EXPECT_TRUE(day.Known);
    EXPECT_EQ(day.Date, today);
    EXPECT_EQ(day.TimeZone, 7);

    // The sender's look on the same working date, with other values at hand, changes nothing.
    EXPECT_FALSE(EnsureSunTimesForToday(100, 30, 8));
    EXPECT_EQ(Current(), startUp);

    // The location dialog moves the place; the next day follows the new place in the remembered zone.
    EXPECT_TRUE(RecomputeSunTimes(today, 120, 25, 7));
    EXPECT_EQ(Current(), Expected(today, 120, 25, 7));
    clock.Set(EncodeDate(2024, 6, 21) + EncodeTime(12, 0));
    EXPECT_TRUE(EnsureSunTimesForToday(100, 30, 8));
    EXPECT_EQ(Current(), Expected(EncodeDate(2024, 6, 21), 120, 25, 7));
    EXPECT_EQ(RememberedSunDay().Date, EncodeDate(2024, 6, 21));
    EXPECT_FALSE(EnsureSunTimesForToday(100, 30, 8));
}

TEST_F(SunDayTest, WithNothingRememberedTheDailyLookUsesTheValuesItIsGiven) {
    EXPECT_TRUE(EnsureSunTimesForToday(116.4, 39.9, 8));
    EXPECT_EQ(Current(), Expected(EncodeDate(2024, 6, 20), 116.4, 39.9, 8));
    // A place outside the tables is remembered too, so it is not computed again on every pass.
    ForgetSunTimes();
    EXPECT_FALSE(RecomputeSunTimes(EncodeDate(2024, 6, 20), -75, 40, 8));
    EXPECT_EQ(Current(), std::make_pair(TDateTime(0), TDateTime(0)));
    EXPECT_FALSE(EnsureSunTimesForToday(116.4, 39.9, 8));
}

} // namespace
