// Both frame layouts byte by byte: building, validity, matching of replies to requests, payloads.
#include <gtest/gtest.h>

#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Scramble.h"
#include "util/Error.h"
#include "util/Hex.h"

namespace brellis {
namespace {

// FramingOf returns the base Framing; the casts reach the members of each concrete framing, which
// these tests call directly without changing the process-wide choice.
const NativeFraming& Native() {
    return static_cast<const NativeFraming&>(FramingOf(FramingKind::Native));
}
const ModbusFraming& Modbus() {
    return static_cast<const ModbusFraming&>(FramingOf(FramingKind::Modbus));
}

// A Modbus data reply as a controller sends it: address, function 3, byte count, payload, check.
Bytes ModbusDataReply(int address, const Bytes& payload) {
    Bytes reply;
    reply += static_cast<char>(address);
    reply += '\x03';
    // The byte count is the payload length in a single byte; the payloads passed here are all
    // short.
    reply += static_cast<char>(payload.size());
    reply += payload;
    // The check goes on last, so the reply passes IsCheckValid and can answer a request in
    // IsReplyTo.
    Modbus().AppendCheck(reply);
    return reply;
}

TEST(Framing, BuildsTheKnownRequestsByteForByte) {
    // Native read: start FA, address 01, kind 47 ('G', as the field test below reads it), length
    // 03, item 52 (kItemRtuClock), then two check bytes; an empty payload gives length 3.
    EXPECT_EQ(BytesToHex(Native().BuildReadFrame(1, kItemRtuClock, {})), "FA 01 47 03 52 B8 95");
    // Modbus read: address 01, function 03, register 0x0320 of kItemRtuClock, quantity 00 02, then
    // the check.
    EXPECT_EQ(BytesToHex(Modbus().BuildReadFrame(1, kItemRtuClock, {})), "01 03 03 20 00 02 C5 85");
    // Modbus write: function 0x10, register 0x0332, quantity 1, byte count 2, the single payload
    // byte padded with 00 to a whole register, then the check.
    EXPECT_EQ(BytesToHex(Modbus().BuildWriteFrame(1, kItemRtuAddress, HexToBytes("05"))),
              "01 10 03 32 00 01 02 05 00 92 12");
}

TEST(Framing, SendsTheLowEightBitsOfAddressAndItem) {
    // Address 300 is 0x12C; only 0x2C goes out, in the second native byte and the first Modbus
    // byte.
    EXPECT_EQ(ByteAt(Native().BuildReadFrame(300, kItemRtuClock, {}), 1), 0x2C);
    EXPECT_EQ(ByteAt(Modbus().BuildReadFrame(300, kItemRtuClock, {}), 0), 0x2C);
    // Item ids are cut the same way, so kItemRtuClock + 256 builds the very same frame.
    EXPECT_EQ(Native().BuildReadFrame(1, kItemRtuClock + 256, {}),
              Native().BuildReadFrame(1, kItemRtuClock, {}));
}

TEST(Framing, CheckValuesOfBothFramings) {
    // Check values of the nine ASCII digits in each framing.
    EXPECT_EQ(Native().CalcCheck("123456789"), 0x31C3);
    EXPECT_EQ(Modbus().CalcCheck("123456789"), 0x374B); // the standard 0x4B37, low byte first on the wire
    Bytes modbus = "123456789";
    // AppendCheck writes CalcCheck's value high byte first, so 0x374B lands as 37 then 4B after
    // the digits.
    Modbus().AppendCheck(modbus);
    EXPECT_EQ(BytesToHex(modbus.substr(9)), "37 4B");
    EXPECT_TRUE(Modbus().IsCheckValid(modbus));
    // The native check is computed differently, so the same bytes fail it; a single byte is too
    // short to hold any check.
    EXPECT_FALSE(Native().IsCheckValid(modbus));
    EXPECT_FALSE(Native().IsCheckValid("\x31"));
}

TEST(Framing, ProcessWideFramingDefaultsToNativeAndScopesRestoreIt) {
    // The framing is process-wide state; each ScopedFraming restores the kind that was current
    // when it was made, so nested scopes unwind to Modbus and then to Native.
    EXPECT_EQ(CurrentFramingKind(), FramingKind::Native);
    {
        ScopedFraming modbus(FramingKind::Modbus);
        EXPECT_EQ(CurrentFraming().Kind(), FramingKind::Modbus);
        {
            ScopedFraming native(FramingKind::Native);
            EXPECT_EQ(CurrentFraming().Kind(), FramingKind::Native);
        }
        EXPECT_EQ(CurrentFramingKind(), FramingKind::Modbus);
    }
    EXPECT_EQ(CurrentFramingKind(), FramingKind::Native);
}

TEST(NativeFraming, ReadsTheFieldsOfAValidFrame) {
    const Bytes frame = HexToBytes("FA 01 47 03 52 B8 95");
    EXPECT_EQ(Native().ItemOfFrame(frame), kItemRtuClock);
    EXPECT_EQ(Native().KindOfFrame(frame), 'G');
    EXPECT_EQ(Native().AddressOfFrame(frame), 1);
    // A read frame carries no payload.
    EXPECT_EQ(Native().PayloadOfFrame(frame), "");
    EXPECT_TRUE(Native().IsDataReply(frame));
}

TEST(NativeFraming, RejectsEveryDamagedFrame) {
    const Bytes good = HexToBytes("FA 01 47 03 52 B8 95");
    std::vector<Bytes> bad;
    // Flipping bit 0x10 of each byte in turn spoils the start byte, address, kind, length, item or
    // check in seven separate frames.
    for (std::size_t i = 0; i < good.size(); ++i) {
        Bytes b = good;
        b[i] = static_cast<char>(ByteAt(b, i) ^ 0x10);
        bad.push_back(b);
    }
    // Length 04 claims one byte more than the frame has, and the old check no longer covers the
    // changed byte.
    Bytes longer = good;
    longer[3] = '\x04';
    bad.push_back(longer);
    // A length that disagrees with the size, under a correct check.
    Bytes lying = HexToBytes("FA 01 47 04 52");
    Native().AppendCheck(lying);
    bad.push_back(lying);
    // Item 0x51 is not in the catalogue.
    Bytes unnamed = HexToBytes("FA 01 47 03 51");
    Native().AppendCheck(unnamed);
    bad.push_back(unnamed);
    // One byte short and one stray byte over: the frame size must agree exactly with its length
    // byte.
    bad.push_back(good.substr(0, 6));
    bad.push_back(good + '\x00');
    for (const Bytes& b : bad) {
        SCOPED_TRACE(BytesToHex(b));
        // Every invalid frame reads as the empty value of each accessor: kNoItem, kind 0, address
        // 0 and an empty payload.
        EXPECT_EQ(Native().ItemOfFrame(b), kNoItem);
        EXPECT_EQ(Native().KindOfFrame(b), 0);
        EXPECT_EQ(Native().AddressOfFrame(b), 0);
        EXPECT_EQ(Native().PayloadOfFrame(b), "");
    }
}

TEST(NativeFraming, KindOtherThanReadOrWriteHasNoAddress) {
    // Kind 0x58 ('X') is neither read nor write: item and kind still come out, but the address
    // reads 0 even though the frame carries 07.
    Bytes frame = HexToBytes("FA 07 58 03 52");
    Native().AppendCheck(frame);
    EXPECT_EQ(Native().ItemOfFrame(frame), kItemRtuClock);
    EXPECT_EQ(Native().KindOfFrame(frame), 'X');
    EXPECT_EQ(Native().AddressOfFrame(frame), 0);
}

TEST(NativeFraming, MatchesRepliesByAddressKindAndItem) {
    const Bytes request = Native().BuildReadFrame(1, kItemRtuClock, {});
    // An eight-byte clock payload for the replies; the read request itself carries none.
    const Bytes clock = HexToBytes("20 14 07 31 18 45 59 04");
    struct Case {
        const char* what;
        Bytes reply;
        bool answers;
    };
    // badCheck has its last check byte flipped; notStart has its start byte changed from FA to FB.
    Bytes badCheck = Native().BuildReadFrame(1, kItemRtuClock, clock);
    badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
    Bytes notStart = Native().BuildReadFrame(1, kItemRtuClock, clock);
    notStart[0] = '\xFB';
    const Case cases[] = {
        {"data reply", Native().BuildReadFrame(1, kItemRtuClock, clock), true},
        {"write kind to a read", Native().BuildWriteFrame(1, kItemRtuClock, clock), false},
        {"other address", Native().BuildReadFrame(2, kItemRtuClock, clock), false},
        {"other item", Native().BuildReadFrame(1, kItemRtuAddress, clock), false},
        {"bad check", badCheck, false},
        {"no start byte", notStart, false},
        {"too short", Bytes("\xFA\x01\x47\x03\x52", 5), false},
    };
    // A reply to a read must be a valid frame of the same kind, address and item; only the data
    // reply passes.
    for (const Case& c : cases)
        EXPECT_EQ(Native().IsReplyTo(request, c.reply), c.answers) << c.what;
    // A write is acknowledged by a write frame with the same address and item and an empty
    // payload.
    const Bytes write = Native().BuildWriteFrame(1, kItemRtuAddress, "\x05");
    EXPECT_TRUE(Native().IsReplyTo(write, Native().BuildWriteFrame(1, kItemRtuAddress, {})));
    // A truncated request is answered by nothing, not even the full frame it was cut from.
    EXPECT_FALSE(Native().IsReplyTo(request.substr(0, 6), request));
}

TEST(NativeFraming, RefusesPayloadsTheLengthByteCannotCount) {
    // The length byte counts item, payload and the two check bytes: 1 + 252 + 2 = 255 still fits,
    // and with the four header bytes the frame is 259; 253 would need 256 and throws.
    EXPECT_EQ(Native().BuildWriteFrame(1, kItemVersion, Bytes(252, 'x')).size(), 259u);
    EXPECT_THROW(Native().BuildWriteFrame(1, kItemVersion, Bytes(253, 'x')), GeneralError);
}

TEST(ModbusFraming, ItemComesFromTheRegisterOfTheFrame) {
    EXPECT_EQ(Modbus().ItemOfFrame(HexToBytes("01 03 03 20 00 02 C5 85")), kItemRtuClock);
    // Register 0x0400 makes a well-formed frame with no table row, so the item is 0 rather than
    // kNoItem.
    Bytes unknownRegister = HexToBytes("01 03 04 00 00 02");
    Modbus().AppendCheck(unknownRegister);
    EXPECT_EQ(Modbus().ItemOfFrame(unknownRegister), 0);
    // A register without a catalogue entry still names its id.
    Bytes reg167 = HexToBytes("01 03 03 2A 00 02");
    Modbus().AppendCheck(reg167);
    // Register 0x032A maps to id 167 even though ItemName(167) gives the unknown name.
    EXPECT_EQ(Modbus().ItemOfFrame(reg167), 167);
    // Function 06, a spoiled check byte and a frame cut before its check all give kNoItem, the
    // mark of a frame that cannot be read.
    Bytes otherFunction = HexToBytes("01 06 03 20 00 02");
    Modbus().AppendCheck(otherFunction);
    EXPECT_EQ(Modbus().ItemOfFrame(otherFunction), kNoItem);
    EXPECT_EQ(Modbus().ItemOfFrame(HexToBytes("01 03 03 20 00 02 C5 86")), kNoItem);
    EXPECT_EQ(Modbus().ItemOfFrame(HexToBytes("01 03 03 20 00")), kNoItem);
}

TEST(ModbusFraming, KindAndAddressNeedNoCheck) {
    // Kind and address come from the first two bytes alone, so they are read without the check
    // being tested.
    const Bytes broken = HexToBytes("07 03 02 00 00 00");
    EXPECT_EQ(Modbus().KindOfFrame(broken), 3);
    EXPECT_EQ(Modbus().AddressOfFrame(broken), 7);
    EXPECT_TRUE(Modbus().IsDataReply(broken));
    // Two bytes are enough for the kind; a single byte gives 0.
    EXPECT_EQ(Modbus().KindOfFrame(HexToBytes("07 10")), 16);
    // A function 06 frame gives address 0, while the 03 frame above and the 0x10 writes further
    // down give their address.
    EXPECT_EQ(Modbus().AddressOfFrame(HexToBytes("07 06 00 00")), 0);
    EXPECT_EQ(Modbus().KindOfFrame(HexToBytes("07")), 0);
    // Function 0x10 is not a data reply; the 03 frame above is.
    EXPECT_FALSE(Modbus().IsDataReply(HexToBytes("07 10")));
}

TEST(ModbusFraming, PayloadIsEverythingAfterTheByteCountWithoutCheck) {
    EXPECT_EQ(BytesToHex(Modbus().PayloadOfFrame(ModbusDataReply(1, HexToBytes("AA BB CC DD")))),
              "AA BB CC DD");
    // The payload is everything after the byte count except the last two bytes, which are dropped
    // as check without being tested.
    EXPECT_EQ(BytesToHex(Modbus().PayloadOfFrame(HexToBytes("01 03 02 12 34 00 00"))), "12 34");
    // Byte count 0 gives an empty payload, and so does a frame holding only address and function.
    EXPECT_EQ(Modbus().PayloadOfFrame(HexToBytes("01 03 00 00 00")), "");
    EXPECT_EQ(Modbus().PayloadOfFrame(HexToBytes("01 03")), "");
}

TEST(ModbusFraming, AnyRegisterIsAnsweredBySameAddressAndFunction) {
    const Bytes request = Modbus().BuildReadFrame(1, kItemRtuClock, {});
    // A Modbus reply names no register, so a read is answered by any valid data reply from the
    // same address with function 03 whose byte count matches its data.
    EXPECT_TRUE(Modbus().IsReplyTo(request, ModbusDataReply(1, HexToBytes("20 14 07 31"))));
    EXPECT_TRUE(Modbus().IsReplyTo(Modbus().BuildReadFrame(1, kItemVersion, {}), ModbusDataReply(1, "v1")));
    // A reply from address 2 does not answer a request to address 1.
    EXPECT_FALSE(Modbus().IsReplyTo(request, ModbusDataReply(2, "v1")));
    const Bytes write = Modbus().BuildWriteFrame(1, kItemRtuAddress, "\x05");
    // A write frame has function 0x10 and answers no read.
    EXPECT_FALSE(Modbus().IsReplyTo(request, write));
    // The acknowledgement is the write's first six bytes (address, function, register, quantity)
    // under a fresh check.
    Bytes ack = write.substr(0, 6);
    Modbus().AppendCheck(ack);
    EXPECT_TRUE(Modbus().IsReplyTo(write, ack));
    Bytes badCheck = ModbusDataReply(1, "v1");
    badCheck.back() = static_cast<char>(badCheck.back() ^ 1);
    EXPECT_FALSE(Modbus().IsReplyTo(request, badCheck));
    EXPECT_FALSE(Modbus().IsReplyTo(request, HexToBytes("01 03 00 20 F0")));
}

// A Modbus reply does not name its item: an acknowledgement that echoes another register or quantity, and
// a data reply whose byte count is not the data it carries, answer something else.
TEST(ModbusFraming, AnAcknowledgementMustEchoTheRegisterAndQuantityWritten) {
    const Bytes write = Modbus().BuildWriteFrame(1, kItemOffCorrection, HexToBytes("05 00"));
    // Turns hex into a frame with a correct check appended, so each case differs only in the bytes
    // given.
    const auto ack = [](const char* hex) {
        Bytes bytes = HexToBytes(hex);
        Modbus().AppendCheck(bytes);
        return bytes;
    };
    const std::string head = BytesToHex(write.substr(0, 6));
    ASSERT_EQ(head.substr(0, 5), "01 10");
    EXPECT_TRUE(Modbus().IsReplyTo(write, ack(head.c_str())));
    // Same quantity, different register.
    const Bytes otherRegister = Modbus().BuildWriteFrame(1, kItemOnCorrection, HexToBytes("05 00"));
    EXPECT_FALSE(Modbus().IsReplyTo(write, ack(BytesToHex(otherRegister.substr(0, 6)).c_str())));
    // Four payload bytes make quantity 2, so this echo differs in quantity only.
    const Bytes otherQuantity = Modbus().BuildWriteFrame(1, kItemOffCorrection, HexToBytes("05 00 00 00"));
    EXPECT_FALSE(Modbus().IsReplyTo(write, ack(BytesToHex(otherQuantity.substr(0, 6)).c_str())));
    // One extra byte before the check makes the acknowledgement the wrong size.
    EXPECT_FALSE(Modbus().IsReplyTo(write, ack((head + " 00").c_str())));

    const Bytes read = Modbus().BuildReadFrame(1, kItemOffCorrection, {});
    // Byte count 2 matches the two data bytes; counts 4 and 1 do not, whatever register was read.
    EXPECT_TRUE(Modbus().IsReplyTo(read, ack("01 03 02 05 00")));
    EXPECT_FALSE(Modbus().IsReplyTo(read, ack("01 03 04 05 00")));
    EXPECT_FALSE(Modbus().IsReplyTo(read, ack("01 03 01 05 00")));
}

TEST(ModbusFraming, WritePadsOddPayloadsToWholeRegisters) {
    const Bytes even = Modbus().BuildWriteFrame(1, kItemLongitude, HexToBytes("2E 7C"));
    // Two bytes fill one register: quantity 1, byte count 2.
    EXPECT_EQ(BytesToHex(even.substr(0, even.size() - 2)), "01 10 03 34 00 01 02 2E 7C");
    const Bytes odd = Modbus().BuildWriteFrame(1, kItemLightThresholds, HexToBytes("00 32 00 64 05"));
    // Five bytes need three registers: quantity 3, byte count 6, and one 00 of padding before the
    // check.
    EXPECT_EQ(BytesToHex(odd.substr(0, odd.size() - 2)), "01 10 03 38 00 03 06 00 32 00 64 05 00");
    // The check is computed over the padded frame.
    EXPECT_TRUE(Modbus().IsCheckValid(odd));
    // Items without a register still go out, with register 0.
    EXPECT_EQ(BytesToHex(Modbus().BuildWriteFrame(1, kItemRestart, "RESET").substr(0, 4)), "01 10 00 00");
    // A seven-byte header, 254 data bytes and two check bytes make 263; 255 bytes would pad to
    // 256, which the byte count cannot hold, so the build throws.
    EXPECT_EQ(Modbus().BuildWriteFrame(1, kItemVersion, Bytes(254, 'x')).size(), 263u);
    EXPECT_THROW(Modbus().BuildWriteFrame(1, kItemVersion, Bytes(255, 'x')), GeneralError);
}

// A reply is known complete from its header; every prefix shorter than the header tells nothing, and
// bytes that do not start a reply never get a size, so they wait for the line to fall quiet.
TEST(Framing, ReplySizeComesFromTheHeaderAlone) {
    // The length byte here is 0x0B (11), covering item, eight payload bytes and check, so the
    // whole reply is 4 + 11 = 15 bytes.
    const Bytes nativeData = Native().BuildReadFrame(1, kItemRtuClock, HexToBytes("20 24 03 01 12 00 00 05"));
    const Bytes nativeAck = Native().BuildWriteFrame(1, kItemRtuClock, {});
    const Bytes modbusData = ModbusDataReply(1, HexToBytes("20 24 03 01"));
    const Bytes modbusAck = HexToBytes("01 10 03 20 00 04 00 00");
    // Function 0x83 has the high bit set; such a refusal is five bytes long.
    const Bytes modbusRefusal = HexToBytes("01 83 02 00 00");
    struct Case {
        const Framing& framing;
        Bytes reply;
        std::size_t headerSize;
    };
    // Header sizes: native needs the four bytes up to its length byte, a Modbus data reply needs
    // address, function and byte count, and an acknowledgement or refusal needs only address and
    // function, whose size follows from the function.
    const Case cases[] = {
        {Native(), nativeData, 4}, {Native(), nativeAck, 4},     {Modbus(), modbusData, 3},
        {Modbus(), modbusAck, 2},  {Modbus(), modbusRefusal, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(BytesToHex(c.reply));
        // Every prefix shorter than the header gives 0, meaning the size is not known yet.
        for (std::size_t n = 0; n < c.headerSize; ++n)
            EXPECT_EQ(c.framing.ReplySizeOf(c.reply.substr(0, n)), 0u) << n;
        // As soon as the header is in, the size of the whole reply is known, before the rest
        // arrives.
        EXPECT_EQ(c.framing.ReplySizeOf(c.reply.substr(0, c.headerSize)), c.reply.size());
        // The header alone decides, whatever the check: a spoiled check is found by the caller.
        EXPECT_EQ(c.framing.ReplySizeOf(c.reply.substr(0, c.reply.size() - 1) + '\x00'), c.reply.size());
    }
    // The length byte of a scrambled native frame is left as it is.
    EXPECT_EQ(Native().ReplySizeOf(ScrambleFrame(nativeData, 11)), nativeData.size());
    // Noise in front, and functions no reply carries.
    EXPECT_EQ(Native().ReplySizeOf(HexToBytes("13 FA 01 47 0B")), 0u);
    // Address 13 followed by function 0x37 gives no size, and neither does function 06 or its
    // refusal 0x86.
    EXPECT_EQ(Modbus().ReplySizeOf(HexToBytes("13 37 00 C4 5E 81")), 0u);
    EXPECT_EQ(Modbus().ReplySizeOf(HexToBytes("01 06 00 01 00 03")), 0u);
    EXPECT_EQ(Modbus().ReplySizeOf(HexToBytes("01 86 02")), 0u);
}

TEST(Framing, EveryCatalogueItemSurvivesBuildAndParseInBothFramings) {
    const Bytes payload = HexToBytes("01 02 03");
    // Every catalogued item must build and parse back in both framings, from the same fixed
    // payload.
    for (const ItemInfo& info : ItemCatalogue()) {
        SCOPED_TRACE(info.id);
        const Bytes read = Native().BuildReadFrame(9, info.id, {});
        EXPECT_EQ(Native().ItemOfFrame(read), info.id);
        EXPECT_EQ(Native().KindOfFrame(read), 'G');
        EXPECT_EQ(Native().AddressOfFrame(read), 9);
        EXPECT_EQ(Native().PayloadOfFrame(read), "");
        const Bytes write = Native().BuildWriteFrame(9, info.id, payload);
        EXPECT_EQ(Native().ItemOfFrame(write), info.id);
        EXPECT_EQ(Native().KindOfFrame(write), 'P');
        EXPECT_EQ(Native().AddressOfFrame(write), 9);
        EXPECT_EQ(Native().PayloadOfFrame(write), payload);
        EXPECT_TRUE(Native().IsReplyTo(read, Native().BuildReadFrame(9, info.id, payload)));

        // A Modbus frame carries a register rather than an item, so an item without a register
        // reads back as 0.
        const int modbusItem = RegisterOfItem(info.id) != 0 ? info.id : 0;
        const Bytes mread = Modbus().BuildReadFrame(9, info.id, {});
        EXPECT_EQ(Modbus().ItemOfFrame(mread), modbusItem);
        EXPECT_EQ(Modbus().KindOfFrame(mread), 3);
        EXPECT_EQ(Modbus().AddressOfFrame(mread), 9);
        const Bytes mwrite = Modbus().BuildWriteFrame(9, info.id, payload);
        EXPECT_EQ(Modbus().ItemOfFrame(mwrite), modbusItem);
        EXPECT_EQ(Modbus().KindOfFrame(mwrite), 16);
        EXPECT_EQ(Modbus().AddressOfFrame(mwrite), 9);
        // The write payload starts after the seven header bytes: address, function, register,
        // quantity and byte count.
        EXPECT_EQ(mwrite.substr(7, payload.size()), payload);
        const Bytes reply = ModbusDataReply(9, payload);
        EXPECT_EQ(Modbus().PayloadOfFrame(reply), payload);
        EXPECT_TRUE(Modbus().IsReplyTo(mread, reply));
    }
}

} // namespace
} // namespace brellis
