// What the location and region dialogs decide: the time-zone list, the checks of the location dialog in
// their order, the rule that asks about a zone far from the longitude, the region table as a two-level
// tree, the location line of the main window, and today's sun times after the location changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brellis {

struct AppState;

inline constexpr double kLongitudeMin = -180;
inline constexpr double kLongitudeMax = 180;
inline constexpr double kLatitudeMin = 0;
inline constexpr double kLatitudeMax = 60;
inline constexpr int kSunCorrectionMax = 127;

inline constexpr const char* kChooseTimeZone = "请选择你所在的时区.";
inline constexpr const char* kFarZoneQuestion = "您选择的时区与您所在的位置距离较远, 您确认吗?";
inline constexpr const char* kRegionDataError = "数据错误.";
inline constexpr const char* kChooseChildNode = "请选择一个子节点.";
inline constexpr const char* kRegionNotFound = "未找到该地区的经纬度信息.";

struct TimeZoneEntry {
    int Tenths = 0;   // hours from UTC in tenths: -120, -115, ..., 140
    std::string Text; // "GMT+08:00"
};
// The 53 offsets from -12:00 to +14:00 in steps of 30 minutes.
const std::vector<TimeZoneEntry>& TimeZoneEntries();
// The entry text for a zone in hours: "GMT", the sign, the absolute offset as "hh:nn".
std::string TimeZoneText(double hours);
// The index of the entry whose text the zone gives; -1 when none does (5.75 for one).
int TimeZoneIndexOf(double hours);

// "经度(-180 -- 180):" and "纬度(0 -- 60):".
std::string LongitudeLabel();
std::string LatitudeLabel();

// The checks of "确  认", each raising its message: longitude, latitude, and a sun correction (sunset
// when `sunset`, else sunrise).
double CheckLongitude(const std::string& text);
double CheckLatitude(const std::string& text);
std::int32_t CheckSunCorrection(const std::string& text, bool sunset);

// Whether the chosen zone lies more than four hours from the one the longitude suggests: the longitude
// rounded to whole degrees (halves to even), divided by 15 toward zero, plus one.
bool NeedsDistanceQuestion(double longitude, int zoneTenths);

// The region table as a tree: consecutive lines of one group under one node; a group that comes back
// after another starts a node of its own.
struct RegionPlace {
    std::int32_t Number = 0;
    std::string Text; // "name 120.15 30.28"
};
struct RegionGroup {
    std::string Name;
    std::vector<RegionPlace> Places;
};
// Lines as the store lists them ("key=value"); raises "数据错误." when a number does not read.
std::vector<RegionGroup> BuildRegionTree(const std::vector<std::string>& lines);

// lblLongLat: "%6.2f" longitude + "E, " + "%6.2f" latitude + "N".
std::string LongLatText(double longitude, double latitude);

// Today's sunset and sunrise at the stored place and time zone, remembered as computed today.
void RecomputeSunTimesForLocation(AppState& state);

} // namespace brellis
