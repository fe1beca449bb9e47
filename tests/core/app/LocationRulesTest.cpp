// The location and region dialogs' decisions: the zone list, the checks, the distance rule and the
// region tree.
#include <gtest/gtest.h>

#include "app/LocationRules.h"
#include "support/MessageOf.h"
#include "util/Error.h"

using namespace brellis;
using brellis::test::MessageOf;

// From -12:00 to +14:00 in half-hour steps gives 26 × 2 + 1 = 53 entries. Offsets are kept in
// tenths of an hour, so -11:30 is -115.
TEST(LocationRules, ZoneListRunsFromMinusTwelveToPlusFourteenInHalfHours) {
    const auto& zones = TimeZoneEntries();
    ASSERT_EQ(zones.size(), 53u);
    EXPECT_EQ(zones.front().Tenths, -120);
    EXPECT_EQ(zones.front().Text, "GMT-12:00");
    EXPECT_EQ(zones[1].Tenths, -115);
    EXPECT_EQ(zones[1].Text, "GMT-11:30");
    EXPECT_EQ(zones.back().Tenths, 140);
    EXPECT_EQ(zones.back().Text, "GMT+14:00");
    EXPECT_EQ(zones[static_cast<std::size_t>(TimeZoneIndexOf(8))].Text, "GMT+08:00");
    EXPECT_EQ(zones[static_cast<std::size_t>(TimeZoneIndexOf(-3.5))].Tenths, -35);
    EXPECT_EQ(zones[static_cast<std::size_t>(TimeZoneIndexOf(0))].Text, "GMT+00:00");
    // TimeZoneText formats any offset, 5.75 giving +05:45. TimeZoneIndexOf returns -1 for a
    // quarter-hour offset or one past +14.
    EXPECT_EQ(TimeZoneText(5.75), "GMT+05:45");
    EXPECT_EQ(TimeZoneIndexOf(5.75), -1);
    EXPECT_EQ(TimeZoneIndexOf(14.5), -1);
}

TEST(LocationRules, ChecksNameTheirLimits) {
    EXPECT_EQ(LongitudeLabel(), "经度(-180 -- 180):");
    EXPECT_EQ(LatitudeLabel(), "纬度(0 -- 60):");
    // Out-of-range, empty and non-numeric text all get the same message, which names the allowed
    // range.
    EXPECT_EQ(CheckLongitude("-180"), -180);
    EXPECT_EQ(CheckLongitude("120.5"), 120.5);
    for (const char* bad : {"180.01", "-181", "", "东经"})
        EXPECT_EQ(MessageOf([&] { CheckLongitude(bad); }), "经度数值应在-180至180之间.") << bad;
    EXPECT_EQ(CheckLatitude("60"), 60);
    for (const char* bad : {"60.01", "-0.5", "x"})
        EXPECT_EQ(MessageOf([&] { CheckLatitude(bad); }), "纬度数值应当在0至60之间.") << bad;
    // The bool picks which message is used (true for sunset, false for sunrise). Any non-integer,
    // such as 1.5, is refused.
    EXPECT_EQ(CheckSunCorrection("127", true), 127);
    EXPECT_EQ(CheckSunCorrection("-127", false), -127);
    EXPECT_EQ(MessageOf([] { CheckSunCorrection("128", true); }), "日落时刻的校正值应当在-127至127之间.");
    EXPECT_EQ(MessageOf([] { CheckSunCorrection("1.5", false); }), "日出时刻的校正值应当在-127至127之间.");
}

// The longitude is rounded half to even, divided by 15 toward zero, and 1 is added. For example,
// 120.5 → 120 → 8 → 9, against zone 8. Here a gap of 5 hours or more asks the question, and 4 or
// less does not.
TEST(LocationRules, DistanceRuleRoundsHalvesToEvenThenDividesTowardZero) {
    const struct {
        double longitude;
        int zoneTenths;
        bool asks;
    } cases[] = {
        {120.5, 80, false}, // estimate 120 div 15 + 1 = 9
        {12, 80, true},     // estimate 1, 7 hours away
        {7.5, 60, true},    // 7.5 rounds to 8: estimate 1, 5 hours away
        {7.5, 50, false},   // 4 hours away is still near
        {8.5, 50, false},   // 8.5 rounds to 8 as well
        {-75, -50, false},  // estimate -5 + 1 = -4
        {-75, 10, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NeedsDistanceQuestion(c.longitude, c.zoneTenths), c.asks)
            << c.longitude << " " << c.zoneTenths;
}

TEST(LocationRules, RegionTreeGroupsConsecutiveLinesAndRepeatsAGroupThatComesBack) {
    const std::vector<RegionGroup> tree = BuildRegionTree({
        "1=1,浙江,杭州,120.15,30.28",
        "2=2,浙江,宁波,121.55,29.875",
        "3=3,江苏,南京,118.78,32.04",
        "4=4,浙江,温州,120.7,28",
        "5=5,,,,",
    });
    // Groups follow the order of the lines, so the third Zhejiang line starts a new, fourth group
    // instead of joining the first.
    ASSERT_EQ(tree.size(), 4u);
    EXPECT_EQ(tree[0].Name, "浙江");
    ASSERT_EQ(tree[0].Places.size(), 2u);
    EXPECT_EQ(tree[0].Places[0].Number, 1);
    // Each place's text is its name followed by longitude and latitude, both with two decimals.
    EXPECT_EQ(tree[0].Places[0].Text, "杭州 120.15 30.28");
    EXPECT_EQ(tree[1].Name, "江苏");
    EXPECT_EQ(tree[2].Name, "浙江");
    EXPECT_EQ(tree[2].Places[0].Text, "温州 120.70 28.00");
    // A line without group and place has no coordinates to read.
    EXPECT_EQ(tree[3].Name, "");
    EXPECT_EQ(tree[3].Places[0].Text, " 0.00 0.00");

    // A line number or longitude that is not a number refuses the whole list with
    // kRegionDataError.
    EXPECT_EQ(MessageOf([] { BuildRegionTree({"1=x,浙江,杭州,120,30"}); }), kRegionDataError);
    EXPECT_EQ(MessageOf([] { BuildRegionTree({"1=1,浙江,杭州,东经,30"}); }), kRegionDataError);
}

TEST(LocationRules, LocationLineIsPaddedToSixColumns) {
    // Each coordinate is right-aligned in six columns with two decimals, so -7.5 becomes " -7.50".
    EXPECT_EQ(LongLatText(103.39, 23.37), "103.39E,  23.37N");
    EXPECT_EQ(LongLatText(-7.5, 0), " -7.50E,   0.00N");
}
