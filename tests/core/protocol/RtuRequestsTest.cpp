// The commands a controller object hands to the store: frames and payloads of every value writer with the
// ends of their ranges, the times a command is issued and goes stale, captions, and the orders in which the
// combined builders queue.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/protocol/RtuFakes.h"
#include "protocol/Framing.h"
#include "protocol/Holidays.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "support/At.h"
#include "util/Clock.h"
#include "util/Error.h"
#include "util/Hex.h"

namespace brellis {
namespace {

using test::At;
using test::FakeStation;
using test::RecordingStore;

// Each test gets a fresh fixture. The recording store installs itself as the process-wide store
// when it is constructed, and the manual clock fixes now at 2014-07-31 12:34:56, so issue and
// expiry times can be compared exactly.
class RtuRequests : public ::testing::Test {
protected:
    // The controllers read the clock only when they queue, which happens inside the test body, so
    // installing it here is early enough; TearDown uninstalls it before the clock member is
    // destroyed.
    void SetUp() override { SetClock(&clock); }
    void TearDown() override { SetClock(nullptr); }

    // The payloads of what was queued since the last call, as hexadecimal, one per command.
    std::vector<std::string> TakePayloads() {
        // Decodes every recorded frame and then empties the list, so the next call sees only what
        // was queued after this one; the writer table below relies on this to check one call at a
        // time.
        std::vector<std::string> payloads;
        for (const auto& c : store.commands)
            payloads.push_back(BytesToHex(TRtu4::PayloadOfFrame(c.frame)));
        store.commands.clear();
        return payloads;
    }

    // Members are built in declaration order, so the store and the station exist before the two
    // controllers that point at the station; both controllers use address 1.
    ManualClock clock{At(2014, 7, 31, 12, 34, 56)};
    RecordingStore store;
    FakeStation station;
    TRtu4 rtu4{1, &station, ""};
    TRtu42 rtu42{1, &station, ""};
};

TEST_F(RtuRequests, ClockWriteCarriesEightBcdBytesAndEveryCommandArgument) {
    rtu42.WriteClock(At(2014, 7, 31, 12, 34, 56)); // a Thursday
    ASSERT_EQ(store.commands.size(), 1u);
    const auto& c = store.commands[0];
    // The payload is the eight BCD bytes 20 14 07 31 12 34 56 04: century, year, month, day, hour,
    // minute, second, then the weekday, with Thursday as 04. The item byte 0x52 is 82.
    EXPECT_EQ(BytesToHex(c.frame), "FA 01 50 0B 52 20 14 07 31 12 34 56 04 9E 75");
    EXPECT_EQ(c.kind, kCommandWrite);
    EXPECT_EQ(c.address, 1);
    EXPECT_EQ(c.issued, clock.Now());
    // A write given no expiry goes stale ten minutes after it is issued.
    EXPECT_EQ(MillisecondsBetween(c.expires, c.issued), 10 * 60 * 1000);
    EXPECT_EQ(c.item, 82);
    EXPECT_TRUE(c.isWrite);
    EXPECT_TRUE(c.waitReply);
    EXPECT_EQ(c.caption, "向A发出设置RTU时钟的命令.");

    // The read of the same item carries no payload, so it is the 7-byte form, and its kind byte is
    // 0x47 where the write had 0x50.
    rtu42.ReadItem(kItemRtuClock);
    const auto& r = store.commands[1];
    EXPECT_EQ(BytesToHex(r.frame), "FA 01 47 03 52 B8 95");
    EXPECT_EQ(r.kind, kCommandRead);
    EXPECT_FALSE(r.isWrite);
    EXPECT_EQ(r.caption, "读取A的RTU时钟.");
}

TEST_F(RtuRequests, ClockPayloadsOfOtherCenturiesAndWeekdays) {
    // Weekdays run from Monday as 1 to Sunday as 7: 1999-12-31 was a Friday (05) and 2000-01-02 a
    // Sunday (07), and the first byte follows the century.
    EXPECT_EQ(BytesToHex(TRtu4::ClockPayload(At(1999, 12, 31, 23, 59, 59))), "19 99 12 31 23 59 59 05");
    EXPECT_EQ(BytesToHex(TRtu4::ClockPayload(At(2000, 1, 2))), "20 00 01 02 00 00 00 07");
}

TEST_F(RtuRequests, RtuAddressWritesOnlyAddressesOneTo254) {
    // The address 5 goes out as the single byte 05 after item byte 0xA0 (160).
    rtu42.WriteRtuAddress(5);
    ASSERT_EQ(store.commands.size(), 1u);
    EXPECT_EQ(BytesToHex(store.commands[0].frame), "FA 01 50 04 A0 05 59 CF");
    store.commands.clear();
    // 0, 255 and -1 all lie outside 1..254, and each is dropped before any command reaches the
    // store.
    rtu42.WriteRtuAddress(0);
    rtu42.WriteRtuAddress(255);
    rtu42.WriteRtuAddress(-1);
    EXPECT_TRUE(store.commands.empty());
    rtu42.WriteRtuAddress(1);
    rtu42.WriteRtuAddress(254);
    // Both ends of the range are accepted: 1 as 01 and 254 as FE.
    EXPECT_EQ(TakePayloads(), (std::vector<std::string>{"01", "FE"}));

    // Under Modbus framing the same call builds a different frame; ScopedFraming puts the previous
    // framing back when it leaves scope at the end of the test.
    ScopedFraming modbus(FramingKind::Modbus);
    rtu42.WriteRtuAddress(5);
    EXPECT_EQ(BytesToHex(store.commands[0].frame), "01 10 03 32 00 01 02 05 00 92 12");
}

// One row per call: the payload it queues, or "" when it must queue nothing.
struct WriterCase {
    const char* what;
    std::function<void(TRtu4&)> call;
    const char* payload;
};

TEST_F(RtuRequests, ValueWritersEncodeTheirValueAndRefuseWhatIsOutOfRange) {
    // A NaN longitude or angle must queue nothing, as the rows marked nan check.
    const double nan = std::nan("");
    // Coordinates go out as the value times 100 in a signed 16-bit word: 102.71 gives 10271 =
    // 0x281F, 180 gives 0x4650 and -180 gives -18000 = 0xB9B0. Latitude accepts only 0..60, and 60
    // gives 6000 = 0x1770. Angles are one signed byte of hundredths within -0.3..0.3, so -0.25
    // gives -25 = 0xE7. Halves round to even: 12.5 becomes 12 (0x000C), 37.5 becomes 38 (0x0026)
    // and -12.5 becomes -12 (0xFFF4).
    const WriterCase cases[] = {
        {"longitude", [](TRtu4& r) { r.WriteLongitude(102.71); }, "28 1F"},
        {"longitude max", [](TRtu4& r) { r.WriteLongitude(180); }, "46 50"},
        {"longitude min", [](TRtu4& r) { r.WriteLongitude(-180); }, "B9 B0"},
        {"longitude over", [](TRtu4& r) { r.WriteLongitude(180.01); }, ""},
        {"longitude nan", [nan](TRtu4& r) { r.WriteLongitude(nan); }, ""},
        {"half to even down", [](TRtu4& r) { r.WriteLongitude(0.125); }, "00 0C"},
        {"half to even up", [](TRtu4& r) { r.WriteLongitude(0.375); }, "00 26"},
        {"negative half", [](TRtu4& r) { r.WriteLongitude(-0.125); }, "FF F4"},
        {"latitude south", [](TRtu4& r) { r.WriteLatitude(-1); }, ""},
        {"latitude 0", [](TRtu4& r) { r.WriteLatitude(0); }, "00 00"},
        {"latitude 60", [](TRtu4& r) { r.WriteLatitude(60); }, "17 70"},
        {"latitude over", [](TRtu4& r) { r.WriteLatitude(60.01); }, ""},
        {"off angle", [](TRtu4& r) { r.WriteOffAngle(-0.25); }, "E7"},
        {"off angle min", [](TRtu4& r) { r.WriteOffAngle(-0.3); }, "E2"},
        {"on angle max", [](TRtu4& r) { r.WriteOnAngle(0.3); }, "1E"},
        // 0.125 x 100 is exactly 12.5: to the even 12, where rounding away from zero would send 13.
        {"on angle half to even", [](TRtu4& r) { r.WriteOnAngle(0.125); }, "0C"},
        {"off angle negative half", [](TRtu4& r) { r.WriteOffAngle(-0.125); }, "F4"},
        {"on angle over", [](TRtu4& r) { r.WriteOnAngle(0.31); }, ""},
        {"on angle nan", [nan](TRtu4& r) { r.WriteOnAngle(nan); }, ""},
        {"thresholds", [](TRtu4& r) { r.WriteLightThresholds(30 * 65536 + 50); }, "00 1E 00 32"},
        {"thresholds low ends", [](TRtu4& r) { r.WriteLightThresholds(10 * 65536 + 10); }, "00 0A 00 0A"},
        {"thresholds high ends", [](TRtu4& r) { r.WriteLightThresholds(250 * 65536 + 250); }, "00 FA 00 FA"},
        {"threshold on 9", [](TRtu4& r) { r.WriteLightThresholds(9 * 65536 + 50); }, ""},
        {"threshold off 251", [](TRtu4& r) { r.WriteLightThresholds(30 * 65536 + 251); }, ""},
        {"threshold on 251", [](TRtu4& r) { r.WriteLightThresholds(251 * 65536 + 10); }, ""},
        {"weekend", [](TRtu4& r) { r.WriteWeekendDays(1 << 6 | 1 << 7); }, "60"},
        {"weekend monday", [](TRtu4& r) { r.WriteWeekendDays(1 << 1); }, "01"},
        {"weekend bit 0 unused", [](TRtu4& r) { r.WriteWeekendDays(1); }, "00"},
        {"mode 0", [](TRtu4& r) { r.WritePerformMode(0); }, "01"},
        {"mode 3", [](TRtu4& r) { r.WritePerformMode(3); }, "04"},
        {"mode 4", [](TRtu4& r) { r.WritePerformMode(4); }, ""},
        {"mode -1", [](TRtu4& r) { r.WritePerformMode(-1); }, ""},
        {"reset", [](TRtu4& r) { r.WriteResetFlag("RESET"); }, "52 45 53 45 54"},
        {"reset lower case", [](TRtu4& r) { r.WriteResetFlag("reset"); }, ""},
        {"clear", [](TRtu4& r) { r.WriteInitFlag("CLEAR"); }, "43 4C 45 41 52"},
        {"clear with blank", [](TRtu4& r) { r.WriteInitFlag("CLEAR "); }, ""},
        {"on correction", [](TRtu4& r) { r.WriteOnCorrection(-1); }, "FF"},
        {"off correction low byte", [](TRtu4& r) { r.WriteOffCorrection(300); }, "2C"},
        {"light control", [](TRtu4& r) { r.WriteLightControl(0xC5); }, "C5"},
        {"mask of 8 loops", [](TRtu4& r) { r.WriteAlwaysOffLoops(0x1234); }, "34"},
        {"temp-on mask of 8 loops", [](TRtu4& r) { r.WriteTempOnLoops(0x1281); }, "81"},
    };
    // The rows also fix these rules. Thresholds take the on value from the high 16 bits and the
    // off value from the low 16, each within 10..250. Weekend bits shift right by one, so bits 6
    // and 7 (0xC0) become 0x60 and bit 0 is lost. Mode 0..3 goes out as mode+1. The reset and
    // clear words must match in upper case exactly. Corrections, the light control word and TRtu4
    // loop masks keep only their low byte, so 300 = 0x12C gives 2C.
    for (const auto& c : cases) {
        c.call(rtu4);
        const auto payloads = TakePayloads();
        // Going through TakePayloads also clears anything a refused call wrongly queued, so one
        // failing row does not spill into the next.
        if (*c.payload == '\0')
            EXPECT_TRUE(payloads.empty()) << c.what;
        else
            EXPECT_EQ(payloads, std::vector<std::string>{c.payload}) << c.what;
    }
}

// TRtu42 masks keep 16 bits: 0x18001 loses its bit 16 and goes out as 80 01.
TEST_F(RtuRequests, SixteenLoopControllersSendTwoByteMasks) {
    rtu42.WriteAlwaysOffLoops(0x1234);
    rtu42.WriteTempOnLoops(0x18001);
    EXPECT_EQ(TakePayloads(), (std::vector<std::string>{"12 34", "80 01"}));
}

TEST_F(RtuRequests, TemporarySwitchingQueuesTheOrderedMaskThenClearsTheOther) {
    TTempTheme on;
    on.SwitchOn = 1;
    on.LoopMask = 0x0005;
    // Switching on queues the given mask for the temp-on item first and then a zero mask for
    // always-off. Switching off, with SwitchOn left at its default, swaps which item gets the mask
    // and which gets the zero.
    rtu42.WriteTempTheme(on);
    ASSERT_EQ(store.commands.size(), 2u);
    EXPECT_EQ(store.commands[0].item, kItemTempOnLoops);
    EXPECT_EQ(store.commands[1].item, kItemAlwaysOffLoops);
    EXPECT_EQ(TakePayloads(), (std::vector<std::string>{"00 05", "00 00"}));

    TTempTheme off;
    off.LoopMask = 0x0300;
    rtu42.WriteTempTheme(off);
    ASSERT_EQ(store.commands.size(), 2u);
    EXPECT_EQ(store.commands[0].item, kItemAlwaysOffLoops);
    EXPECT_EQ(store.commands[1].item, kItemTempOnLoops);
    EXPECT_EQ(TakePayloads(), (std::vector<std::string>{"03 00", "00 00"}));

    // TRtu4 makes the same two writes with one-byte masks.
    rtu4.WriteTempTheme(on);
    EXPECT_EQ(TakePayloads(), (std::vector<std::string>{"05", "00"}));
}

TEST_F(RtuRequests, ReadsGoStaleTenMinutesOnOrAtTheirMinimumExpiry) {
    const TDateTime now = clock.Now();
    // An issue time of 0 stands for now. The expiry is the later of the given minimum and ten
    // minutes after issue, so 0 gives now plus 10 minutes, and now plus 20 minutes is kept.
    rtu42.QueueRead(kItemRtuClock, {}, 0, 0);
    rtu42.QueueRead(kItemRtuClock, {}, 0, now + EncodeTime(0, 20));
    rtu42.QueueRead(kItemRtuClock, {}, now - 1, now); // the minimum is later than ten minutes on
    rtu42.ReadItem(kItemVersion);
    ASSERT_EQ(store.commands.size(), 4u);
    const auto& c = store.commands;
    EXPECT_EQ(c[0].issued, now);
    EXPECT_EQ(MillisecondsBetween(c[0].expires, now), 10 * 60 * 1000);
    EXPECT_EQ(MillisecondsBetween(c[1].expires, now), 20 * 60 * 1000);
    // TDateTime counts in days, so now-1 is a day earlier; the given minimum of now is later than
    // issue plus ten minutes and is therefore kept.
    EXPECT_EQ(c[2].issued, now - 1);
    EXPECT_EQ(c[2].expires, now);
    // ReadItem queues with the same defaults as QueueRead given zeros.
    EXPECT_EQ(c[3].issued, now);
    EXPECT_EQ(MillisecondsBetween(c[3].expires, now), 10 * 60 * 1000);
}

TEST_F(RtuRequests, WritesKeepAGivenExpiryAndTheirTimeAsGiven) {
    const TDateTime now = clock.Now();
    // A write keeps an issue time of 0 as 0 instead of replacing it with now, and it keeps a given
    // expiry (now+1, a day later) as it is.
    rtu42.QueueWrite(kItemLightControl, "\x80", 0, now + 1);
    // An expiry of 0 falls back to ten minutes after the given issue time, not after now.
    rtu42.QueueWrite(kItemLightControl, "\x80", now - 1, 0);
    ASSERT_EQ(store.commands.size(), 2u);
    EXPECT_EQ(store.commands[0].issued, 0);
    EXPECT_EQ(store.commands[0].expires, now + 1);
    EXPECT_EQ(store.commands[1].issued, now - 1);
    EXPECT_EQ(MillisecondsBetween(store.commands[1].expires, now - 1), 10 * 60 * 1000);
}

TEST_F(RtuRequests, QueueReadsAsksClockWorkTableAndBothLoopStatesInOrder) {
    const TDateTime now = clock.Now();
    const TDateTime later = now + EncodeTime(0, 20);
    // The clock (82), the work table (59) and the two loop states (113, 114) are read in that
    // order, and all of them share the given expiry.
    rtu42.QueueReads(true, true, now, later, true);
    ASSERT_EQ(store.commands.size(), 4u);
    const int items[] = {82, 59, 113, 114};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(store.commands[i].item, items[i]);
        EXPECT_EQ(store.commands[i].expires, later);
    }
    // The two loop-state reads are spaced one second apart, the first at the given issue time.
    EXPECT_EQ(store.commands[2].issued, now);
    EXPECT_EQ(MillisecondsBetween(store.commands[3].issued, now), 1000);
    store.commands.clear();

    // With the first and last flags false, only the work-table read is queued.
    rtu42.QueueReads(false, true, now, later, false);
    ASSERT_EQ(store.commands.size(), 1u);
    EXPECT_EQ(store.commands[0].item, kItemWorkTable);
}

TEST_F(RtuRequests, ClockWritesAreRebuiltWithTheTimeOfSending) {
    // commType 2 makes the station remote: its commands do not wait for a reply, and its frames
    // get the address:port:device: prefix.
    station.commType = 2;
    station.ipAddress = "10.0.0.7";
    station.ipPort = 5000;
    station.phoneNumber = "77";
    rtu42.WriteClockNow();
    ASSERT_EQ(store.commands.size(), 1u);
    EXPECT_FALSE(store.commands[0].waitReply);
    Bytes request = store.commands[0].frame;
    EXPECT_EQ(request, "10.0.0.7:5000:77:" + TRtu4::BuildWriteFrame(1, 82, TRtu4::ClockPayload(clock.Now())));

    // After 61 seconds the refreshed request must carry 12:35:57, the clock at the moment of
    // sending, behind the same prefix.
    clock.AdvanceMs(61 * 1000);
    rtu42.RefreshRequest(kItemRtuClock, request);
    EXPECT_EQ(request,
              "10.0.0.7:5000:77:" + TRtu4::BuildWriteFrame(1, 82, HexToBytes("20 14 07 31 12 35 57 04")));

    // A request for any other item is left byte for byte as it was.
    Bytes other = "unchanged";
    rtu42.RefreshRequest(kItemLightControl, other);
    EXPECT_EQ(other, "unchanged");
}

TEST_F(RtuRequests, CaptionsNameTheStationsControllerAndTheItem) {
    station.name = "东门";
    station.address1 = 3;
    station.address2 = 1;
    // With two controllers, and this controller's address 1 equal to address2, the captions call
    // it RTU 2 of the station.
    station.rtuCount = 2;
    rtu42.ReadItem(kItemLoopInputs);
    rtu42.WriteLightControl(0);
    ASSERT_EQ(store.commands.size(), 2u);
    EXPECT_EQ(store.commands[0].caption, "读取东门 RTU 2 的回路输入状态.");
    EXPECT_EQ(store.commands[1].caption, "向东门 RTU 2 发出设置光照度控制字的命令.");
}

// Loops 1 and 2 switch on at sunset and off at 06:00.
TTheme SunsetToSix() {
    // ResetTheme clears every loop first. Pair 0 of loops 1 and 2 then switches on by the sun and
    // off at a clock time.
    TTheme theme;
    ResetTheme(theme);
    for (int loop : {0, 1}) {
        TOnceOnOffInfo& pair = theme[loop].Pairs[0];
        pair.IsUsed = true;
        pair.OnTimeMode = kModeSun;
        pair.OffTimeMode = kModeClock;
        pair.OffTime = EncodeTime(6, 0);
    }
    return theme;
}

TTheme Empty() {
    TTheme theme;
    ResetTheme(theme);
    return theme;
}

TEST_F(RtuRequests, ThemeWritersSendTheMergedActionsOfEachGeneration) {
    const TTheme theme = SunsetToSix();
    // The TRtu4 action form carries a one-byte loop mask where TRtu42 carries two bytes (03
    // against 00 03). Normal, weekend and holiday themes go to items 52, 53 and 54, an empty theme
    // is the single byte 00, and WriteTheme writes the normal item.
    rtu4.WriteNormalTheme(theme);
    rtu42.WriteNormalTheme(theme);
    rtu42.WriteWeekendTheme(theme);
    rtu42.WriteHolidayTheme(Empty());
    rtu42.WriteTheme(theme);
    ASSERT_EQ(store.commands.size(), 5u);
    const int items[] = {52, 52, 53, 54, 52};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(store.commands[i].item, items[i]);
    EXPECT_EQ(TakePayloads(),
              (std::vector<std::string>{"02 80 00 00 03 20 06 00 03", "02 80 00 00 00 03 20 06 00 00 03",
                                        "02 80 00 00 00 03 20 06 00 00 03", "00",
                                        "02 80 00 00 00 03 20 06 00 00 03"}));

    // Each of the two combined writers queues a single on-off-times command rather than one
    // command per theme.
    rtu42.WriteAllThemes({theme, Empty(), theme});
    rtu4.WriteThemeSet(Empty(), Empty(), Empty(), theme);
    ASSERT_EQ(store.commands.size(), 2u);
    EXPECT_EQ(store.commands[0].item, kItemOnOffTimes);
    EXPECT_EQ(store.commands[0].caption, "向A发出设置开关灯时间的命令.");
    EXPECT_EQ(TakePayloads(),
              (std::vector<std::string>{
                  "02 00 02 80 00 00 00 03 20 06 00 00 03 80 00 00 00 03 20 06 00 00 03", "00 00 00"}));
}

TEST_F(RtuRequests, ThemesWriteOnlyTheLoopsTheStationUses) {
    // The loop mask of each action is reduced to the loops in use, so 03 becomes 02.
    station.loopsInUse = 0x0002;
    rtu42.WriteNormalTheme(SunsetToSix());
    EXPECT_EQ(TakePayloads(), (std::vector<std::string>{"02 80 00 00 00 02 20 06 00 00 02"}));
}

TEST_F(RtuRequests, AThemeThatCannotBecomeActionsWritesNothing) {
    TTheme relativeFirst = SunsetToSix();
    // A relative on-time in the first pair cannot be turned into actions. WriteAllThemes then
    // writes none of its three themes, not even the empty ones.
    relativeFirst[0].Pairs[0].OnTimeMode = kModeRelative;
    TTheme loopNine = Empty();
    loopNine[8] = SunsetToSix()[0];

    rtu42.WriteNormalTheme(relativeFirst);
    rtu42.WriteAllThemes({Empty(), Empty(), relativeFirst});
    rtu4.WriteHolidayTheme(loopNine); // a TRtu4 action holds loops 1..8 only
    EXPECT_TRUE(store.commands.empty());
    // TRtu42 carries loop 9 as bit 8 of its two-byte mask, 01 00.
    rtu42.WriteHolidayTheme(loopNine);
    EXPECT_EQ(TakePayloads(), (std::vector<std::string>{"02 80 00 00 01 00 20 06 00 01 00"}));

    // TryMakeTimeTable only reports whether the conversion works; it queues nothing.
    EXPECT_TRUE(rtu42.TryMakeTimeTable(SunsetToSix(), TTempTheme{}));
    EXPECT_FALSE(rtu42.TryMakeTimeTable(relativeFirst, TTempTheme{}));
    EXPECT_TRUE(store.commands.empty());
}

TEST_F(RtuRequests, HolidaysAreSentAsBcdMonthDayPairsClosedByZero) {
    THolidaysList holidays;
    holidays.Clear();
    // Pairs go out in the order they were added, not by date, so 25 December comes before 1
    // January, followed by the closing 00. An empty list sends only the 00.
    holidays.Add(At(2014, 12, 25));
    holidays.Add(At(2014, 1, 1));
    rtu42.WriteHolidays(holidays);
    holidays.Clear();
    rtu42.WriteHolidays(holidays);
    EXPECT_EQ(TakePayloads(), (std::vector<std::string>{"12 25 01 01 00", "00"}));
}

TEST(RtuRequestsWithoutStore, QueueingRaisesTheStoreMessage) {
    FakeStation station;
    // No RecordingStore exists here, so no store is installed, and the first command that reaches
    // the store throws GeneralError with the store's message.
    TRtu42 rtu(1, &station, "");
    try {
        rtu.ReadItem(kItemRtuClock);
        FAIL() << "queued without a store";
    } catch (const GeneralError& e) {
        EXPECT_STREQ(e.what(), "无法连接到数据库.");
    }
    EXPECT_THROW(rtu.WriteRtuAddress(5), GeneralError);
    rtu.WriteRtuAddress(0); // refused before it reaches the store
}

} // namespace
} // namespace brellis
