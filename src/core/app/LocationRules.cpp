/*
 * Turns the location settings into the text and checks the settings page uses. It builds the
 * time-zone list and its labels, range-checks longitude, latitude and the sun corrections (raising
 * through Fail with the message to show), and decides whether a zone sits far from the one the
 * longitude suggests. It also parses region lines into groups of places and recomputes the sun
 * times for the stored location.
 */
#include "app/LocationRules.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/AppState.h"
#include "schedule/SunTable.h"
#include "util/Clock.h"
#include "util/Error.h"
#include "util/Strings.h"

namespace brellis {

namespace {

std::string Limit(double v) {
    return FormatShortest(v);
}

// Returns the n-th comma-separated field, counting from 1; the last field runs to the end of the
// text. For "a,b,c", n = 2 gives "b" and n = 4 gives an empty string.
std::string Field(const std::string& value, int n) {
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const std::size_t comma = value.find(',', start);
        if (comma == std::string::npos)
            return {};
        start = comma + 1;
    }
    const std::size_t end = value.find(',', start);
    return value.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

const std::vector<TimeZoneEntry>& TimeZoneEntries() {
    // Built once, on the first call: half-hour steps from -24 to 28, so 53 entries from GMT-12:00
    // to GMT+14:00. halfHours * 5 is the offset in tenths of an hour, e.g. -24 gives -120.
    static const std::vector<TimeZoneEntry> entries = [] {
        std::vector<TimeZoneEntry> list;
        for (int halfHours = -24; halfHours <= 28; ++halfHours)
            list.push_back({halfHours * 5, TimeZoneText(halfHours / 2.0)});
        return list;
    }();
    return entries;
}

std::string TimeZoneText(double hours) {
    // The magnitude is rounded to whole minutes and the sign is written separately, so -5.5 gives
    // "GMT-05:30" and 0 gives "GMT+00:00".
    const long minutes = std::lround(std::fabs(hours) * 60);
    char text[32];
    std::snprintf(text, sizeof text, "GMT%c%02ld:%02ld", hours >= 0 ? '+' : '-', minutes / 60, minutes % 60);
    return text;
}

// Matches by formatted text, so any hours value that rounds to a listed minute is found; -1 when
// it is not in the list, e.g. beyond +14 or not on a half hour.
int TimeZoneIndexOf(double hours) {
    const std::string text = TimeZoneText(hours);
    const auto& entries = TimeZoneEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].Text == text)
            return static_cast<int>(i);
    return -1;
}

std::string LongitudeLabel() {
    return "经度(" + Limit(kLongitudeMin) + " -- " + Limit(kLongitudeMax) + "):";
}

std::string LatitudeLabel() {
    return "纬度(" + Limit(kLatitudeMin) + " -- " + Limit(kLatitudeMax) + "):";
}

double CheckLongitude(const std::string& text) {
    double v = 0;
    // The negated range test also rejects NaN, which fails both comparisons.
    if (!TryParseDouble(text, v) || !(v >= kLongitudeMin && v <= kLongitudeMax))
        Fail("经度数值应在" + Limit(kLongitudeMin) + "至" + Limit(kLongitudeMax) + "之间.");
    return v;
}

double CheckLatitude(const std::string& text) {
    double v = 0;
    if (!TryParseDouble(text, v) || !(v >= kLatitudeMin && v <= kLatitudeMax))
        Fail("纬度数值应当在" + Limit(kLatitudeMin) + "至" + Limit(kLatitudeMax) + "之间.");
    return v;
}

std::int32_t CheckSunCorrection(const std::string& text, bool sunset) {
    long long v = 0;
    // Only whole numbers within plus or minus kSunCorrectionMax are accepted.
    if (!TryParseInt(text, v) || v < -kSunCorrectionMax || v > kSunCorrectionMax)
        Fail(std::string(sunset ? "日落时刻的校正值应当在" : "日出时刻的校正值应当在") + "-127" + "至" +
             "127" + "之间.");
    return static_cast<std::int32_t>(v);
}

bool NeedsDistanceQuestion(double longitude, int zoneTenths) {
    const double zone = zoneTenths / 10.0;
    // nearbyint rounds halves to even in the default rounding mode.
    const long rounded = std::lrint(std::nearbyint(longitude));
    const long estimate = rounded / 15 + 1; // integer division drops the fraction toward zero
    return std::fabs(zone - static_cast<double>(estimate)) > 4;
}

std::vector<RegionGroup> BuildRegionTree(const std::vector<std::string>& lines) {
    std::vector<RegionGroup> groups;
    for (const std::string& line : lines) {
        const std::size_t eq = line.find('=');
        const std::string value = eq == std::string::npos ? line : line.substr(eq + 1);
        long long number = 0;
        // The first field must be an integer that fits in 32 bits; otherwise the whole parse fails
        // with kRegionDataError.
        if (!TryParseInt(Field(value, 1), number) || number < INT32_MIN || number > INT32_MAX)
            Fail(kRegionDataError);
        const std::string group = Field(value, 2);
        const std::string place = Field(value, 3);
        double longitude = 0;
        double latitude = 0;
        // Coordinates are parsed only when both group and place are present; otherwise they stay 0
        // and the entry shows "0.00 0.00".
        if (!group.empty() && !place.empty()) {
            if (!TryParseDouble(Field(value, 4), longitude) || !TryParseDouble(Field(value, 5), latitude))
                Fail(kRegionDataError);
        }
        // A new group starts only when the name differs from the previous line's, so a group's
        // places must be consecutive; a name that comes back later starts a second group.
        if (groups.empty() || groups.back().Name != group)
            groups.push_back({group, {}});
        groups.back().Places.push_back(
            {static_cast<std::int32_t>(number),
             place + " " + FormatFixed(longitude, 2) + " " + FormatFixed(latitude, 2)});
    }
    return groups;
}

std::string LongLatText(double longitude, double latitude) {
    // Padded by hand: the printf family follows the process locale, which may write a decimal comma.
    auto padded = [](double v) {
        std::string t = FormatFixed(v, 2);
        // Pads on the left to six characters: 8.5 gives "  8.50", and 116.4 gives "116.40"
        // unchanged.
        return t.size() < 6 ? std::string(6 - t.size(), ' ') + t : t;
    };
    return padded(longitude) + "E, " + padded(latitude) + "N";
}

void RecomputeSunTimesForLocation(AppState& state) {
    // The one remembered day and zone that start-up and the sender share.
    RecomputeSunTimes(SunWorkingDate(Now()), state.Settings.Longitude, state.Settings.Latitude,
                      state.Settings.TimeZone);
}

} // namespace brellis
