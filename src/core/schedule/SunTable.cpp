#include "schedule/SunTable.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "util/Clock.h"

namespace brellis {

namespace {

// Rows: day of the year (1 January = 0), then the times for 0°, 10°, ... 60° north in hundredths of an hour,
// valid for longitude 100° east in time zone +8. Both tables share the day column.
using SunTable = std::array<std::array<std::uint16_t, 8>, 32>;
constexpr int kRows = 32;
constexpr int kBands = 7;

// clang-format off
const SunTable kSunsetTable = {{
    {0, 1965, 1937, 1905, 1870, 1827, 1763, 1653},
    {5, 1968, 1940, 1910, 1877, 1833, 1772, 1665},
    {10, 1972, 1945, 1917, 1883, 1840, 1782, 1680},
    {15, 1975, 1950, 1922, 1890, 1850, 1793, 1697},
    {20, 1978, 1953, 1927, 1897, 1858, 1805, 1717},
    {52, 1985, 1972, 1957, 1942, 1922, 1895, 1855},
    {81, 1973, 1973, 1973, 1973, 1973, 1973, 1973},
    {112, 1958, 1973, 1988, 2005, 2025, 2053, 2098},
    {143, 1955, 1980, 2007, 2038, 2077, 2132, 2225},
    {148, 1957, 1982, 2010, 2043, 2083, 2142, 2242},
    {153, 1957, 1985, 2013, 2048, 2090, 2150, 2258},
    {158, 1958, 1987, 2017, 2052, 2095, 2158, 2272},
    {163, 1960, 1988, 2020, 2055, 2100, 2165, 2283},
    {168, 1962, 1990, 2022, 2058, 2103, 2170, 2290},
    {173, 1963, 1993, 2023, 2060, 2107, 2173, 2295},
    {178, 1965, 1993, 2025, 2062, 2108, 2173, 2295},
    {184, 1967, 1995, 2027, 2062, 2107, 2172, 2290},
    {189, 1968, 1997, 2027, 2062, 2105, 2168, 2282},
    {194, 1970, 1997, 2027, 2060, 2102, 2163, 2272},
    {199, 1970, 1997, 2025, 2057, 2098, 2157, 2258},
    {204, 1970, 1995, 2023, 2053, 2092, 2147, 2242},
    {234, 1967, 1980, 1997, 2015, 2037, 2067, 2115},
    {265, 1948, 1950, 1952, 1953, 1955, 1957, 1960},
    {295, 1935, 1922, 1908, 1893, 1875, 1850, 1810},
    {326, 1937, 1913, 1887, 1857, 1820, 1768, 1682},
    {331, 1940, 1913, 1887, 1855, 1815, 1760, 1668},
    {336, 1942, 1915, 1887, 1853, 1813, 1755, 1655},
    {341, 1945, 1918, 1888, 1853, 1812, 1750, 1647},
    {346, 1948, 1920, 1890, 1855, 1812, 1748, 1640},
    {351, 1953, 1923, 1893, 1857, 1813, 1750, 1637},
    {356, 1957, 1928, 1897, 1860, 1815, 1752, 1638},
    {365, 1965, 1935, 1905, 1870, 1825, 1762, 1650},
}};
const SunTable kSunriseTable = {{
    {0, 708, 737, 767, 802, 845, 905, 1008},
    {5, 712, 740, 770, 803, 847, 905, 1005},
    {10, 715, 742, 772, 805, 845, 903, 998},
    {15, 718, 745, 772, 803, 843, 898, 988},
    {20, 722, 747, 773, 803, 840, 892, 975},
    {52, 727, 740, 753, 770, 788, 815, 857},
    {81, 717, 717, 715, 715, 715, 715, 715},
    {112, 702, 687, 672, 655, 633, 605, 558},
    {143, 698, 673, 645, 615, 575, 517, 415},
    {148, 698, 672, 643, 610, 568, 507, 395},
    {153, 700, 672, 643, 608, 563, 500, 378},
    {158, 702, 673, 642, 607, 560, 493, 365},
    {163, 703, 673, 642, 605, 558, 490, 355},
    {168, 705, 675, 643, 605, 558, 488, 348},
    {173, 705, 677, 645, 607, 558, 488, 348},
    {178, 707, 678, 647, 608, 562, 490, 352},
    {184, 710, 680, 648, 612, 565, 495, 362},
    {189, 710, 682, 652, 615, 570, 502, 373},
    {194, 712, 685, 655, 620, 575, 510, 390},
    {199, 713, 687, 657, 623, 582, 520, 408},
    {204, 713, 688, 660, 628, 588, 532, 427},
    {234, 708, 693, 678, 660, 637, 605, 555},
    {265, 692, 690, 690, 688, 687, 683, 680},
    {295, 677, 690, 703, 718, 737, 762, 800},
    {326, 680, 703, 730, 758, 795, 845, 927},
    {331, 682, 708, 735, 767, 805, 858, 945},
    {336, 685, 712, 740, 773, 813, 870, 962},
    {341, 688, 717, 745, 780, 822, 880, 977},
    {346, 692, 720, 750, 785, 828, 888, 990},
    {351, 695, 725, 755, 790, 835, 895, 1000},
    {356, 700, 728, 760, 795, 840, 902, 1005},
    {365, 707, 735, 767, 802, 845, 905, 1008},
}};
// clang-format on

std::atomic<double> gSunsetTime{0};
std::atomic<double> gSunriseTime{0};

// The tables' figures are hundredths of an hour. The order of the operations is fixed on purpose
// because the results hang on double rounding (1870 / 100 lies just below 18.7, so 18:41).
bool TableTime(const SunTable& table, int r, int r2, int k, int k2, double d, double longitude,
               double latitude, double timeZone, TDateTime& out) {
    const double e = table[r - 1][1 + k];
    const double f = table[r2 - 1][1 + k];
    const double g = table[r - 1][1 + k2];
    const double h = table[r2 - 1][1 + k2];
    const double dayR = table[r - 1][0];
    const double dayR2 = table[r2 - 1][0];

    // The equality tests also cover r = r2 and k = k2, so nothing divides by zero.
    const double x = e == f ? e : e + (f - e) * (d - dayR) / (dayR2 - dayR);
    const double y = g == h ? g : g + (h - g) * (d - dayR) / (dayR2 - dayR);
    // Only the latitude step is cut to whole hundredths; x keeps its fraction.
    const double z = x == y ? x : x + std::trunc((latitude - 10.0 * k) * (y - x) / (10.0 * k2 - 10.0 * k));

    const double hours = z / 100 - (longitude - 100) / 15 - (8 - timeZone);
    const double hour = std::trunc(hours);
    const double minute = std::trunc((hours - std::trunc(hours)) * 60);
    // Written so that NaN fails as well; also keeps huge values away from the integer conversion.
    if (!(hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59))
        return false;
    out = EncodeTime(static_cast<int>(hour), static_cast<int>(minute));
    return true;
}

} // namespace

bool CalcSunTimes(TDateTime& sunset, TDateTime& sunrise, double longitude, double latitude, TDateTime date,
                  double timeZone) {
    sunset = 0;
    sunrise = 0;
    if (!(longitude >= -180 && longitude <= 180 && latitude >= 0 && latitude <= 60))
        return false;
    // A date that cannot be decoded has no day of the year.
    if (!std::isfinite(date) || std::fabs(date) > 2958465.0 || DateOf(date) < EncodeDate(1, 1, 1))
        return false;

    const DateTimeParts parts = DecodeDateTime(date);
    const double d = EncodeDate(parts.year, parts.month, parts.day) - EncodeDate(parts.year, 1, 1);

    int r = kRows;
    while (r > 1 && kSunsetTable[r - 1][0] > d)
        --r;
    const int r2 = kSunsetTable[r - 1][0] == d ? r : r + 1;
    if (r < 1 || r > kRows || r2 < 1 || r2 > kRows)
        return false;

    const int k = static_cast<int>(std::trunc(latitude)) / 10;
    const int k2 = 10.0 * k == latitude ? k : k + 1;
    if (k >= kBands || k2 >= kBands)
        return false;

    if (!TableTime(kSunsetTable, r, r2, k, k2, d, longitude, latitude, timeZone, sunset))
        return false;
    return TableTime(kSunriseTable, r, r2, k, k2, d, longitude, latitude, timeZone, sunrise);
}

namespace {

// Guards the remembered day together with the two times, so that a reader of RememberedSunDay never sees
// the day of one computation with the times of another.
std::mutex gSunDayMutex;
SunDay gSunDay; // guarded by gSunDayMutex

// With gSunDayMutex held.
bool ComputeAndRemember(TDateTime date, double longitude, double latitude, double timeZone) {
    TDateTime sunset = 0;
    TDateTime sunrise = 0;
    const bool ok = CalcSunTimes(sunset, sunrise, longitude, latitude, date, timeZone);
    SetSunsetTime(sunset);
    SetSunriseTime(sunrise);
    gSunDay = SunDay{true, date, longitude, latitude, timeZone};
    return ok;
}

} // namespace

TDateTime SunWorkingDate(TDateTime moment) {
    TDateTime date = DateOf(moment);
    if (moment - date < 0.5)
        date -= 1;
    return date;
}

bool RecomputeSunTimes(TDateTime date, double longitude, double latitude, double timeZone) {
    std::lock_guard<std::mutex> lock(gSunDayMutex);
    return ComputeAndRemember(date, longitude, latitude, timeZone);
}

bool EnsureSunTimesForToday(double longitude, double latitude, double timeZone) {
    const TDateTime today = SunWorkingDate(Now());
    std::lock_guard<std::mutex> lock(gSunDayMutex);
    if (gSunDay.Known && gSunDay.Date == today)
        return false;
    if (gSunDay.Known)
        ComputeAndRemember(today, gSunDay.Longitude, gSunDay.Latitude, gSunDay.TimeZone);
    else
        ComputeAndRemember(today, longitude, latitude, timeZone);
    return true;
}

SunDay RememberedSunDay() {
    std::lock_guard<std::mutex> lock(gSunDayMutex);
    return gSunDay;
}

void ForgetSunTimes() {
    std::lock_guard<std::mutex> lock(gSunDayMutex);
    gSunDay = SunDay{};
    SetSunsetTime(0);
    SetSunriseTime(0);
}

TDateTime SunsetTime() {
    return gSunsetTime.load();
}
TDateTime SunriseTime() {
    return gSunriseTime.load();
}
void SetSunsetTime(TDateTime value) {
    gSunsetTime.store(value);
}
void SetSunriseTime(TDateTime value) {
    gSunriseTime.store(value);
}

} // namespace brellis
