// GBK and UTF-8 conversion: every GBK character round trips, bad bytes become U+FFFD, nothing is lost.
#include <gtest/gtest.h>

#include <iconv.h>
#include <string>
#include <thread>
#include <vector>

#include "util/Gbk.h"

using namespace brellis;

namespace {
const std::string kFffd = "\xEF\xBF\xBD";
const std::string kFffdGb18030 = "\x84\x31\xA4\x37";
} // namespace

TEST(Utf8Validity, AcceptsWellFormedAndRejectsEveryIllFormedKind) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII", true},
        {"中文", true},
        {"\xEF\xBB\xBF[节]", true},
        {"\xF0\x9F\x98\x80", true},  // outside the BMP
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"\x80", false},             // stray continuation
        {"\xC0\x80", false},         // overlong NUL
        {"\xE0\x80\xAF", false},     // overlong "/"
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xE4\xB8", false},         // cut short at the end
        {"\xE4\xB8"
         "a",
         false},                     // cut short by ASCII
        {"\xD6\xD0\xCE\xC4", false}, // "中文" in GBK
        {"\xC4\xA3", true},          // "模" in GBK happens to be UTF-8 too
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(SanitizeUtf8("a\x80"
                           "b\xE4\xB8"),
              "a" + kFffd + "b" + kFffd + kFffd);
    EXPECT_EQ(SanitizeUtf8("中文"), "中文");
}

TEST(Gbk, EveryTwoByteCharacterRoundTripsWithGbkBytes) {
    int characters = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F)
                continue;
            const std::string gbk{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string utf8 = GbkToUtf8(gbk);
            ASSERT_TRUE(IsValidUtf8(utf8));
            ASSERT_EQ(utf8.find(kFffd), std::string::npos) << std::hex << lead << trail;
            // GB18030's two-byte "€" is written as GBK writes it, in one byte.
            ASSERT_EQ(Utf8ToGbk(utf8), gbk == "\xA2\xE3" ? "\x80" : gbk) << std::hex << lead << trail;
            ++characters;
        }
    }
    EXPECT_EQ(characters, 126 * 190);
}

TEST(Gbk, KnownTextsAndCharactersGbkLacks) {
    EXPECT_EQ(Utf8ToGbk("中文 ok"), "\xD6\xD0\xCE\xC4 ok");
    EXPECT_EQ(GbkToUtf8("\xD6\xD0\xCE\xC4 ok"), "中文 ok");
    EXPECT_EQ(GbkToUtf8("\xA1\xA4"), "·"); // where GBK and GB2312 differ, GBK's reading
    // Characters outside GBK take GB18030's four-byte form and come back unchanged.
    for (const std::string text : {"€", "😀", "ä"}) {
        const std::string encoded = Utf8ToGbk(text);
        EXPECT_FALSE(encoded.empty());
        EXPECT_EQ(GbkToUtf8(encoded), text) << text;
    }
    EXPECT_EQ(Utf8ToGbk("😀"), "\x94\x39\xFC\x36");
}

namespace {

// The system's own GBK, to hold ours against: all of the input converted, or false.
bool SystemIconv(const char* to, const char* from, const std::string& input, std::string& output) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char buffer[64];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    const bool ok = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
                    iconv(cd, nullptr, nullptr, &out, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    output.assign(buffer, static_cast<std::size_t>(out - buffer));
    return ok;
}

std::string Utf8Of(unsigned c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

} // namespace

// A text stored for GBK readers holds exactly what the system's CP936 holds: GB18030 also writes "€" (A2 E3),
// CJK radicals, ideographic description characters and some Extension A characters in two bytes, which
// GBK readers refuse.
TEST(Gbk, StoredTextsHoldExactlyTheSystemsCp936Repertoire) {
    int mismatches = 0;
    for (unsigned c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000)
            continue;
        const std::string utf8 = Utf8Of(c);
        std::string expected, ours;
        const bool inCp936 = SystemIconv("CP936", "UTF-8", utf8, expected);
        const bool fits = TryUtf8ToGbk(utf8, ours);
        bool same = fits == inCp936 && FitsGbk(utf8) == inCp936;
        if (same && inCp936) {
            std::string back;
            same = ours == expected && GbkToUtf8(ours) == utf8 && SystemIconv("UTF-8", "CP936", ours, back) &&
                   back == utf8;
        }
        if (!same && ++mismatches <= 10)
            ADD_FAILURE() << "U+" << std::hex << c << (inCp936 ? " is" : " is not") << " in CP936";
    }
    EXPECT_EQ(mismatches, 0);
    for (const char* lacking :
         {"€x" /* fits */, "\xE2\xBA\x81", "\xE2\xBF\xB0", "\xE3\x80\xBE", "\xE3\x91\x87"})
        EXPECT_EQ(FitsGbk(lacking), std::string(lacking) == "€x") << lacking;
}

// What the system's CP936 reads, we read alike (GB18030's additions on top).
TEST(Gbk, ReadsEveryCp936ByteSequenceAsTheSystemDoes) {
    int mismatches = 0;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead)
        for (unsigned trail = 0; trail <= 0xFF; ++trail) {
            const std::string gbk = trail == 0
                                        ? std::string(1, static_cast<char>(lead))
                                        : std::string{static_cast<char>(lead), static_cast<char>(trail)};
            std::string expected;
            if (!SystemIconv("UTF-8", "CP936", gbk, expected) || expected.empty())
                continue;
            if (GbkToUtf8(gbk) != expected && ++mismatches <= 10)
                ADD_FAILURE() << std::hex << lead << " " << trail;
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(Gbk, BadBytesBecomeReplacementCharactersAndLinesStayApart) {
    struct Case {
        std::string gbk;
        std::string utf8;
    };
    const Case cases[] = {
        {"a\x80"
         "b",
         "a€b"},                            // GBK's one-byte "€"
        {"\xFF", kFffd},                    //
        {"x\x81", "x" + kFffd},             // lead byte cut short by the end
        {"\x81\r\nk=v", kFffd + "\r\nk=v"}, // a line break is never swallowed
        {"\x81\x30\n", kFffd + "0\n"},      // four-byte form cut short
        {std::string("\0\xD6\xD0", 3), std::string("\0", 1) + "中"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << testing::PrintToString(c.gbk);
    EXPECT_EQ(Utf8ToGbk("a\xC3"), "a" + kFffdGb18030);
    EXPECT_EQ(Utf8ToGbk("\xED\xA0\x80"
                        "中"),
              kFffdGb18030 + kFffdGb18030 + kFffdGb18030 + "\xD6\xD0");
}

TEST(Gbk, ConvertsOnSeveralThreadsAtOnce) {
    const std::string utf8 = "站点 路灯 东门 😀 " + std::string(2000, 'x') + "模块";
    const std::string gbk = Utf8ToGbk(utf8);
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i)
                if (Utf8ToGbk(utf8) != gbk || GbkToUtf8(gbk) != utf8)
                    ++failures[static_cast<std::size_t>(t)];
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}
