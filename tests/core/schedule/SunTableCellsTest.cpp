// The sun tables cell by cell: at a table's own day and latitude, with longitude 100 and zone 8, nothing is
// interpolated or shifted, so every sunset and sunrise must come out as the cell itself (hundredths of an
// hour, cut to the minute). A digit typed wrong in either table shows here.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "schedule/SunTable.h"
#include "util/DateTime.h"

using namespace brellis;

namespace {

// Day of the year (1 January = 0), then latitudes 0, 10, ..., 60 degrees north.
using Row = std::array<int, 8>;

constexpr Row kSunset[32] = {
    {0, 1965, 1937, 1905, 1870, 1827, 1763, 1653},   {5, 1968, 1940, 1910, 1877, 1833, 1772, 1665},
    {10, 1972, 1945, 1917, 1883, 1840, 1782, 1680},  {15, 1975, 1950, 1922, 1890, 1850, 1793, 1697},
    {20, 1978, 1953, 1927, 1897, 1858, 1805, 1717},  {52, 1985, 1972, 1957, 1942, 1922, 1895, 1855},
    {81, 1973, 1973, 1973, 1973, 1973, 1973, 1973},  {112, 1958, 1973, 1988, 2005, 2025, 2053, 2098},
    {143, 1955, 1980, 2007, 2038, 2077, 2132, 2225}, {148, 1957, 1982, 2010, 2043, 2083, 2142, 2242},
    {153, 1957, 1985, 2013, 2048, 2090, 2150, 2258}, {158, 1958, 1987, 2017, 2052, 2095, 2158, 2272},
    {163, 1960, 1988, 2020, 2055, 2100, 2165, 2283}, {168, 1962, 1990, 2022, 2058, 2103, 2170, 2290},
    {173, 1963, 1993, 2023, 2060, 2107, 2173, 2295}, {178, 1965, 1993, 2025, 2062, 2108, 2173, 2295},
    {184, 1967, 1995, 2027, 2062, 2107, 2172, 2290}, {189, 1968, 1997, 2027, 2062, 2105, 2168, 2282},
    {194, 1970, 1997, 2027, 2060, 2102, 2163, 2272}, {199, 1970, 1997, 2025, 2057, 2098, 2157, 2258},
    {204, 1970, 1995, 2023, 2053, 2092, 2147, 2242}, {234, 1967, 1980, 1997, 2015, 2037, 2067, 2115},
    {265, 1948, 1950, 1952, 1953, 1955, 1957, 1960}, {295, 1935, 1922, 1908, 1893, 1875, 1850, 1810},
    {326, 1937, 1913, 1887, 1857, 1820, 1768, 1682}, {331, 1940, 1913, 1887, 1855, 1815, 1760, 1668},
    {336, 1942, 1915, 1887, 1853, 1813, 1755, 1655}, {341, 1945, 1918, 1888, 1853, 1812, 1750, 1647},
    {346, 1948, 1920, 1890, 1855, 1812, 1748, 1640}, {351, 1953, 1923, 1893, 1857, 1813, 1750, 1637},
    {356, 1957, 1928, 1897, 1860, 1815, 1752, 1638}, {365, 1965, 1935, 1905, 1870, 1825, 1762, 1650},
};

constexpr Row kSunrise[32] = {
    {0, 708, 737, 767, 802, 845, 905, 1008},   {5, 712, 740, 770, 803, 847, 905, 1005},
    {10, 715, 742, 772, 805, 845, 903, 998},   {15, 718, 745, 772, 803, 843, 898, 988},
    {20, 722, 747, 773, 803, 840, 892, 975},   {52, 727, 740, 753, 770, 788, 815, 857},
    {81, 717, 717, 715, 715, 715, 715, 715},   {112, 702, 687, 672, 655, 633, 605, 558},
    {143, 698, 673, 645, 615, 575, 517, 415},  {148, 698, 672, 643, 610, 568, 507, 395},
    {153, 700, 672, 643, 608, 563, 500, 378},  {158, 702, 673, 642, 607, 560, 493, 365},
    {163, 703, 673, 642, 605, 558, 490, 355},  {168, 705, 675, 643, 605, 558, 488, 348},
    {173, 705, 677, 645, 607, 558, 488, 348},  {178, 707, 678, 647, 608, 562, 490, 352},
    {184, 710, 680, 648, 612, 565, 495, 362},  {189, 710, 682, 652, 615, 570, 502, 373},
    {194, 712, 685, 655, 620, 575, 510, 390},  {199, 713, 687, 657, 623, 582, 520, 408},
    {204, 713, 688, 660, 628, 588, 532, 427},  {234, 708, 693, 678, 660, 637, 605, 555},
    {265, 692, 690, 690, 688, 687, 683, 680},  {295, 677, 690, 703, 718, 737, 762, 800},
    {326, 680, 703, 730, 758, 795, 845, 927},  {331, 682, 708, 735, 767, 805, 858, 945},
    {336, 685, 712, 740, 773, 813, 870, 962},  {341, 688, 717, 745, 780, 822, 880, 977},
    {346, 692, 720, 750, 785, 828, 888, 990},  {351, 695, 725, 755, 790, 835, 895, 1000},
    {356, 700, 728, 760, 795, 840, 902, 1005}, {365, 707, 735, 767, 802, 845, 905, 1008},
};

// The time of day a cell stands for at longitude 100 in the given zone: whole hours and the minutes cut
// from the fraction, in the same double arithmetic as the lookup (19.65 h is 19:38, not 19:39).
TDateTime CellTime(int hundredths, double zone) {
    const double h = hundredths / 100.0 - (100.0 - 100) / 15 - (8 - zone);
    const double hour = std::trunc(h);
    return EncodeTime(static_cast<int>(hour), static_cast<int>(std::trunc((h - hour) * 60)), 0, 0);
}

TEST(SunTableCells, EveryRowAndBandComesBackAtItsOwnPoint) {
    // A hundredth of an hour is 0.6 minutes, so two neighbouring cell values can fall into one minute; a
    // second look half a minute later parts every such pair.
    const double zones[] = {8, 8 + 0.5 / 60};
    // 2012 is a leap year, so day 365 (31 December) exists.
    const TDateTime firstDay = EncodeDate(2012, 1, 1);
    for (int row = 0; row < 32; ++row) {
        ASSERT_EQ(kSunset[row][0], kSunrise[row][0]);
        for (int band = 0; band <= 6; ++band) {
            const double latitude = 10.0 * band;
            for (const double zone : zones) {
                TDateTime sunset = -1, sunrise = -1;
                ASSERT_TRUE(CalcSunTimes(sunset, sunrise, 100, latitude, firstDay + kSunset[row][0], zone))
                    << "row " << row + 1 << " band " << band;
                EXPECT_EQ(FormatHourMinute(sunset), FormatHourMinute(CellTime(kSunset[row][band + 1], zone)))
                    << "sunset, row " << row + 1 << ", latitude " << latitude << ", zone " << zone;
                EXPECT_EQ(FormatHourMinute(sunrise),
                          FormatHourMinute(CellTime(kSunrise[row][band + 1], zone)))
                    << "sunrise, row " << row + 1 << ", latitude " << latitude << ", zone " << zone;
            }
        }
    }
}

} // namespace
