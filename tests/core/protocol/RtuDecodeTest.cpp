// Reply decoding of both controller generations into the application's decoded data: the rules of every
// item, the tables and the clock, the Modbus differences, and BCD date-times.
#include <gtest/gtest.h>

#include <functional>

#include "core/protocol/RtuFakes.h"
#include "protocol/Framing.h"
#include "protocol/Holidays.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/RtuData.h"
#include "support/At.h"
#include "util/Clock.h"
#include "util/Error.h"
#include "util/Hex.h"

namespace brellis {
namespace {

using test::At;
using test::FakeStation;
using test::RecordingStore;

// A native data reply: the read frame with the payload in it.
Bytes NativeReply(int item, const std::string& payload) {
    // Wraps the hex payload in a native read frame addressed to station 1, the same address both
    // controllers in the fixture are built with, so the replies match the station that would have
    // sent them.
    return FramingOf(FramingKind::Native).BuildReadFrame(1, item, HexToBytes(payload));
}

// A Modbus-style data reply: address, function 3, byte count, payload, check.
Bytes ModbusReply(const std::string& payloadHex, std::uint8_t function = 3) {
    const Bytes payload = HexToBytes(payloadHex);
    // The byte count is the payload size cut to one byte, so it is only right for payloads of up
    // to 255 bytes. The address is fixed at 1, and the function defaults to 3, a read.
    Bytes reply{'\x01', static_cast<char>(function), static_cast<char>(payload.size())};
    reply += payload;
    // The check is appended last because it covers the address, function, count and payload bytes
    // before it.
    FramingOf(FramingKind::Modbus).AppendCheck(reply);
    return reply;
}

class RtuDecode : public ::testing::Test {
protected:
    // Installing the manual clock makes every Updated() stamp and every "current year or century"
    // rule read this fixture's fixed time. TearDown clears it so that no later test reads a clock
    // that has been destroyed.
    void SetUp() override { SetClock(&clock); }
    void TearDown() override { SetClock(nullptr); }

    // Feeds a native read reply for the item through the older controller. The decoded values land
    // in the shared data, so calls in one test build on each other.
    bool Decode4(int item, const std::string& payload) {
        return rtu4.DecodeReply(item, NativeReply(item, payload), data);
    }
    bool Decode42(int item, const std::string& payload) {
        return rtu42.DecodeReply(item, NativeReply(item, payload), data);
    }

    ManualClock clock{At(2014, 7, 31, 20, 0, 0)};
    RecordingStore store;
    FakeStation station;
    // Both controllers share one fake station and address 1, and each writes into its own part of
    // RtuData: the Rtu4* members or the Rtu42* members.
    TRtu4 rtu4{1, &station, ""};
    TRtu42 rtu42{1, &station, ""};
    RtuData data;
};

// Seven bytes carry a four-digit year. Six bytes carry a two-digit year taken in the clock's
// century, so 99 gives 2099. Four bytes carry month, day, hour and minute in the clock's year. Any
// bad field, bad length or non-BCD digit gives 0.
TEST_F(RtuDecode, BcdDateTimesOfSevenSixAndFourBytes) {
    const struct {
        const char* bytes;
        TDateTime expected;
    } cases[] = {
        {"20 14 07 31 12 34 56", At(2014, 7, 31, 12, 34, 56)},
        {"14 07 31 12 34 56", At(2014, 7, 31, 12, 34, 56)}, // the current century
        {"99 12 31 23 59 59", At(2099, 12, 31, 23, 59, 59)},
        {"02 28 06 05", At(2014, 2, 28, 6, 5)}, // the current year
        {"20 12 02 29 00 00 00", At(2012, 2, 29)},
        {"20 14 02 29 00 00 00", 0}, // no such day
        {"20 14 13 01 00 00 00", 0},
        {"20 14 07 31 24 00 00", 0},
        {"20 14 07 3A 12 34 56", 0}, // not BCD
        {"00 00 01 01 00 00 00", 0}, // no year 0
        {"14 07 31 12 34", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRtu4::DecodeBcdDateTime(HexToBytes(c.bytes)), c.expected) << c.bytes;
}

TEST_F(RtuDecode, AcknowledgementsAreAcceptedWhateverTheyCarryAndOtherKindsRejected) {
    const Bytes ack =
        FramingOf(FramingKind::Native).BuildWriteFrame(1, kItemLongitude, HexToBytes("FF FF FF"));
    EXPECT_TRUE(rtu4.DecodeReply(0, ack, data));
    EXPECT_TRUE(rtu42.DecodeReply(0, ack, data));
    EXPECT_EQ(data.Rtu42Params.RtuLongitude(), 0);

    Bytes broken = ack;
    // Zeroing one byte spoils the frame, so the reply is refused even when the item is given.
    broken[5] = 0;
    EXPECT_FALSE(rtu42.DecodeReply(kItemLongitude, broken, data));
    // A valid frame of another kind is neither data nor acknowledgement.
    Bytes other = HexToBytes("FA 01 51 04 A8 00");
    FramingOf(FramingKind::Native).AppendCheck(other);
    // The frame names the longitude item, so the rejections below come from its kind byte, not
    // from an unknown item.
    ASSERT_EQ(TRtu4::ItemOfFrame(other), kItemLongitude);
    EXPECT_FALSE(rtu4.DecodeReply(0, other, data));
    EXPECT_FALSE(rtu42.DecodeReply(0, other, data));

    // A TRtu42 also takes the Modbus function codes as the kind of a native frame.
    Bytes function16 = HexToBytes("FA 01 10 04 A8 00");
    Bytes function3 = HexToBytes("FA 01 03 05 A8 28 1F");
    FramingOf(FramingKind::Native).AppendCheck(function16);
    FramingOf(FramingKind::Native).AppendCheck(function3);
    EXPECT_FALSE(rtu4.DecodeReply(0, function16, data));
    EXPECT_TRUE(rtu42.DecodeReply(0, function16, data));
    EXPECT_FALSE(rtu4.DecodeReply(0, function3, data));
    EXPECT_TRUE(rtu42.DecodeReply(0, function3, data));
    // With item 0, the older controller refuses both frames, while the newer one reads the item
    // from the frame. The function-3 frame's payload 28 1F is stored as longitude 102.71, just as
    // item 168 stores it in the parameter table.
    EXPECT_DOUBLE_EQ(data.Rtu42Params.RtuLongitude(), 102.71);
}

// A parameter item decoded by both generations: whether each accepts the payload and, when it does, the
// value it stores in its own parameter set.
struct ParamCase {
    int item;
    const char* payload;
    // Whether the older and the newer controller accept this payload for this item; the two often
    // differ in the lengths they allow.
    bool rtu4;
    bool rtu42;
    double value;
    // Both Rtu4Params and Rtu42Params are TRtu4Parameters, so one accessor reads the same field
    // from either generation's set.
    std::function<double(const TRtu4Parameters&)> field;
};

TEST_F(RtuDecode, ParameterItemsOfBothGenerations) {
    const auto mode = [](const TRtu4Parameters& p) { return p.PerformMode(); };
    const auto address = [](const TRtu4Parameters& p) { return p.ReportedAddress(); };
    const auto longitude = [](const TRtu4Parameters& p) { return p.RtuLongitude(); };
    const auto latitude = [](const TRtu4Parameters& p) { return p.RtuLatitude(); };
    const auto zone = [](const TRtu4Parameters& p) { return p.RtuTimeZone(); };
    const auto onAngle = [](const TRtu4Parameters& p) { return p.OnAngle(); };
    const auto offAngle = [](const TRtu4Parameters& p) { return p.OffAngle(); };
    const auto outputs = [](const TRtu4Parameters& p) { return p.LoopOutputs(); };
    const auto alwaysOff = [](const TRtu4Parameters& p) { return p.AlwaysOffLoops(); };
    const auto tempOn = [](const TRtu4Parameters& p) { return p.TempOnLoops(); };
    // The expected values fit signed big-endian whole numbers with a fixed scale. Longitude 28 1F
    // is 10271, read as 102.71. Time zone FF 88 is -120, read as -12, and 00 8D (14.1) is out of
    // range. Weekend days come out shifted left by one place within a byte, so 60 gives C0 and FF
    // gives FE. Light thresholds pack two 16-bit limits as high*65536+low; they are accepted from
    // 10 up to 250 and only by the newer controller.
    const ParamCase cases[] = {
        {65, "00", true, true, 4, mode},
        {65, "01", true, true, 0, mode},
        {65, "FC", true, true, 3, mode}, // only the low three bits count
        {65, "05", false, false, 0, mode},
        {65, "01 00", false, true, 0, mode},
        {160, "00", false, false, 0, address},
        {160, "FF", false, false, 0, address},
        {160, "FE", true, true, 254, address},
        {160, "01 01", false, false, 0, address},
        {168, "46 50", true, true, 180, longitude},
        {168, "46 51", false, false, 0, longitude},
        {168, "B9 B0", true, true, -180, longitude},
        {168, "28 1F", true, true, 102.71, longitude},
        {169, "DC D8", true, true, -90, latitude},
        {169, "23 29", false, false, 0, latitude},
        {180, "FF 88", true, true, -12, zone},
        {180, "FF 87", false, false, 0, zone},
        {180, "00 8C", true, true, 14, zone},
        {180, "00 8D", false, false, 0, zone},
        {179, "01 02", true, true, 0x0102, [](const TRtu4Parameters& p) { return p.ClockCorrection(); }},
        {179, "FF FE", true, true, -2, [](const TRtu4Parameters& p) { return p.ClockCorrection(); }},
        {56, "FF", true, true, -1, [](const TRtu4Parameters& p) { return p.OnCorrection(); }},
        {56, "01 02 03", false, false, 0, [](const TRtu4Parameters& p) { return p.OnCorrection(); }},
        {57, "01 02 03", false, true, 1, [](const TRtu4Parameters& p) { return p.OffCorrection(); }},
        {57, "", false, false, 0, [](const TRtu4Parameters& p) { return p.OffCorrection(); }},
        {66, "60", true, true, 0xC0, [](const TRtu4Parameters& p) { return p.WeekendDays(); }},
        {66, "FF", true, true, 0xFE, [](const TRtu4Parameters& p) { return p.WeekendDays(); }},
        {97, "C5", true, true, 0xC5, [](const TRtu4Parameters& p) { return p.LightControl(); }},
        {175, "E2", true, true, -0.3, onAngle},
        {175, "E1", false, false, 0, onAngle},
        {176, "1E", true, true, 0.3, offAngle},
        {176, "1F", false, false, 0, offAngle},
        {176, "E7 00", false, true, -0.25, offAngle},
        {114, "05", true, false, 5, outputs},
        {114, "80 01", false, true, 0x8001, outputs},
        {166, "81", true, false, 0x81, alwaysOff},
        {166, "80 01", false, true, 0x8001, alwaysOff},
        {171, "12", true, false, 0x12, tempOn},
        {171, "12 34", false, true, 0x1234, tempOn},
        {173, "00 1E 00 32", false, true, 30 * 65536 + 50,
         [](const TRtu4Parameters& p) { return p.LightThresholds(); }},
        {173, "00 0A 00 FA", false, true, 10 * 65536 + 250,
         [](const TRtu4Parameters& p) { return p.LightThresholds(); }},
        {173, "00 09 00 32", false, false, 0, [](const TRtu4Parameters& p) { return p.LightThresholds(); }},
        {173, "00 1E 00 FB", false, false, 0, [](const TRtu4Parameters& p) { return p.LightThresholds(); }},
        {152, "20 14 07 31 12 34 56", true, true, At(2014, 7, 31, 12, 34, 56),
         [](const TRtu4Parameters& p) { return p.LastStartTime(); }},
        {152, "20 14 07 31 12 34 56 00", false, false, 0,
         [](const TRtu4Parameters& p) { return p.LastStartTime(); }},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.item) + " " + c.payload;
        // A fresh RtuData for each case keeps one case's stored values from satisfying the next.
        RtuData fresh;
        EXPECT_EQ(rtu4.DecodeReply(c.item, NativeReply(c.item, c.payload), fresh), c.rtu4) << what;
        // A refused payload must leave the field at the value a default-built RtuData holds, so
        // rejection never writes a partial value.
        EXPECT_DOUBLE_EQ(c.field(fresh.Rtu4Params), c.rtu4 ? c.value : c.field(RtuData().Rtu4Params)) << what;
        EXPECT_EQ(rtu42.DecodeReply(c.item, NativeReply(c.item, c.payload), fresh), c.rtu42) << what;
        EXPECT_DOUBLE_EQ(c.field(fresh.Rtu42Params), c.rtu42 ? c.value : c.field(RtuData().Rtu42Params))
            << what;
    }
}

TEST_F(RtuDecode, AnInvalidLastStartTimeIsStoredAsUnknownAndRejected) {
    // A nonzero start is set first, so the test can tell that a refused date overwrites the field
    // with 0 rather than leaving it alone.
    data.Rtu42Params.SetLastStartTime(1);
    EXPECT_FALSE(Decode42(kItemLastStart, "20 14 13 31 12 34 56"));
    EXPECT_EQ(data.Rtu42Params.LastStartTime(), 0);
}

TEST_F(RtuDecode, VersionTextOfAnyLengthIsReadAsGbk) {
    // The version text is taken as GBK; the last two bytes form the one CJK character expected
    // below.
    EXPECT_TRUE(Decode42(kItemVersion, "56 31 2E 30 20 D6 D0"));
    EXPECT_EQ(data.Rtu42Params.VersionText(), "V1.0 中");
    // An empty version is accepted and stored as empty text.
    EXPECT_TRUE(Decode4(kItemVersion, ""));
    EXPECT_EQ(data.Rtu4Params.VersionText(), "");
}

TEST_F(RtuDecode, LoopStatusIsTwoBytesForTRtu4AndFourWithOutputsAndLightForTRtu42) {
    // The newer controller's four bytes are a 16-bit input word, then an output byte and a light
    // byte. The last two are also copied into the parameters, as LoopOutputs and LightControl.
    EXPECT_TRUE(Decode42(kItemLoopInputs, "01 02 03 04"));
    EXPECT_EQ(data.Rtu42Status.LoopInputs(), 0x0102);
    EXPECT_EQ(data.Rtu42Status.LoopOutputByte(), 3);
    EXPECT_EQ(data.Rtu42Status.LightByte(), 4);
    EXPECT_EQ(data.Rtu42Params.LoopOutputs(), 3);
    EXPECT_EQ(data.Rtu42Params.LightControl(), 4);
    // A two-byte reply is refused by the newer controller and keeps the inputs decoded earlier.
    EXPECT_FALSE(Decode42(kItemLoopInputs, "05 06"));
    EXPECT_EQ(data.Rtu42Status.LoopInputs(), 0x0102);

    // The older controller keeps its two bytes raw as state bytes and refuses four, so its
    // parameters are never touched.
    EXPECT_TRUE(Decode4(kItemLoopInputs, "05 06"));
    EXPECT_EQ(data.Rtu4Status.StateBytes(), HexToBytes("05 06"));
    EXPECT_FALSE(Decode4(kItemLoopInputs, "01 02 03 04"));
    EXPECT_EQ(data.Rtu4Params.LoopOutputs(), 0);
}

TEST_F(RtuDecode, ClockReplyStoresTimeAndWeekdayAndAnInvalidDateSetsTheClock) {
    EXPECT_TRUE(Decode42(kItemRtuClock, "20 14 07 31 12 34 56 04"));
    EXPECT_EQ(data.Rtu42TimeTable.CurrentDateTime(), At(2014, 7, 31, 12, 34, 56));
    EXPECT_EQ(data.Rtu42TimeTable.RtuWeek(), 4);
    EXPECT_EQ(data.Rtu42TimeTable.Updated(), clock.Now());

    // The weekday must be 1 to 7, so 00 and 08 are refused and the weekday decoded earlier stays.
    // An eight-byte reply without its weekday is refused too.
    for (const char* weekday : {"00", "08"}) {
        EXPECT_FALSE(Decode42(kItemRtuClock, std::string("20 14 08 01 00 00 00 ") + weekday));
        EXPECT_EQ(data.Rtu42TimeTable.RtuWeek(), 4);
    }
    EXPECT_FALSE(Decode42(kItemRtuClock, "20 14 07 31 12 34 56"));
    // None of these refusals queued a command, because each date was valid.
    EXPECT_TRUE(store.commands.empty());

    // Moving the clock on shows that the correcting command carries the time at decode, not the
    // fixture's start time.
    clock.AdvanceMs(1000);
    // An impossible month is refused. The weekday byte is still stored, the time and stamp are
    // cleared to 0, and one command is recorded that sets the controller clock to now.
    EXPECT_FALSE(Decode4(kItemRtuClock, "20 14 13 31 12 34 56 05"));
    EXPECT_EQ(data.Rtu4TimeTable.CurrentDateTime(), 0);
    EXPECT_EQ(data.Rtu4TimeTable.RtuWeek(), 5);
    EXPECT_EQ(data.Rtu4TimeTable.Updated(), 0);
    ASSERT_EQ(store.commands.size(), 1u);
    EXPECT_EQ(store.commands[0].item, kItemRtuClock);
    EXPECT_EQ(TRtu4::PayloadOfFrame(store.commands[0].frame), TRtu4::ClockPayload(clock.Now()));
}

TEST_F(RtuDecode, RunningThemeMapsItsCodeAndStampsTheTable) {
    // The reply's code is mapped to a theme id rather than stored as received, and the table is
    // stamped with the clock.
    EXPECT_TRUE(Decode4(kItemRunningTheme, "02"));
    EXPECT_EQ(data.Rtu4TimeTable.CurrentThemeId(), 1);
    EXPECT_EQ(data.Rtu4TimeTable.Updated(), clock.Now());
    EXPECT_TRUE(Decode42(kItemRunningTheme, "00 77"));
    EXPECT_EQ(data.Rtu42TimeTable.CurrentThemeId(), 4);
    // A one-byte reply is refused by the newer controller, which keeps the theme decoded before.
    EXPECT_FALSE(Decode42(kItemRunningTheme, "05"));
    EXPECT_EQ(data.Rtu42TimeTable.CurrentThemeId(), 4);
}

TEST_F(RtuDecode, HolidaysDecodeOrRaiseWithoutTheirTerminator) {
    // The list ends at a 00 byte. A list that never reaches it raises GeneralError instead of
    // returning false.
    EXPECT_TRUE(Decode42(kItemHolidays, "12 25 00"));
    EXPECT_EQ(data.Rtu42Params.Holidays().Count(), 1);
    // A day the older controller cannot decode is refused and leaves no holidays.
    EXPECT_FALSE(Decode4(kItemHolidays, "12 25 01 00"));
    EXPECT_EQ(data.Rtu4Params.Holidays().Count(), 0);
    EXPECT_THROW(Decode42(kItemHolidays, "12 25"), GeneralError);
    EXPECT_THROW(Decode42(kItemHolidays, ""), GeneralError);
}

TEST_F(RtuDecode, WorkTableEntriesAreFourOrFiveBytes) {
    // The count byte comes first. Newer entries are five bytes, and the flag byte 03 is printed
    // bit 0 first as 11000000. Four-byte entries suit only the older controller.
    EXPECT_TRUE(Decode42(kItemWorkTable, "02 01 18 30 00 03 02 06 00 00 00"));
    EXPECT_EQ(data.Rtu42WorkTable.Count(), 2);
    EXPECT_EQ(data.Rtu42WorkTable.Updated(), clock.Now());
    EXPECT_EQ(data.Rtu42WorkTable.ToText(), "01 18:30 11000000 00000000\r\n02 06:00 00000000 00000000\r\n");
    EXPECT_FALSE(Decode42(kItemWorkTable, "02 01 18 30 03 02 06 00 00"));
    EXPECT_TRUE(Decode4(kItemWorkTable, "02 01 18 30 03 02 06 00 00"));
    EXPECT_EQ(data.Rtu4WorkTable.Count(), 2);
}

TEST_F(RtuDecode, ThemeRepliesLoadTheirActionTable) {
    // Loops 1 and 2 on at sunset and off at 06:00; a byte after the actions is ignored.
    EXPECT_TRUE(Decode4(kItemNormalTheme, "02 80 00 00 03 20 06 00 03 FF"));
    // Older actions are four bytes and newer ones five. Encode gives back only the loaded actions,
    // without the count or the trailing byte.
    EXPECT_EQ(data.Rtu4TimeTable.NormalTable().Count(), 2);
    EXPECT_EQ(data.Rtu4TimeTable.NormalTable().Encode(), HexToBytes("80 00 00 03 20 06 00 03"));
    EXPECT_EQ(data.Rtu4TimeTable.Updated(), clock.Now());

    EXPECT_TRUE(Decode42(kItemHolidayTheme, "02 80 00 00 00 03 20 06 00 00 03"));
    EXPECT_EQ(data.Rtu42TimeTable.HolidayTable().Count(), 2);
    // Loading the holiday theme leaves the normal table untouched.
    EXPECT_EQ(data.Rtu42TimeTable.NormalTable().Count(), 0);

    // Hour 24: the load fails and leaves the table empty.
    EXPECT_FALSE(Decode42(kItemHolidayTheme, "01 80 24 00 00 01"));
    EXPECT_EQ(data.Rtu42TimeTable.HolidayTable().Count(), 0);
    // The count promises more than the payload holds: the whole actions there are loaded.
    EXPECT_TRUE(Decode4(kItemWeekendTheme, "03 80 18 00 01"));
    EXPECT_EQ(data.Rtu4TimeTable.WeekendTable().Count(), 1);
    // Two bytes after the whole action, too few for another, make the reply fail.
    EXPECT_FALSE(Decode4(kItemWeekendTheme, "03 80 18 00 01 20 06"));
    // An empty payload is refused, but a lone count of 00 loads an empty table.
    EXPECT_FALSE(Decode4(kItemWeekendTheme, ""));
    EXPECT_TRUE(Decode4(kItemWeekendTheme, "00"));
}

TEST_F(RtuDecode, AllThemesLoadGroupByGroupAndKeepTheGroupsBeforeAFailure) {
    // The first three bytes count the actions of the normal, weekend and holiday groups, and the
    // groups follow in that order. Unlike the single-theme items, this item does not stamp the
    // table.
    EXPECT_TRUE(Decode42(kItemOnOffTimes, "02 00 01 80 00 00 00 03 20 06 00 00 03 80 18 00 00 01"));
    EXPECT_EQ(data.Rtu42TimeTable.NormalTable().Count(), 2);
    EXPECT_EQ(data.Rtu42TimeTable.WeekendTable().Count(), 0);
    EXPECT_EQ(data.Rtu42TimeTable.HolidayTable().Count(), 1);
    EXPECT_EQ(data.Rtu42TimeTable.Updated(), 0);

    // The weekend group holds an hour 25: the normal table keeps what it loaded.
    EXPECT_FALSE(Decode4(kItemOnOffTimes, "02 01 00 80 00 00 03 20 06 00 03 80 25 00 01"));
    EXPECT_EQ(data.Rtu4TimeTable.NormalTable().Count(), 2);
    EXPECT_EQ(data.Rtu4TimeTable.WeekendTable().Count(), 0);
    // A payload of only two zero bytes is refused.
    EXPECT_FALSE(Decode4(kItemOnOffTimes, "00 00"));
}

TEST_F(RtuDecode, ItemsWithoutADecoderAreRejected) {
    // These replies are refused whatever they carry. Item 173 is refused here on the older
    // controller as it is in the parameter cases, where only the newer one decodes it.
    EXPECT_FALSE(Decode42(kItemRestart, "52 45 53 45 54"));
    EXPECT_FALSE(Decode4(kItemClearData, ""));
    EXPECT_FALSE(Decode4(kItemLightThresholds, "00 1E 00 32"));
}

TEST_F(RtuDecode, ModbusRepliesAreDecodedByTheItemOfTheRequest) {
    // While this guard lives, replies use Modbus framing. A Modbus reply carries no item, so the
    // item passed to DecodeReply decides how the payload is read.
    ScopedFraming modbus(FramingKind::Modbus);
    const struct {
        int item;
        const char* payload;
        bool accepted;
    } cases[] = {
        {97, "80 00", true},
        {97, "80 01", false},
        {97, "80", false},
        {56, "FF 00", true},
        {160, "FE 00", true},
        {160, "00 00", false},
        {65, "01 00", true},
        {65, "05 00", false},
        {175, "E2 00", true},
        {82, "20 14 07 31 12 34 56 04", true},
        {152, "20 14 07 31 12 34 56 00", true},
        {152, "20 14 07 31 12 34 56", false},
        {168, "28 1F", true},
        {113, "01 02 03 04", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rtu42.DecodeReply(c.item, ModbusReply(c.payload), data), c.accepted)
            << c.item << " " << c.payload;
    EXPECT_EQ(data.Rtu42Params.LightControl(), 4); // item 113 came last
    EXPECT_EQ(data.Rtu42Params.OnCorrection(), -1);
    EXPECT_EQ(data.Rtu42Params.LastStartTime(), At(2014, 7, 31, 12, 34, 56));
    EXPECT_EQ(data.Rtu42TimeTable.RtuWeek(), 4);

    // The work table may carry one pad byte.
    EXPECT_TRUE(rtu42.DecodeReply(kItemWorkTable, ModbusReply("01 01 18 30 00 03 00"), data));
    EXPECT_EQ(data.Rtu42WorkTable.Count(), 1);
    // So may a holiday list, whose length is odd; an even list without the pad is still refused.
    const struct {
        const char* payload;
        bool accepted;
        int count;
    } holidays[] = {
        {"12 25 00 00", true, 1}, {"01 01 12 25 00 00", true, 2}, {"00 00", true, 0},
        {"12 25 00", true, 1},    {"12 25 01 00", false, 0},      {"12 25 00 00 00 00", false, 0},
    };
    for (const auto& c : holidays) {
        EXPECT_EQ(rtu42.DecodeReply(kItemHolidays, ModbusReply(c.payload), data), c.accepted) << c.payload;
        // A refused list leaves no holidays, even right after one was decoded.
        EXPECT_EQ(data.Rtu42Params.Holidays().Count(), c.count) << c.payload;
    }

    // A function-16 reply, the answer to a write, is accepted for the item. Function 0x83,
    // function 3 with its high bit set, is a Modbus exception and is refused.
    EXPECT_TRUE(rtu42.DecodeReply(kItemLongitude, ModbusReply("00", 16), data));
    EXPECT_FALSE(rtu42.DecodeReply(kItemLongitude, ModbusReply("02", 0x83), data));
    // A TRtu4 decodes the same way in every edition, so it takes no Modbus data reply.
    EXPECT_FALSE(rtu4.DecodeReply(kItemLightControl, ModbusReply("80 00"), data));
}

} // namespace
} // namespace brellis
