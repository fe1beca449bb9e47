// The controller class tree: construction, the decode operations of each generation, the class-level
// frame operations and the buffer operations with their result codes.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/Scramble.h"
#include "support/DirectCableStation.h"
#include "util/Clock.h"
#include "util/Error.h"
#include "util/Hex.h"

namespace brellis {
namespace {

// Gives the operations that the root and TRtu456 leave abstract, so that their own behaviour can be tested.
template <typename Base> class Concrete : public Base {
public:
    // Gives address 1 and the test's station. Every stub returns a neutral value, so only the base
    // class behaviour under test has any effect.
    explicit Concrete(const RtuStationView* station) : Base(0, 1, station, "") {}
    Bytes BuildRoutedRead(int, const Bytes&) const override { return {}; }
    bool IsThemeItem(int) const override { return false; }
    void WriteTempTheme(const TTempTheme&) override {}
    void WriteClockNow() override {}
    void QueueReads(bool, bool, TDateTime, TDateTime, bool) override {}
    void RefreshRequest(int, Bytes&) const override {}
    void WriteTheme(const TTheme&) override {}
    bool TryMakeTimeTable(const TTheme&, const TTempTheme&) override { return false; }
    bool DecodeReply(int, const Bytes&, RtuData&) override { return false; }
    void WriteAllThemes(const TRtu4AllFixedThemes&) override {}
    void WriteNormalTheme(const TTheme&) override {}
    void WriteHolidayTheme(const TTheme&) override {}
    void WriteWeekendTheme(const TTheme&) override {}
    void WriteAlwaysOffLoops(std::uint32_t) override {}
    void WriteTempOnLoops(std::uint32_t) override {}
};

// The root's own behaviour, which TRtu456 and TRtu4 partly replace.
using RootRtu = Concrete<TRtu>;
using Rtu456 = Concrete<TRtu456>;

class RtuTest : public ::testing::Test {
protected:
    // TRtu4 gets an init text so the construction test can check that it is kept.
    test::DirectCableStation station{"A"};
    RootRtu root{&station};
    Rtu456 rtu456{&station};
    TRtu4 rtu4{1, &station, "13800000000"};
    TRtu42 rtu42{1, &station, ""};
};

TEST_F(RtuTest, ConstructionSetsTheFieldsAndNeedsAStation) {
    // The device type tells the generations apart: 3 for TRtu4 and 11 for TRtu42. These are also
    // the kinds that ScrambleFrame scrambles.
    EXPECT_EQ(rtu4.DeviceType(), 3);
    EXPECT_EQ(rtu42.DeviceType(), 11);
    EXPECT_EQ(rtu4.Address(), 1);
    EXPECT_EQ(rtu4.InitText(), "13800000000");
    EXPECT_EQ(rtu4.Station(), &station);
    // SetAddress keeps values above a byte as given.
    rtu42.SetAddress(300);
    EXPECT_EQ(rtu42.Address(), 300);
    try {
        // A null station makes the constructor of either generation throw GeneralError, whose
        // message names the parameter.
        TRtu42 orphan(1, nullptr, "");
        FAIL() << "constructed without a station";
    } catch (const GeneralError& e) {
        EXPECT_STREQ(e.what(), "Invalid Data: aStation.");
    }
    EXPECT_THROW(TRtu4(1, nullptr, ""), GeneralError);
}

TEST_F(RtuTest, DecodeWordTakesExactlyTwoBytesAtTheRootOnly) {
    // The root reads exactly two bytes, high byte first; any other length gives 0xFFFF.
    EXPECT_EQ(root.DecodeWord(HexToBytes("12 34")), 0x1234);
    EXPECT_EQ(root.DecodeWord(HexToBytes("12")), 0xFFFF);
    EXPECT_EQ(root.DecodeWord(HexToBytes("12 34 56")), 0xFFFF);
    EXPECT_EQ(rtu456.DecodeWord(HexToBytes("12 34")), 0x1234);
    // TRtu4 and TRtu42 return 0xFFFF even for two valid bytes, while TRtu456 keeps the root's
    // behaviour.
    EXPECT_EQ(rtu4.DecodeWord(HexToBytes("12 34")), 0xFFFF);
    EXPECT_EQ(rtu42.DecodeWord(HexToBytes("00 01")), 0xFFFF);
}

TEST_F(RtuTest, DecodeReadingOfEachGeneration) {
    // Root: three BCD bytes.
    EXPECT_FLOAT_EQ(root.DecodeReading(HexToBytes("12 34 56")), 12345.6f);
    // 12 34 56 holds the digits 123456 read as tenths, giving 12345.6. A non-decimal nibble or a
    // fourth byte gives 0.
    EXPECT_EQ(root.DecodeReading(HexToBytes("12 3A 56")), 0);
    EXPECT_EQ(root.DecodeReading(HexToBytes("12 34 56 78")), 0);
    // TRtu456 and below: four BCD bytes, each raised by 0x33 on the wire, lowest digits first.
    const Bytes meter = HexToBytes("45 67 89 AB"); // 12 34 56 78
    // Taking 0x33 from each byte turns 45 67 89 AB into 12 34 56 78. Reversed to 78 56 34 12 and
    // read as hundredths, they give 785634.12.
    EXPECT_FLOAT_EQ(rtu456.DecodeReading(meter), 785634.12f);
    EXPECT_FLOAT_EQ(rtu4.DecodeReading(meter), 785634.12f);
    EXPECT_FLOAT_EQ(rtu42.DecodeReading(meter), 785634.12f);
    EXPECT_EQ(rtu42.DecodeReading(HexToBytes("45 67 89 3D")), 0); // 0x3D - 0x33 = 0x0A is no BCD byte
    EXPECT_EQ(rtu42.DecodeReading(HexToBytes("00 67 89 AB")), 0); // 0x00 - 0x33 wraps to 0xCD
    EXPECT_EQ(rtu42.DecodeReading(HexToBytes("45 67 89")), 0);
}

TEST_F(RtuTest, DecodeScaledAndFractionAtTheRootAndZeroBelow) {
    // Only the low 12 bits count, so 0FFF and FFFF both give the full scale 4095/4095*292 = 292. A
    // single byte gives 0.
    EXPECT_FLOAT_EQ(root.DecodeScaled(HexToBytes("0F FF")), 292.0f);
    EXPECT_FLOAT_EQ(root.DecodeScaled(HexToBytes("FF FF")), 292.0f);
    EXPECT_FLOAT_EQ(root.DecodeScaled(HexToBytes("07 FF")), static_cast<float>(2047 / 4095.0 * 292));
    EXPECT_EQ(root.DecodeScaled(HexToBytes("00 00")), 0);
    EXPECT_EQ(root.DecodeScaled(HexToBytes("0F")), 0);
    // Raw values up to 40 read as 0, and from 41 upward as value/4095. 0x1388 (5000) comes out as
    // 4094/4095, and three bytes give 0.
    EXPECT_EQ(root.DecodeFraction(HexToBytes("00 28")), 0);                  // 40
    EXPECT_FLOAT_EQ(root.DecodeFraction(HexToBytes("00 29")), 41 / 4095.0f); // 41
    EXPECT_FLOAT_EQ(root.DecodeFraction(HexToBytes("13 88")), 4094 / 4095.0f);
    EXPECT_EQ(root.DecodeFraction(HexToBytes("13 88 00")), 0);
    // TRtu4 and TRtu42 return 0 from both decoders whatever the input.
    EXPECT_EQ(rtu4.DecodeScaled(HexToBytes("07 FF")), 0);
    EXPECT_EQ(rtu42.DecodeFraction(HexToBytes("07 FF")), 0);
}

TEST_F(RtuTest, SmallOperationsOfEachGeneration) {
    // MapCode passes codes through unchanged, negative ones included.
    EXPECT_EQ(root.MapCode(7), 7);
    EXPECT_EQ(rtu42.MapCode(-3), -3);
    EXPECT_FALSE(root.SupportsQuery(1));
    EXPECT_TRUE(rtu42.SupportsQuery(1));
    // Only items 52 to 54, the three theme items, count as theme items.
    for (int item : {51, 52, 53, 54, 55})
        EXPECT_EQ(rtu42.IsThemeItem(item), item >= 52 && item <= 54) << item;
    // The root gives 未知 even for the clock item; TRtu42 names the clock item but gives 未知 for
    // 0x51.
    EXPECT_EQ(TRtu::ItemName(kItemRtuClock), "未知");
    EXPECT_EQ(TRtu42::ItemName(kItemRtuClock), "RTU时钟");
    EXPECT_EQ(TRtu42::ItemName(0x51), "未知");
    const Bytes frame = HexToBytes("FA 01 47 03 52 B8 95");
    // The root gives 0 for both kind and address, while TRtu42 finds kind 'G' (0x47) and address 1
    // in the native frame.
    EXPECT_EQ(TRtu::KindOfFrame(frame), 0);
    EXPECT_EQ(TRtu::AddressOfFrame(frame), 0);
    EXPECT_EQ(TRtu42::KindOfFrame(frame), 'G');
    EXPECT_EQ(TRtu42::AddressOfFrame(frame), 1);
}

TEST_F(RtuTest, ClassOperationsFollowTheCurrentFraming) {
    // These static operations consult the current framing on each call, so the same call gives a
    // different result inside the ScopedFraming below.
    EXPECT_EQ(BytesToHex(TRtu42::BuildReadFrame(1, kItemRtuClock, {})), "FA 01 47 03 52 B8 95");
    EXPECT_EQ(TRtu42::CalcCheck("123456789"), 0x31C3);
    // A read frame counts as a data reply and a write frame does not.
    EXPECT_TRUE(TRtu42::IsDataReply(TRtu42::BuildReadFrame(1, kItemRtuClock, "x")));
    EXPECT_FALSE(TRtu42::IsDataReply(TRtu42::BuildWriteFrame(1, kItemRtuClock, "x")));
    ScopedFraming modbus(FramingKind::Modbus);
    const Bytes request = TRtu42::BuildReadFrame(1, kItemRtuClock, {});
    EXPECT_EQ(BytesToHex(request), "01 03 03 20 00 02 C5 85");
    EXPECT_EQ(TRtu42::ItemOfFrame(request), kItemRtuClock);
    EXPECT_EQ(TRtu42::CalcCheck("123456789"), 0x374B);
    Bytes checked = "123456789";
    TRtu42::AppendCheck(checked);
    EXPECT_TRUE(TRtu42::IsCheckValid(checked));
    EXPECT_EQ(BytesToHex(TRtu42::PayloadOfFrame(HexToBytes("01 03 02 12 34 00 00"))), "12 34");
    // Under Modbus, a read of the version item is accepted as the reply to the clock request.
    EXPECT_TRUE(TRtu42::IsReplyTo(request, TRtu42::BuildReadFrame(1, kItemVersion, {})));
    EXPECT_TRUE(TRtu42::IsDataReply(request));
    EXPECT_EQ(BytesToHex(TRtu42::BuildWriteFrame(1, kItemRtuAddress, "\x05")),
              "01 10 03 32 00 01 02 05 00 92 12");
}

TEST_F(RtuTest, ReplyTimeIsNowForAValidFrameOnly) {
    // 41851.75 is a TDateTime in days. Changing the last check byte from 95 to 96 makes the frame
    // invalid, and the reply time becomes 0.
    ManualClock clock(41851.75);
    SetClock(&clock);
    EXPECT_EQ(rtu42.ReplyTime(HexToBytes("FA 01 47 03 52 B8 95")), 41851.75);
    EXPECT_EQ(rtu42.ReplyTime(HexToBytes("FA 01 47 03 52 B8 96")), 0);
    // The clock is uninstalled before the local ManualClock goes out of scope.
    SetClock(nullptr);
}

// Buffer operations: scrambled frames through caller buffers.

struct Parsed {
    int code = -1;
    int length = -1;
    bool isRead = false;
    int item = -1;
    int address = -1;
    Bytes payload;
};

// The scratch array holds 300 bytes whatever bufferSize says, so any declared size up to 300 stays
// inside it. The payload is copied out only on success with a non-negative length, because the
// root leaves length at -1.
Parsed Parse(const TRtu& rtu, const Bytes& data, int bufferSize = 64) {
    std::array<std::uint8_t, 300> buffer{};
    Parsed p;
    p.code =
        rtu.ParseBuffer(reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<int>(data.size()),
                        p.length, bufferSize, buffer.data(), p.isRead, p.item, p.address);
    if (p.code == kBufferDone && p.length >= 0)
        p.payload.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(p.length));
    return p;
}

TEST_F(RtuTest, BuildingIntoABufferScramblesTheFrame) {
    std::array<std::uint8_t, 64> buffer{};
    int length = -1;
    // A buffer of 8 fits the 7-byte read frame. The bytes come out scrambled, and kind 3 serves
    // for the comparison because kinds 3 and 11 scramble alike.
    ASSERT_EQ(rtu42.BuildReadToBuffer(1, kItemRtuClock, length, 8, buffer.data()), kBufferDone);
    const Bytes read(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
    EXPECT_EQ(read, ScrambleFrame(HexToBytes("FA 01 47 03 52 B8 95"), 3));

    const std::uint8_t data[] = {0x05};
    ASSERT_EQ(rtu42.BuildWriteToBuffer(1, kItemRtuAddress, length, 64, buffer.data(), 1, data), kBufferDone);
    const Bytes write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
    // Unscrambling the buffer gives back the plain write frame, so the buffer held its scrambled
    // form.
    EXPECT_EQ(UnscrambleFrame(write), TRtu42::BuildWriteFrame(1, kItemRtuAddress, "\x05"));
}

TEST_F(RtuTest, BuildingIntoABufferReportsUnknownItemsAndSmallBuffers) {
    std::array<std::uint8_t, 64> buffer{};
    int length = -1;
    EXPECT_EQ(rtu42.BuildReadToBuffer(1, 0x51, length, 64, buffer.data()), kBufferUnknownItem);
    // The item is checked in full, so the clock item plus 256 is not taken as the clock item by
    // its low byte.
    EXPECT_EQ(rtu42.BuildReadToBuffer(1, kItemRtuClock + 256, length, 64, buffer.data()), kBufferUnknownItem);
    // The frame must be shorter than the buffer.
    EXPECT_EQ(rtu42.BuildReadToBuffer(1, kItemRtuClock, length, 7, buffer.data()), kBufferTooSmall);
    const std::uint8_t data[] = {0x05};
    EXPECT_EQ(rtu42.BuildWriteToBuffer(1, 0x51, length, 64, buffer.data(), 1, data), kBufferUnknownItem);
    // The single-byte write frame is 8 bytes long, so an 8-byte buffer is already too small.
    EXPECT_EQ(rtu42.BuildWriteToBuffer(1, kItemRtuAddress, length, 8, buffer.data(), 1, data),
              kBufferTooSmall);
    // A negative data length, null data or a null buffer are each reported as malformed.
    EXPECT_EQ(rtu42.BuildWriteToBuffer(1, kItemRtuAddress, length, 64, buffer.data(), -1, data),
              kBufferMalformed);
    EXPECT_EQ(rtu42.BuildWriteToBuffer(1, kItemRtuAddress, length, 64, buffer.data(), 1, nullptr),
              kBufferMalformed);
    EXPECT_EQ(rtu42.BuildReadToBuffer(1, kItemRtuClock, length, 64, nullptr), kBufferMalformed);
    std::array<std::uint8_t, 300> big{};
    // A 300-byte payload fails to build. After all these failures, length still holds the -1 it
    // started with.
    EXPECT_EQ(rtu42.BuildWriteToBuffer(1, kItemVersion, length, 64, buffer.data(), 300, big.data()),
              kBufferFailed);
    EXPECT_EQ(length, -1);
}

TEST_F(RtuTest, ParsingABufferGivesPayloadKindItemAndAddress) {
    // Parsing unscrambles first: the kind 11 scrambling is undone, and address 7 and item 160 come
    // back with the single payload byte.
    const Parsed write = Parse(rtu42, ScrambleFrame(TRtu42::BuildWriteFrame(7, kItemRtuAddress, "\x05"), 11));
    EXPECT_EQ(write.code, kBufferDone);
    EXPECT_FALSE(write.isRead);
    EXPECT_EQ(write.item, kItemRtuAddress);
    EXPECT_EQ(write.address, 7);
    EXPECT_EQ(write.payload, "\x05");

    const Parsed read = Parse(rtu42, ScrambleFrame(HexToBytes("FA 01 47 03 52 B8 95"), 3));
    EXPECT_EQ(read.code, kBufferDone);
    EXPECT_TRUE(read.isRead);
    EXPECT_EQ(read.item, kItemRtuClock);
    // A read request carries no payload, so its length is 0.
    EXPECT_EQ(read.length, 0);
}

TEST_F(RtuTest, ParsingABufferReportsEveryFailure) {
    // 0x58 is neither the read kind 0x47 nor the write kind 0x50. Appending a valid check makes
    // sure the kind fails, not the check.
    Bytes otherKind = HexToBytes("FA 01 58 03 52");
    TRtu42::AppendCheck(otherKind);
    const Bytes payload(40, 'v');
    struct Case {
        const char* what;
        Bytes data;
        int bufferSize;
        int code;
    };
    // Three bytes are too short for a frame, seven bytes with no valid frame count as an unknown
    // item, and address 0 is refused. The payload must also be shorter than the buffer, so 40
    // bytes need a buffer of at least 41.
    const Case cases[] = {
        {"three bytes", HexToBytes("FA 01 47"), 64, kBufferMalformed},
        {"no frame", HexToBytes("01 02 03 04 05 06 07"), 64, kBufferUnknownItem},
        {"unnamed item", TRtu42::BuildReadFrame(1, 0x51, {}), 64, kBufferUnknownItem},
        {"broadcast address", TRtu42::BuildWriteFrame(0, kItemRtuClock, "x"), 64, kBufferMalformed},
        {"neither read nor write", otherKind, 64, kBufferMalformed},
        {"payload as long as the buffer", TRtu42::BuildReadFrame(1, kItemVersion, payload), 40,
         kBufferTooSmall},
        {"payload one shorter than the buffer", TRtu42::BuildReadFrame(1, kItemVersion, payload), 41,
         kBufferDone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(rtu42, c.data, c.bufferSize).code, c.code) << c.what;
    int length = 0;
    bool isRead = false;
    int item = 0;
    int address = 0;
    std::uint8_t buffer[8];
    // A null data pointer is malformed even when the length looks plausible.
    EXPECT_EQ(rtu42.ParseBuffer(nullptr, 7, length, 8, buffer, isRead, item, address), kBufferMalformed);
}

TEST_F(RtuTest, RootBufferOperationsDoNothing) {
    std::array<std::uint8_t, 64> buffer{};
    int length = -1;
    // The root's buffer operations report success but write neither the buffer nor any output, so
    // length and item keep -1.
    EXPECT_EQ(root.BuildReadToBuffer(1, kItemRtuClock, length, 64, buffer.data()), kBufferDone);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(buffer[0], 0);
    const Parsed p = Parse(root, ScrambleFrame(HexToBytes("FA 01 47 03 52 B8 95"), 3));
    EXPECT_EQ(p.code, kBufferDone);
    EXPECT_EQ(p.length, -1);
    EXPECT_EQ(p.item, -1);
}

} // namespace
} // namespace brellis
