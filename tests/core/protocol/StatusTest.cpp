// Holiday lists (defaults, adding, the item-67 bytes both ways), the loop status bytes and the parameter set
// that the reply decoder fills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/Holidays.h"
#include "protocol/RtuStatus.h"
#include "util/Bcd.h"
#include "util/Clock.h"
#include "util/Error.h"
#include "util/Hex.h"

namespace brellis {
namespace {

// Fixes the clock at noon on 31 July 2014 for every holidays test, so lists built here hold
// default dates in 2014.
class HolidaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_.Set(EncodeDate(2014, 7, 31) + EncodeTime(12, 0));
        SetClock(&clock_);
    }
    // Detaches clock_ before the fixture that owns it is destroyed, so no later test reads this
    // clock.
    void TearDown() override { SetClock(nullptr); }

    ManualClock clock_;
};

// Seeds the vector with an extra "left over" line, so the expectations also show that ToStrings
// replaces what the vector held rather than appending to it.
std::vector<std::string> Lines(const THolidaysList& list) {
    std::vector<std::string> lines{"left over"};
    list.ToStrings(lines);
    return lines;
}

// Date counts from 1: Date(1) is 1 January of the clock's year, and an index past the 13 entries,
// such as 14, gives 0.
TEST_F(HolidaysTest, ANewListHoldsTheThirteenDefaultsOfThisYear) {
    const THolidaysList list;
    EXPECT_EQ(list.Count(), 13);
    EXPECT_EQ(Lines(list),
              (std::vector<std::string>{"01-01", "03-08", "05-01", "05-02", "05-03", "06-01", "07-01",
                                        "08-01", "09-10", "10-01", "10-02", "10-03", "12-31"}));
    EXPECT_EQ(list.Date(1), EncodeDate(2014, 1, 1));
    EXPECT_EQ(list.Date(14), 0);
    // Each date is a month byte and a day byte in BCD, for example 12 31, and one 00 byte ends the
    // list: 13 × 2 + 1 = 27 bytes.
    EXPECT_EQ(BytesToHex(list.Encode()),
              "01 01 03 08 05 01 05 02 05 03 06 01 07 01 08 01 09 10 10 01 10 02 10 03 12 31 00");
}

TEST_F(HolidaysTest, AddKeepsEachMonthAndDayOnceAndStopsAtThirtyTwo) {
    THolidaysList list;
    // Clear removes the 13 defaults, so the indexes below start at 1.
    list.Clear();
    EXPECT_EQ(BytesToHex(list.Encode()), "00");
    EXPECT_EQ(list.Add(EncodeDate(2000, 12, 25)), 1);
    // Add compares only month and day, so 25 December 2014 matches the 2000 entry and returns its
    // index 1 without adding.
    EXPECT_EQ(list.Add(EncodeDate(2014, 12, 25)), 1);
    // IndexOf also ignores the year and the time of day: 25 December 1999 at noon still finds
    // entry 1.
    EXPECT_EQ(list.IndexOf(EncodeDate(1999, 12, 25) + 0.5), 1);
    EXPECT_EQ(list.IndexOf(EncodeDate(2014, 12, 26)), -1);
    EXPECT_EQ(list.Date(1), EncodeDate(2000, 12, 25)) << "the first date stays";

    // The 31 January days take entries 2 to 32, so each call returns day + 1.
    for (int day = 1; day <= 31; ++day)
        EXPECT_EQ(list.Add(EncodeDate(2014, 1, day)), day + 1);
    EXPECT_EQ(list.Count(), 32);
    // At 32 entries a new month and day is refused with -1, while a date already held (5 January,
    // entry 5 + 1 = 6) still reports its index.
    EXPECT_EQ(list.Add(EncodeDate(2014, 2, 1)), -1);
    EXPECT_EQ(list.Add(EncodeDate(2014, 1, 5)), 6);
    EXPECT_EQ(list.Count(), 32);
}

TEST_F(HolidaysTest, DecodeReadsMonthDayPairsUpToTheTerminator) {
    // Each case gives the decoded bytes, whether Decode succeeds, and the lines the list holds
    // afterwards. The list starts with the defaults, so an empty result after a failure or after
    // the bare "00" means Decode replaced them.
    struct Case {
        const char* hex;
        bool ok;
        std::vector<std::string> lines;
    } cases[] = {
        {"12 25 00", true, {"12-25"}},
        {"12 25 12 25 00", true, {"12-25"}},
        {"00", true, {}},
        {"02 29 00", true, {"02-29"}},
        {"12 25 01 00", false, {}}, // even length
        {"02 30 00", false, {}},
        {"00 10 00", false, {}},
        {"12 25 1A 01 00", false, {}}, // not BCD
    };
    for (const Case& c : cases) {
        THolidaysList list;
        EXPECT_EQ(list.Decode(HexToBytes(c.hex)), c.ok) << c.hex;
        EXPECT_EQ(Lines(list), c.lines) << c.hex;
    }
}

TEST_F(HolidaysTest, DecodeRaisesWithoutTheTerminatorAndDropsDatesBeyondThirtyTwo) {
    // Both the empty input and a pair without its 00 byte raise GeneralError instead of returning
    // false, and the list is left empty.
    for (const char* hex : {"12 25", ""}) {
        THolidaysList list;
        try {
            list.Decode(HexToBytes(hex));
            ADD_FAILURE() << "no terminator in '" << hex << "'";
        } catch (const GeneralError& e) {
            EXPECT_STREQ(e.what(), "发生了意外的情况, 建议您稍后再试一次.");
        }
        EXPECT_EQ(list.Count(), 0);
    }

    // 31 January dates, then 1 and 2 February and the terminator: 33 dates in all, one more than
    // the list keeps.
    Bytes many;
    for (int day = 1; day <= 31; ++day)
        many += HexToBytes("01") + static_cast<char>(IntToBcd(day));
    many += HexToBytes("02 01 02 02 00");
    THolidaysList list;
    // The surplus date is dropped, and Decode still reports success.
    EXPECT_TRUE(list.Decode(many));
    EXPECT_EQ(list.Count(), 32);
    // 1 February becomes entry 32; 2 February is not stored, so IndexOf returns -1.
    EXPECT_EQ(list.IndexOf(EncodeDate(2000, 2, 1)), 32);
    EXPECT_EQ(list.IndexOf(EncodeDate(2000, 2, 2)), -1);
}

TEST_F(HolidaysTest, AssignCopiesTheDates) {
    THolidaysList a;
    ASSERT_TRUE(a.Decode(HexToBytes("12 25 00")));
    THolidaysList b;
    b.Assign(a);
    EXPECT_EQ(Lines(b), std::vector<std::string>{"12-25"});
    // Assign also accepts a status object, but only a holidays list is copied; anything else
    // raises GeneralError.
    TRtu42Status status;
    EXPECT_THROW(b.Assign(status), GeneralError);
}

// ---- status and parameters --------------------------------------------------------------------------------

TEST(RtuStatus, StatusBytesAreTakenOnlyAtTheirExactLength) {
    TRtu42Status status;
    // The new status takes exactly four bytes: the first two form LoopInputs high byte first (80
    // 01 gives 0x8001), the third is the loop output byte and the fourth the light byte.
    EXPECT_TRUE(status.LoadBytes(HexToBytes("80 01 03 04")));
    EXPECT_EQ(status.LoopInputs(), 0x8001);
    EXPECT_EQ(status.LoopOutputByte(), 3);
    EXPECT_EQ(status.LightByte(), 4);
    // Bytes of the wrong length are refused and the earlier state stays, as StateBytes shows next.
    EXPECT_FALSE(status.LoadBytes(HexToBytes("01 02")));
    EXPECT_EQ(BytesToHex(status.StateBytes()), "80 01 03 04");

    TRtu4Status old;
    // The old status takes exactly two bytes, so the four-byte form is refused.
    EXPECT_FALSE(old.LoadBytes(HexToBytes("80 01 03 04")));
    EXPECT_TRUE(old.LoadBytes(HexToBytes("01 02")));
    EXPECT_EQ(BytesToHex(old.StateBytes()), "01 02");
}

TEST(RtuStatus, AssignCopiesBytesOnlyWithinAGeneration) {
    TRtu42Status a;
    ASSERT_TRUE(a.LoadBytes(HexToBytes("80 01 03 04")));
    a.SetUpdated(7);
    TRtu42Status b;
    b.Assign(a);
    EXPECT_EQ(BytesToHex(b.StateBytes()), "80 01 03 04");
    EXPECT_EQ(b.Updated(), 7);

    TRtu4Status old;
    ASSERT_TRUE(old.LoadBytes(HexToBytes("01 02")));
    // Across generations Assign copies only Updated (7); the old status keeps its own bytes 01 02.
    old.Assign(a);
    EXPECT_EQ(old.Updated(), 7);
    EXPECT_EQ(BytesToHex(old.StateBytes()), "01 02");

    // Clear zeroes Updated and all four state bytes but keeps their length.
    b.Clear();
    EXPECT_EQ(b.Updated(), 0);
    EXPECT_EQ(BytesToHex(b.StateBytes()), "00 00 00 00");
}

TEST(RtuParameters, StartEmptyButForTheDefaultHolidays) {
    // The clock is attached only while the parameters are built; Date(13) still gives 31 December
    // 2014 after it is detached.
    ManualClock clock(EncodeDate(2014, 7, 31));
    SetClock(&clock);
    TRtu4Parameters params;
    SetClock(nullptr);
    EXPECT_EQ(params.PerformMode(), 0);
    EXPECT_EQ(params.OnCorrection(), 0);
    EXPECT_EQ(params.RtuLongitude(), 0);
    EXPECT_EQ(params.VersionText(), "");
    EXPECT_EQ(params.LightThresholds(), 0u);
    EXPECT_EQ(params.Holidays().Count(), 13);
    EXPECT_EQ(params.Holidays().Date(13), EncodeDate(2014, 12, 31));

    // -128 reads back unchanged, so the correction keeps its sign.
    params.SetOnCorrection(-128);
    params.SetClockCorrection(-2);
    // Two values share one unsigned number, 30 in the upper 16 bits and 50 in the lower: 30 ×
    // 65536 + 50 = 1966130.
    params.SetLightThresholds(30 * 65536 + 50);
    EXPECT_EQ(params.OnCorrection(), -128);
    EXPECT_EQ(params.ClockCorrection(), -2);
    EXPECT_EQ(params.LightThresholds(), 30u * 65536 + 50);
}

} // namespace
} // namespace brellis
