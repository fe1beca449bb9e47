// Real sunrise and sunset against published tables, to within one minute.
#include <gtest/gtest.h>

#include "schedule/SunPosition.h"

namespace brellis {
namespace {

TEST(SunPosition, MatchesPublishedTimesWithinOneMinute) {
    const struct {
        const char* where;
        double longitude, latitude, zone;
        int year, month, day;
        double sunrise, sunset; // minutes after local midnight
    } cases[] = {
        // vercalendario.info, "Times of sunrise and sunset in Beijing during July 2026": 04:49:23, 19:46:55.
        {"Beijing", 116.3972, 39.9075, 8, 2026, 7, 1, 4 * 60 + 49 + 23 / 60.0, 19 * 60 + 46 + 55 / 60.0},
        // Wikipedia, Template:December solstice (Finnish Meteorological Institute, 22 December 2015).
        {"London", -0.1278, 51.5074, 0, 2015, 12, 22, 8 * 60 + 4, 15 * 60 + 53},
        {"Berlin", 13.405, 52.52, 1, 2015, 12, 22, 8 * 60 + 15, 15 * 60 + 54},
        {"Madrid", -3.7038, 40.4168, 1, 2015, 12, 22, 8 * 60 + 34, 17 * 60 + 51},
        {"Cairo", 31.2357, 30.0444, 2, 2015, 12, 22, 6 * 60 + 47, 16 * 60 + 59},
    };
    for (const auto& c : cases) {
        const TSunEvents e =
            CalcRealSunTimes(c.longitude, c.latitude, EncodeDate(c.year, c.month, c.day) + 0.7, c.zone);
        ASSERT_EQ(e.Kind, TSunDay::Normal) << c.where;
        EXPECT_NEAR(e.SunriseMinutes, c.sunrise, 1.0) << c.where;
        EXPECT_NEAR(e.SunsetMinutes, c.sunset, 1.0) << c.where;
    }
}

TEST(SunPosition, ReportsPolarNightAndPolarDay) {
    // Murmansk (68.97 N): no sunrise at the December solstice (same Wikipedia table: "0 min" of daylight),
    // midnight sun at the June solstice.
    const TSunEvents winter = CalcRealSunTimes(33.08, 68.97, EncodeDate(2022, 12, 21), 3);
    EXPECT_EQ(winter.Kind, TSunDay::PolarNight);
    const TSunEvents summer = CalcRealSunTimes(33.08, 68.97, EncodeDate(2022, 6, 21), 3);
    EXPECT_EQ(summer.Kind, TSunDay::PolarDay);
    // South of the polar circle the sun still sets at midsummer.
    EXPECT_EQ(CalcRealSunTimes(25.0, 60.17, EncodeDate(2022, 6, 21), 3).Kind, TSunDay::Normal);
}

} // namespace
} // namespace brellis
