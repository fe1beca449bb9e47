// What the operator is shown of a frame: the header fields and check value in both framings, and the
// fields a reply sets, decoded without sending anything.
#include <gtest/gtest.h>

#include "app/FrameReport.h"
#include "protocol/Framing.h"
#include "util/Hex.h"

using namespace brellis;

TEST(FrameReport, DescribesNativeAndModbusFrames) {
    struct Case {
        FramingKind framing;
        const char* hex;
        int item;
        FrameSummary expected;
    };
    const Case cases[] = {
        // A clock reply: address 1, read kind, item 82 with its eight bytes.
        {FramingKind::Native, "FA 01 47 0B 52 20 14 07 31 12 34 56 04 E2 F5", -1,
         {"FA 01 47 0B 52 20 14 07 31 12 34 56 04 E2 F5", 1, 0x47, "读取", 82, "RTU时钟", "20 14 07 31 12 34 56 04",
          true}},
        // The same reply with one byte changed on the way.
        {FramingKind::Native, "FA 01 47 0B 52 20 14 07 31 12 34 57 04 E2 F5", -1,
         {"FA 01 47 0B 52 20 14 07 31 12 34 57 04 E2 F5", 1, 0x47, "读取", 82, "RTU时钟", "20 14 07 31 12 34 57 04",
          false}},
        // A write acknowledgement.
        {FramingKind::Native, "FA 01 50 05 A8 FF FF 39 33", -1,
         {"FA 01 50 05 A8 FF FF 39 33", 1, 0x50, "写入", 168, "经度", "FF FF", true}},
        // A Modbus reply does not name its item: the request's item stands for it.
        {FramingKind::Modbus, "01 03 02 80 00 D9 84", 97,
         {"01 03 02 80 00 D9 84", 1, 0x03, "读取", 97, "光照度控制字", "80 00", true}},
        // Bytes that are no frame at all.
        {FramingKind::Native, "12 34", -1, {"12 34", 0, 0, "00", -1, "", "", false}},
        {FramingKind::Native, "", -1, {"", 0, 0, "00", -1, "", "", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        const FrameSummary s = DescribeFrame(HexToBytes(c.hex), FramingOf(c.framing), c.item);
        EXPECT_EQ(s.Hex, c.expected.Hex);
        EXPECT_EQ(s.Address, c.expected.Address);
        EXPECT_EQ(s.Kind, c.expected.Kind);
        EXPECT_EQ(s.KindText, c.expected.KindText);
        EXPECT_EQ(s.Item, c.expected.Item);
        EXPECT_EQ(s.ItemName, c.expected.ItemName);
        EXPECT_EQ(s.PayloadHex, c.expected.PayloadHex);
        EXPECT_EQ(s.CheckValid, c.expected.CheckValid);
    }
}

TEST(FrameReport, DecodesAReplyWithoutQueueingOnTheInstalledStore) {
    CommandRecorder installed; // stands for the store the program runs with
    const ReplyReport ok = DecodeReplyReport(82, HexToBytes("FA 01 47 0B 52 20 14 07 31 12 34 56 04 E2 F5"), 42, 1);
    EXPECT_TRUE(ok.Accepted);
    EXPECT_EQ(ok.Lines, (std::vector<std::string>{"CurrentDateTime=2014-07-31 12:34:56", "RtuWeek=4"}));

    // A controller that lost its clock would have the clock written: not from a decoded view.
    const ReplyReport lost = DecodeReplyReport(82, HexToBytes("FA 01 47 0B 52 20 14 13 31 12 34 56 04 FE D0"), 42, 1);
    EXPECT_FALSE(lost.Accepted);
    EXPECT_TRUE(installed.frames.empty());

    const ReplyReport broken = DecodeReplyReport(67, HexToBytes("FA 01 47 05 43 12 25 06 A4"), 42, 1);
    EXPECT_FALSE(broken.Accepted);
    EXPECT_FALSE(broken.Error.empty());
    EXPECT_TRUE(broken.Lines.empty());
}
