// The line scrambling of native frames, its key, and the framing-dependent check value.
#include <gtest/gtest.h>

#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Scramble.h"
#include "util/Hex.h"

namespace brellis {
namespace {

class ScrambleFrameTest : public ::testing::Test {
protected:
    // Built with native framing named explicitly, so the frame stays native even when a test
    // switches the current framing to Modbus.
    const Bytes clockWrite = FramingOf(FramingKind::Native)
                                 .BuildWriteFrame(1, kItemRtuClock, HexToBytes("20 14 07 31 18 45 59 04"));
};

TEST(XorFrom, LeavesTheBytesBeforeThePositionAlone) {
    // The position counts from 1: position 5 XORs the fifth and sixth bytes (44 to BB, 55 to AA),
    // and position 4 starts at 33. A position past the end changes nothing.
    EXPECT_EQ(BytesToHex(XorFrom(HexToBytes("00 11 22 33 44 55"), 0xFF, 5)), "00 11 22 33 BB AA");
    EXPECT_EQ(BytesToHex(XorFrom(HexToBytes("00 11 22 33 44 55"), 0xFF, 4)), "00 11 22 CC BB AA");
    EXPECT_EQ(BytesToHex(XorFrom(HexToBytes("00 11"), 0xFF, 5)), "00 11");
}

TEST(ScrambleFrame, CombinesEveryByteFromTheItemOnWithLengthAndKey) {
    ScopedScrambleKey key(0x5A);
    const Bytes frame = HexToBytes("FA 01 47 03 52 B8 95");
    // key byte: length 0x03 XOR 0x5A = 0x59
    EXPECT_EQ(BytesToHex(ScrambleFrame(frame, 3)), "FA 01 47 03 0B E1 CC");
    // Device kinds 3 and 11 scramble identically.
    EXPECT_EQ(ScrambleFrame(frame, 11), ScrambleFrame(frame, 3));
}

TEST_F(ScrambleFrameTest, ScramblingTwiceRestoresTheFrame) {
    // XOR with the same key byte undoes itself, so for each key and kind, scrambling twice gives
    // the frame back.
    for (std::uint8_t key : {std::uint8_t{0x00}, std::uint8_t{0x5A}, std::uint8_t{0xFF}}) {
        ScopedScrambleKey scoped(key);
        for (std::uint8_t kind : {std::uint8_t{3}, std::uint8_t{11}})
            EXPECT_EQ(ScrambleFrame(ScrambleFrame(clockWrite, kind), kind), clockWrite);
    }
}

TEST_F(ScrambleFrameTest, LeavesShortFramesOtherKindsAndModbusFramesUnchanged) {
    // A four-byte frame has no bytes from the item on, kind 4 is not scrambled, and under Modbus
    // nothing is scrambled.
    EXPECT_EQ(ScrambleFrame(HexToBytes("FA 01 47 03"), 3), HexToBytes("FA 01 47 03"));
    EXPECT_EQ(ScrambleFrame(clockWrite, 4), clockWrite);
    ScopedFraming modbus(FramingKind::Modbus);
    EXPECT_EQ(ScrambleFrame(clockWrite, 3), clockWrite);
}

TEST_F(ScrambleFrameTest, UnscramblingGivesTheFrameBackOnlyWhenThatIsValid) {
    const Bytes scrambled = ScrambleFrame(clockWrite, 11);
    ASSERT_NE(scrambled, clockWrite);
    EXPECT_EQ(UnscrambleFrame(scrambled), clockWrite);
    // Bytes that do not unscramble to a valid frame come back as they were, so a frame that was never
    // scrambled passes through.
    EXPECT_EQ(UnscrambleFrame(clockWrite), clockWrite);
    EXPECT_EQ(UnscrambleFrame(HexToBytes("01 02 03 04 05 06 07 08")), HexToBytes("01 02 03 04 05 06 07 08"));
    EXPECT_EQ(UnscrambleFrame(HexToBytes("FA 01 47 03")), HexToBytes("FA 01 47 03"));
    {
        ScopedScrambleKey otherKey(0x33);
        // With a different key the unscrambled bytes fail the check, so the input comes back
        // unchanged.
        EXPECT_EQ(UnscrambleFrame(scrambled), scrambled);
    }
    ScopedFraming modbus(FramingKind::Modbus);
    EXPECT_EQ(UnscrambleFrame(scrambled), scrambled);
}

TEST(ScrambleKey, DefaultsToTheBuiltInKeyAndScopesRestoreIt) {
    EXPECT_EQ(ScrambleKey(), kDefaultScrambleKey);
    {
        ScopedScrambleKey key(0x12);
        EXPECT_EQ(ScrambleKey(), 0x12);
    }
    EXPECT_EQ(ScrambleKey(), kDefaultScrambleKey);
}

TEST(Crc16, FollowsTheCurrentFraming) {
    EXPECT_EQ(Crc16("123456789"), 0x31C3);
    // The empty input gives 0 in both framings.
    EXPECT_EQ(Crc16(""), 0);
    ScopedFraming modbus(FramingKind::Modbus);
    EXPECT_EQ(Crc16("123456789"), 0x374B);
    EXPECT_EQ(Crc16(""), 0);
}

} // namespace
} // namespace brellis
