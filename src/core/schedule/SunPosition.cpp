#include "schedule/SunPosition.h"

#include <cmath>
#include <numbers>

namespace brellis {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
// The sun's upper limb on the horizon: 0.833 degrees below the geometric horizon for its centre.
constexpr double kHorizonZenith = 90.833;
// Julian day of the date-time origin 1899-12-30 00:00 UTC.
constexpr double kJulianDayOfOrigin = 2415018.5;

struct SolarState {
    double declination = 0;    // radians
    double equationOfTime = 0; // minutes
};

// Declination and equation of time at a moment given as a Julian day (NOAA solar calculator).
SolarState SolarAt(double julianDay) {
    const double t = (julianDay - 2451545.0) / 36525.0;
    const double meanLong = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0);
    const double meanAnomaly = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    const double eccentricity = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double m = meanAnomaly * kDeg;
    const double centre = std::sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                          std::sin(2 * m) * (0.019993 - 0.000101 * t) + std::sin(3 * m) * 0.000289;
    const double omega = (125.04 - 1934.136 * t) * kDeg;
    const double apparentLong = meanLong + centre - 0.00569 - 0.00478 * std::sin(omega);
    const double meanObliquity =
        23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0;
    const double obliquity = (meanObliquity + 0.00256 * std::cos(omega)) * kDeg;

    SolarState s;
    s.declination = std::asin(std::sin(obliquity) * std::sin(apparentLong * kDeg));
    const double y = std::pow(std::tan(obliquity / 2), 2);
    const double l0 = meanLong * kDeg;
    const double e = eccentricity;
    const double eot = y * std::sin(2 * l0) - 2 * e * std::sin(m) +
                       4 * e * y * std::sin(m) * std::cos(2 * l0) - 0.5 * y * y * std::sin(4 * l0) -
                       1.25 * e * e * std::sin(2 * m);
    s.equationOfTime = 4 * eot / kDeg;
    return s;
}

// Cosine of the hour angle at which the upper limb touches the horizon; outside -1..1 the sun does not
// cross it that day.
double CosHourAngle(double latitude, double declination) {
    const double phi = latitude * kDeg;
    return std::cos(kHorizonZenith * kDeg) / (std::cos(phi) * std::cos(declination)) -
           std::tan(phi) * std::tan(declination);
}

} // namespace

TSunEvents CalcRealSunTimes(double longitude, double latitude, TDateTime date, double timeZone) {
    const double dayStartJd = std::floor(date) + kJulianDayOfOrigin - timeZone / 24.0; // local midnight
    TSunEvents result;

    // The sun's state changes a little through the day: each event is computed again at its own moment
    // until it settles.
    auto eventMinutes = [&](int sign, bool& crosses) {
        double minutes = 720;
        crosses = true;
        for (int pass = 0; pass < 3; ++pass) {
            const SolarState s = SolarAt(dayStartJd + minutes / 1440.0);
            const double c = CosHourAngle(latitude, s.declination);
            if (c > 1 || c < -1) {
                crosses = false;
                result.Kind = c > 1 ? TSunDay::PolarNight : TSunDay::PolarDay;
                return 0.0;
            }
            const double hourAngle = std::acos(c) / kDeg;
            const double noonUtc = 720 - 4 * longitude - s.equationOfTime;
            minutes = noonUtc + sign * 4 * hourAngle + timeZone * 60;
        }
        return minutes;
    };

    bool rises = false;
    bool sets = false;
    result.SunriseMinutes = eventMinutes(-1, rises);
    result.SunsetMinutes = eventMinutes(+1, sets);
    if (rises && sets) {
        result.Kind = TSunDay::Normal;
    } else {
        result.SunriseMinutes = 0;
        result.SunsetMinutes = 0;
    }
    return result;
}

} // namespace brellis
