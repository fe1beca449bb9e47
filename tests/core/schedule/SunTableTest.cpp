// Sunset and sunrise from the built-in tables: interpolation, double rounding and the failure cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "schedule/SunTable.h"
#include "util/DateTime.h"

using namespace brellis;

namespace {

// One reference night: place, calendar day and zone go in, and the expected times come out as
// HH:MM text.
struct SunCase {
    const char* what;
    double longitude, latitude;
    int year, month, day;
    double timeZone;
    const char* sunset;
    const char* sunrise;
};

} // namespace

TEST(CalcSunTimes, MatchesTheReferenceNightsToTheMinute) {
    const SunCase cases[] = {
        // 1870 / 100 lies just below 18.7, so the minute is cut to 41.
        {"table corner, exact row and band", 100, 30, 2013, 1, 1, 8, "18:41", "08:01"},
        {"between rows and bands", 120, 25, 2014, 3, 1, 8, "18:13", "06:09"},
        {"31 December of a leap year is the last row", 116.4, 39.9, 2012, 12, 31, 8, "17:10", "07:20"},
        {"31 December of a common year interpolates", 116.4, 39.9, 2014, 12, 31, 8, "17:09", "07:20"},
        {"latitude 60 uses the last band alone", 100, 60, 2013, 6, 22, 8, "22:56", "03:28"},
        {"western longitude in its own zone", -75, 40, 2013, 6, 1, -5, "19:32", "04:18"},
    };
    for (const SunCase& c : cases) {
        // The outputs start at -1, which is not a time of day, so a result that is never written
        // cannot pass.
        TDateTime sunset = -1, sunrise = -1;
        // Only the calendar day of the date counts.
        const TDateTime date = EncodeDate(c.year, c.month, c.day) + EncodeTime(23, 59);
        EXPECT_TRUE(CalcSunTimes(sunset, sunrise, c.longitude, c.latitude, date, c.timeZone)) << c.what;
        EXPECT_EQ(FormatHourMinute(sunset), c.sunset) << c.what;
        EXPECT_EQ(FormatHourMinute(sunrise), c.sunrise) << c.what;
        // Times of day in whole minutes, no date.
        EXPECT_LT(sunset, 1.0) << c.what;
        EXPECT_EQ(TimeOfDay(sunset), sunset) << c.what;
        EXPECT_EQ(TimeOfDay(sunrise), sunrise) << c.what;
    }
}

// On failure sunrise always ends at 0, and sunset ends at 0 unless it had already been computed
// inside the day.
TEST(CalcSunTimes, FailsWithoutRaisingAndKeepsWhatWasComputed) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const TDateTime june22 = EncodeDate(2013, 6, 22);
    struct FailCase {
        const char* what;
        double longitude, latitude;
        TDateTime date;
        double timeZone;
        bool sunsetKept;
        const char* sunset;
    } cases[] = {
        {"latitude above the tables", 100, 60.5, june22, 8, false, ""},
        {"longitude beyond 180", 181, 30, june22, 8, false, ""},
        {"southern latitude", 100, -0.5, june22, 8, false, ""},
        {"not a longitude", nan, 30, june22, 8, false, ""},
        {"not a latitude", 100, nan, june22, 8, false, ""},
        // h is about 32.5: the sunset already falls outside the day.
        {"western longitude in zone +8", -75, 40, EncodeDate(2013, 6, 1), 8, false, ""},
        // The sunset (17:36) fits the day, the sunrise (about -1.85 h) does not.
        {"sunrise before midnight", 180, 60, june22, 8, true, "17:36"},
        {"time zone far away", 100, 30, june22, 1e300, false, ""},
        {"time zone not a number", 100, 30, june22, nan, false, ""},
        {"date not a number", 100, 30, nan, 8, false, ""},
        {"date infinite", 100, 30, inf, 8, false, ""},
        {"date beyond the calendar", 100, 30, 1e12, 8, false, ""},
    };
    for (const FailCase& c : cases) {
        // 0.3 is neither 0 nor any expected time, so the checks below prove that the function
        // wrote each output.
        TDateTime sunset = 0.3, sunrise = 0.3;
        EXPECT_FALSE(CalcSunTimes(sunset, sunrise, c.longitude, c.latitude, c.date, c.timeZone)) << c.what;
        if (c.sunsetKept)
            EXPECT_EQ(FormatHourMinute(sunset), c.sunset) << c.what;
        else
            EXPECT_EQ(sunset, 0.0) << c.what;
        EXPECT_EQ(sunrise, 0.0) << c.what;
    }
}

TEST(CalcSunTimes, EveryDayOfTheYearAtEveryLatitudeGivesAnEveningAndAMorning) {
    // Walks every row pair and band pair once; in the reference zone the tables must stay inside the day.
    for (int year : {2013, 2016}) {
        for (TDateTime date = EncodeDate(year, 1, 1); date < EncodeDate(year + 1, 1, 1); date += 1) {
            for (double latitude = 0; latitude <= 60; latitude += 7.5) {
                TDateTime sunset = 0, sunrise = 0;
                // ASSERT stops at the first failing date, instead of reporting up to 731 dates
                // times 9 latitudes.
                ASSERT_TRUE(CalcSunTimes(sunset, sunrise, 100, latitude, date, 8)) << FormatDate(date);
                EXPECT_GT(sunset, EncodeTime(16, 0)) << FormatDate(date) << " " << latitude;
                EXPECT_LT(sunset, EncodeTime(23, 0)) << FormatDate(date) << " " << latitude;
                EXPECT_GT(sunrise, EncodeTime(3, 0)) << FormatDate(date) << " " << latitude;
                EXPECT_LT(sunrise, EncodeTime(10, 30)) << FormatDate(date) << " " << latitude;
            }
        }
    }
}

// EXPECT rather than ASSERT, so the saved process-wide values are always put back for later tests.
TEST(SunTimes, ProcessWideValuesReadBackWhatWasSet) {
    const TDateTime sunset = SunsetTime(), sunrise = SunriseTime();
    SetSunsetTime(EncodeTime(19, 2));
    SetSunriseTime(EncodeTime(5, 1));
    EXPECT_EQ(SunsetTime(), EncodeTime(19, 2));
    EXPECT_EQ(SunriseTime(), EncodeTime(5, 1));
    SetSunsetTime(sunset);
    SetSunriseTime(sunrise);
}
