// Text, hexadecimal, BCD and check-value helpers.
#include <gtest/gtest.h>

#include <cstdint>

#include "util/Bcd.h"
#include "util/Crc.h"
#include "util/Error.h"
#include "util/Hex.h"
#include "util/Strings.h"

using namespace brellis;

// Fields are numbered from 1. "a:b::d" has four fields, and a field past the end (5) or field 0
// gives an empty string.
TEST(GetField, SplitsOnEveryDelimiterIncludingEmptyFields) {
    const std::string text = "a:b::d";
    const char* expected[] = {"a", "b", "", "d", ""};
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(GetField(text, n, ':'), expected[n - 1]) << "field " << n;
    EXPECT_EQ(GetField(text, 0, ':'), "");
}

// RestFrom returns everything from field n onward, including the delimiters inside that rest.
TEST(RestFrom, KeepsDelimitersInsideTheRest) {
    // The frame itself contains a ':' byte, which must not end the rest.
    const std::string frame = "\xFA\x01:\x47";
    const std::string entry = "10.0.0.1:5000:77:" + frame;
    EXPECT_EQ(RestFrom(entry, 4, ':'), frame);
    // Field 1 starts at the beginning, so the whole entry comes back.
    EXPECT_EQ(RestFrom(entry, 1, ':'), entry);
    // "a:b" has only two fields, so asking for field 3 or 4 gives an empty string.
    EXPECT_EQ(RestFrom("a:b", 3, ':'), "");
    EXPECT_EQ(RestFrom("a:b", 4, ':'), "");
    // A text made only of blanks gives an empty string, not the blanks.
    EXPECT_EQ(RestFrom("   ", 1, ':'), "");
}

// PadLeft keeps the rightmost characters when it cuts (34567), while PadRight keeps the leftmost
// (12345).
TEST(Padding, CutsOrFillsToWidth) {
    EXPECT_EQ(PadLeft("123", 5, '0'), "00123");
    EXPECT_EQ(PadLeft("1234567", 5, '0'), "34567");
    EXPECT_EQ(PadRight("123", 5, '.'), "123..");
    EXPECT_EQ(PadRight("1234567", 5, '.'), "12345");
    EXPECT_EQ(Replicate("ab", 3), "ababab");
    // Matches are replaced from left to right without overlap, so "aaa" becomes "b" followed by
    // the leftover "a".
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(SqlQuote("it's"), "'it''s'");
    EXPECT_TRUE(IsDigits("0123"));
    EXPECT_FALSE(IsDigits(""));
    EXPECT_FALSE(IsDigits("12a"));
}

// Whole numbers at the limits of every width a field narrows them to: the 64-bit reader must refuse what
// does not fit instead of wrapping, or "18446744073709551621" would reach a controller as 5.
TEST(TryParseInt, ReadsEveryWidthsLimitsAndRefusesWhatDoesNotFit) {
    // Each case holds the text, whether it should be accepted, and the value it should produce.
    struct Case {
        const char* text;
        bool ok;
        long long value;
    };
    // Blanks and tabs around the number, a leading + or -, the prefixes $, 0x and 0X (after the
    // sign), and leading zeros are all accepted. $8000000000000000 is 2^63, one more than
    // INT64_MAX, and is refused, but with a minus sign it is exactly INT64_MIN.
    const Case cases[] = {
        {"127", true, 127},
        {"-128", true, -128},
        {"255", true, 255},
        {"32767", true, 32767},
        {"-32768", true, -32768},
        {"65535", true, 65535},
        {" 2147483647 ", true, 2147483647LL},
        {"-2147483648", true, -2147483648LL},
        {"4294967295", true, 4294967295LL},
        {"+9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"\t-0\t", true, 0},
        {"$7FFFFFFFFFFFFFFF", true, INT64_MAX},
        {"0x7fffffffffffffff", true, INT64_MAX},
        {"-$8000000000000000", true, INT64_MIN},
        {"-0x8000000000000000", true, INT64_MIN},
        {"0XFF", true, 255},
        {"$FFFFFFFF", true, 4294967295LL},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"18446744073709551615", false, 0},
        {"18446744073709551616", false, 0},
        {"18446744073709551621", false, 0},
        {"-18446744073709551617", false, 0},
        {"99999999999999999999999999", false, 0},
        {"$8000000000000000", false, 0},
        {"0xFFFFFFFFFFFFFFFF", false, 0},
        {"$10000000000000000", false, 0},
        {"-$8000000000000001", false, 0},
        {"00000000000000000000000000000127", true, 127},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"+-1", false, 0},
        {"1 2", false, 0},
        {"0x", false, 0},
        {"$", false, 0},
        {"12a", false, 0},
    };
    for (const Case& c : cases) {
        // The value is checked only for accepted texts, so what a refused parse leaves in v is not
        // part of the contract tested here.
        long long v = 12345;
        EXPECT_EQ(TryParseInt(c.text, v), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(v, c.value) << '"' << c.text << '"';
        }
    }
}

TEST(Hex, FormatsAndReadsBack) {
    // The byte count is passed because the data starts with a zero byte, which would end a plain C
    // string.
    const Bytes two("\x00\xAB", 2);
    EXPECT_EQ(BytesToHex(two, true), "00 AB");
    EXPECT_EQ(HexToBytes("00 ab"), two);
    // An odd number of hex digits and a non-hex character both give an empty result, while the
    // blanks, dashes, CR and LF between digits are skipped.
    EXPECT_EQ(HexToBytes("abc"), "");
    EXPECT_EQ(HexToBytes(""), "");
    EXPECT_EQ(HexToBytes("0G"), "");
    EXPECT_EQ(HexToBytes("FA-01\r\n47"), "\xFA\x01\x47");
    // With the second argument set to true, an odd digit count raises GeneralError instead of
    // returning an empty result.
    EXPECT_THROW(HexToBytes("abc", true), GeneralError);
}

TEST(Hex, BreaksLinesAndSplitsThemWithADash) {
    const Bytes sixteen("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 16);
    // The third argument sets the number of bytes per line, with CRLF between lines.
    EXPECT_EQ(BytesToHex(sixteen, true, 8, false), "00 01 02 03 04 05 06 07\r\n08 09 0A 0B 0C 0D 0E 0F");
    // The fourth argument puts " - " in the middle of a line, after 4 of its 8 bytes.
    EXPECT_EQ(BytesToHex(sixteen.substr(0, 8), true, 8, true), "00 01 02 03 - 04 05 06 07");
    EXPECT_EQ(BytesToHex(sixteen.substr(0, 3), false, 0, false), "000102");
}

TEST(Bits, TextsAndReversal) {
    const std::string one = Bits16Text(1);
    // The result has 16 binary digits with a blank after the first eight, 17 characters in all,
    // with the most significant bit first.
    EXPECT_EQ(one.size(), 17u);
    EXPECT_EQ(one.back(), '1');
    EXPECT_EQ(one[8], ' ');
    // BitsText prints as many bytes as the value needs, and at least one.
    EXPECT_EQ(BitsText(0x0100), "00000001 00000000");
    EXPECT_EQ(BitsText(0), "00000000");
    EXPECT_EQ(BitsText(5), "00000101");
    EXPECT_EQ(Reverse16(0x0001), 0x8000);
    // Reverse16 mirrors the bit order: bits 4 to 7 become bits 8 to 11.
    EXPECT_EQ(Reverse16(0x00F0), 0x0F00);
}

TEST(Bcd, ConvertsAndValidates) {
    EXPECT_EQ(BcdToInt(0x59), 59);
    // A nibble above 9, in either the low or the high position, makes the result 0.
    EXPECT_EQ(BcdToInt(0x5A), 0);
    EXPECT_EQ(BcdToInt(0xA0), 0);
    EXPECT_EQ(IntToBcd(59), 0x59);
    EXPECT_TRUE(IsBcd("\x12\x34"));
    EXPECT_FALSE(IsBcd("\x1A"));
    EXPECT_FALSE(IsBcd("\xA1"));
    EXPECT_FALSE(IsBcd("\xAA"));
    EXPECT_EQ(XorChecksum(""), 0);
    // 0x0F ^ 0xF0 = 0xFF, and 0xFF ^ 0x01 = 0xFE.
    EXPECT_EQ(XorChecksum("\x0F\xF0\x01"), 0xFE);
}

TEST(Crc, CheckValuesOfBothAlgorithms) {
    // "123456789" is the usual check string, and 0x31C3 is its standard CRC-16/XMODEM value.
    EXPECT_EQ(CrcXmodem("123456789"), 0x31C3);
    // The Modbus CRC of the check string is 0x4B37, and this function returns it with its two
    // bytes swapped.
    EXPECT_EQ(CrcModbusSwapped("123456789"), 0x374B);
    EXPECT_EQ(CrcXmodem(""), 0);
    EXPECT_EQ(CrcModbusSwapped(""), 0);
    EXPECT_EQ(CrcXmodem("\xFA\x01\x47\x03\x52"), 0xB895);
    // The length is given because the data contains zero bytes.
    EXPECT_EQ(CrcModbusSwapped(Bytes("\x01\x03\x03\x20\x00\x02", 6)), 0xC585);
}
