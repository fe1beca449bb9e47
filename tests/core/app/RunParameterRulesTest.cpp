// The run-parameter page's decisions: weekend byte, correction, threshold and light-control checks,
// holiday entries and the list written, the read-all order, and the write-all checks in their order.
#include <gtest/gtest.h>

#include "app/RunParameterRules.h"
#include "protocol/ItemCatalogue.h"
#include "support/MessageOf.h"
#include "util/AccessCode.h"
#include "util/DateTime.h"
#include "util/Error.h"

using namespace brellis;
using brellis::test::MessageOf;

// Each ticked day, Monday first, sets one of bits 1 to 7, and bit 0 stays clear. Saturday and
// Sunday give 0x40 + 0x80 = 0xC0. Monday alone gives 0x02. All seven days give 0xFE, and no ticked
// day gives 0.
TEST(RunParameterRules, WeekendByteSetsBitsOneToSevenMondayFirst) {
    EXPECT_EQ(WeekendByte({}), 0);
    EXPECT_EQ(WeekendByte({false, false, false, false, false, true, true}), 0xC0);
    EXPECT_EQ(WeekendByte({true, false, false, false, false, false, false}), 0x02);
    EXPECT_EQ(WeekendByte({true, true, true, true, true, true, true}), 0xFE);
}

// Only whole numbers from -127 to 127 pass, and spaces around them are allowed. The two huge texts
// are 2^64 + 5 and -(2^64 - 1). If they wrapped in 64 bits they would read as 5 and 1, which are
// in range, so the check must see that the text itself overflows.
TEST(RunParameterRules, CorrectionsAcceptOnlyWholeMinutesWithin127) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {{"127", true},
                 {"-127", true},
                 {"0", true},
                 {" 5 ", true},
                 {"128", false},
                 {"-128", false},
                 {"", false},
                 {"1.5", false},
                 {"abc", false},
                 // A value that wraps past 64 bits to a small one is still out of range.
                 {"18446744073709551621", false},
                 {"-18446744073709551615", false}};
    for (const auto& c : cases) {
        // An accepted text yields an empty message, so this one loop checks both the accepted and
        // the refused cases.
        const std::string m = MessageOf([&] { CheckCorrection(c.text); });
        EXPECT_EQ(m, c.ok ? "" : kCorrectionError) << c.text;
    }
    // Besides checking, the call returns the parsed number of minutes.
    EXPECT_EQ(CheckCorrection("-127"), -127);
}

// The two values are packed into one number, with the on value in the high 16 bits and the off
// value in the low 16 bits. For example, 30 and 50 give 30 * 65536 + 50 = 1966130.
TEST(RunParameterRules, ThresholdsAreTenTo250AndNameTheFailingOne) {
    EXPECT_EQ(CheckThresholds("30", "50"), 30u * 65536u + 50u);
    EXPECT_EQ(CheckThresholds("10", "250"), 10u * 65536u + 250u);
    EXPECT_EQ(MessageOf([] { CheckThresholds("9", "50"); }), "开灯光控值应在10至250之间.");
    // A text that is not a number gets the same range message as a number outside 10 to 250.
    EXPECT_EQ(MessageOf([] { CheckThresholds("x", "50"); }), "开灯光控值应在10至250之间.");
    EXPECT_EQ(MessageOf([] { CheckThresholds("30", "251"); }),
              "关灯光控值应在10至250之间且大于开灯值30以上.");
    // The on value is checked first.
    EXPECT_EQ(MessageOf([] { CheckThresholds("251", "251"); }), "开灯光控值应在10至250之间.");
}

// When light control is off, the byte is 0 and the minutes text is not even read ("abc" passes).
// When it is on, the byte is 0x80 plus the minutes, which must be 10 to 59, so 10 gives 0x8A. Full
// control adds 0x40, so 10 gives 0xCA.
TEST(RunParameterRules, LightControlByteCarriesMinutesAndTheFullControlBit) {
    const struct {
        bool use, full;
        const char* minutes;
        int byte; // -1: refused with the minutes message
    } cases[] = {{false, true, "abc", 0x00}, {true, false, "10", 0x8A}, {true, false, "59", 0xBB},
                 {true, true, "10", 0xCA},   {true, true, "59", 0xFB},  {true, false, "9", -1},
                 {true, true, "60", -1},     {true, false, "", -1},     {true, false, "1x", -1}};
    for (const auto& c : cases) {
        if (c.byte < 0) {
            EXPECT_EQ(MessageOf([&] { LightControlByte(c.use, c.full, c.minutes); }), kLightMinutesError)
                << c.minutes;
        } else {
            EXPECT_EQ(LightControlByte(c.use, c.full, c.minutes), c.byte) << c.minutes;
        }
    }
}

// The entry is trimmed and checked against the calendar of the given year. So 02-29 passes for
// 2024 but is refused for 2023.
TEST(RunParameterRules, HolidayEntryFollowsTheCalendarOfTheYear) {
    EXPECT_EQ(HolidayLine(" 10-01 ", 2023), "10-01");
    EXPECT_EQ(HolidayLine("02-29", 2024), "02-29");
    EXPECT_EQ(MessageOf([] { HolidayLine("02-29", 2023); }), kHolidayDateError);
    EXPECT_EQ(MessageOf([] { HolidayLine("13-01", 2024); }), kHolidayDateError);
    EXPECT_EQ(MessageOf([] { HolidayLine("", 2024); }), kHolidayDateError);
}

// The list is written in the order it was given, not sorted. It holds at most 32 distinct dates.
TEST(RunParameterRules, HolidayListKeepsOrderTakesFebruary29AndRefusesMoreThan32) {
    const THolidaysList list = HolidaysToWrite({"10-01", "02-29", "01-01"});
    ASSERT_EQ(list.Count(), 3);
    std::vector<std::string> lines;
    list.ToStrings(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"10-01", "02-29", "01-01"}));
    EXPECT_EQ(HolidaysToWrite({}).Count(), 0);

    std::vector<std::string> many;
    // This builds 01-01 to 01-31, and the next line adds 02-01, for 32 distinct dates.
    for (int d = 1; d <= 31; ++d)
        many.push_back((d < 10 ? "01-0" : "01-") + std::to_string(d));
    many.push_back("02-01");
    EXPECT_EQ(HolidaysToWrite(many).Count(), 32);
    // Repeats take no slot of their own: 40 lines of 32 dates go through.
    std::vector<std::string> repeated = many;
    // The first eight dates are repeated, giving 40 lines that still hold only 32 distinct dates.
    repeated.insert(repeated.end(), many.begin(), many.begin() + 8);
    EXPECT_EQ(HolidaysToWrite(repeated).Count(), 32);
    // A 33rd distinct date is refused.
    many.push_back("02-02");
    EXPECT_EQ(MessageOf([&] { HolidaysToWrite(many); }), kTooManyHolidays);
    EXPECT_EQ(MessageOf([] { HolidaysToWrite({"1x-01"}); }), kHolidayDateError);
}

TEST(RunParameterRules, ReadAllGoesThroughTheNineItemsInOrder) {
    EXPECT_EQ(ReadAllItems(), (std::vector<int>{65, 66, 56, 57, 82, 97, 168, 169, 173}));
}

// The inputs below are all valid, so every value is returned. The checks then run in a fixed
// order: corrections first, then thresholds, then light minutes. The bad copy breaks all three,
// and each fix in turn brings up the next message.
TEST(RunParameterRules, WriteAllChecksCorrectionsThenThresholdsThenLightMinutes) {
    WriteAllInputs in;
    in.PerformMode = 2;
    in.WeekendDays = 0xC0;
    in.OnCorrection = "-5";
    in.OffCorrection = "7";
    in.UseLight = true;
    in.FullLight = true;
    in.LightMinutes = "30";
    in.OnLux = "30";
    in.OffLux = "80";
    const WriteAllValues v = CheckWriteAll(in);
    EXPECT_EQ(v.PerformMode, 2);
    EXPECT_EQ(v.WeekendDays, 0xC0);
    EXPECT_EQ(v.OnCorrection, -5);
    EXPECT_EQ(v.OffCorrection, 7);
    // As the single light-control button builds it, not a bare 0x80.
    EXPECT_EQ(v.LightControl, 0x80 + 0x40 + 30);
    EXPECT_EQ(v.Thresholds, 30u * 65536u + 80u);

    WriteAllInputs bad = in;
    bad.OffCorrection = "128";
    bad.OnLux = "5";
    bad.LightMinutes = "5";
    EXPECT_EQ(MessageOf([&] { CheckWriteAll(bad); }), kCorrectionError);
    bad.OffCorrection = "0";
    EXPECT_EQ(MessageOf([&] { CheckWriteAll(bad); }), OnThresholdError());
    bad.OnLux = "30";
    EXPECT_EQ(MessageOf([&] { CheckWriteAll(bad); }), kLightMinutesError);
    // With light control off, the invalid minutes "5" no longer matter and the byte is 0.
    bad.UseLight = false;
    EXPECT_EQ(CheckWriteAll(bad).LightControl, 0);
}

// The default hash gives the plain prompt. Each of the three other stored values gets a second
// line saying that the stored code is not valid.
TEST(RunParameterRules, AccessCodePromptSaysWhenTheStoredCodeIsNotValid) {
    EXPECT_EQ(AccessCodePrompt(kDefaultAccessCodeHash), kAccessCodePrompt);
    for (const char* stored : {"PQTZ", "", "pbkdf2-sha256$100000$00$00"})
        EXPECT_EQ(AccessCodePrompt(stored), std::string(kAccessCodePrompt) + "\n" + kInvalidStoredAccessCode)
            << stored;
}
