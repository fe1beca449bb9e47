// brellis-cli frame, crc, scramble and unscramble, and its handling of bad input.
#include <gtest/gtest.h>

#include "support/RunCli.h"

using brellis::test::RunCli;

namespace {
// One CLI invocation and the text its standard output must start with.
struct Case {
    std::vector<std::string> args;
    std::string out;
};
} // namespace

TEST(CliFrames, PrintsFramesAndCheckValuesOfEachEdition) {
    // The default edition builds FA-prefixed frames, and modbus and modbus-internal build the same
    // Modbus frame. The edition option may also follow the command. Address 300 is checked only by
    // prefix: its address byte is 2C, that is 300 − 256 = 44. The parse of FA 01 47 04 52 changes
    // one byte, so it no longer fits its trailer B8 95 and comes back as item 254, kind 0, address
    // 0. The gprs crc of the default read frame's body gives that same trailer, B895.
    const Case cases[] = {
        {{"frame", "read", "1", "82"}, "FA 01 47 03 52 B8 95\n"},
        {{"--edition", "modbus", "frame", "read", "1", "82"}, "01 03 03 20 00 02 C5 85\n"},
        {{"frame", "read", "1", "82", "--edition", "modbus-internal"}, "01 03 03 20 00 02 C5 85\n"},
        {{"--edition", "modbus", "frame", "write", "1", "160", "05"}, "01 10 03 32 00 01 02 05 00 92 12\n"},
        {{"frame", "read", "300", "82"}, "FA 2C 47 03 52 "},
        {{"frame", "parse", "fa 01 47 03 52 b8 95"}, "item=82 kind=71 address=1 payload=\n"},
        {{"frame", "parse", "FA 01 47 04 52 B8 95"}, "item=254 kind=0 address=0 payload=\n"},
        {{"crc", "31 32 33 34 35 36 37 38 39"}, "31C3\n"},
        {{"--edition", "modbus", "crc", "313233343536373839"}, "374B\n"},
        {{"--edition", "gprs", "crc", "FA 01 47 03 52"}, "B895\n"},
    };
    for (const Case& c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.status, 0) << c.args.back() << r.err;
        // starts_with lets the truncated address-300 expectation pass, while the other
        // expectations include the trailing newline.
        EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST(CliFrames, WrittenFrameParsesBackWithItsPayload) {
    for (const char* edition : {"serial", "modbus"}) {
        const auto built = RunCli({"--edition", edition, "frame", "write", "7", "168", "28 1F"});
        ASSERT_EQ(built.status, 0) << built.err;
        // The built output, newline included, is fed straight back to parse.
        const auto parsed = RunCli({"--edition", edition, "frame", "parse", built.out});
        ASSERT_EQ(parsed.status, 0);
        if (std::string(edition) == "serial")
            EXPECT_EQ(parsed.out, "item=168 kind=80 address=7 payload=28 1F\n");
        else // payload extraction reads replies: in a Modbus request offset 3 is still register, quantity,
             // count
            EXPECT_EQ(parsed.out, "item=168 kind=16 address=7 payload=34 00 01 02 28 1F\n");
    }
}

TEST(CliFrames, ScramblingTwiceGivesTheFrameBackAndUnscrambleUndoesIt) {
    const auto built = RunCli({"frame", "write", "1", "160", "05"});
    ASSERT_EQ(built.status, 0);
    // Drops the trailing newline so the frame can be passed on and compared.
    const std::string frame = built.out.substr(0, built.out.size() - 1);
    // Keys 0 and 255 are both ends of the byte range; 256 is among the refused inputs below.
    for (const char* key : {"0", "90", "255"}) {
        const auto once = RunCli({"--scramble-key", key, "scramble", frame});
        ASSERT_EQ(once.status, 0);
        // Scrambling twice with the same key must give the frame back, so scramble undoes itself,
        // and unscramble must agree with it.
        const auto twice = RunCli({"--scramble-key", key, "scramble", once.out});
        EXPECT_EQ(twice.out, frame + "\n");
        const auto back = RunCli({"--scramble-key", key, "unscramble", once.out});
        EXPECT_EQ(back.out, frame + "\n");
    }
    // Under the modbus edition, scramble leaves the frame unchanged.
    EXPECT_EQ(RunCli({"--edition", "modbus", "scramble", frame}).out, frame + "\n");
}

TEST(CliFrames, BadInputGivesOneLineOnStandardErrorAndStatus2) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"frame"},
        {"nonsense"},
        {"--edition", "wifi", "frame", "read", "1", "82"},
        {"--scramble-key", "256", "scramble", "FA"},
        {"--scramble-key"},
        {"frame", "read", "1", "256"},
        {"frame", "read", "-1", "82"},
        {"frame", "read", "x", "82"},
        {"frame", "read", "1"},
        {"frame", "write", "1", "160", "0"},
        {"frame", "parse", "FA 0G"},
        {"crc", "123"},
        {"crc", ""},
        {"unscramble", "zz"},
    };
    for (const auto& args : bad) {
        const auto r = RunCli(args);
        // The last argument labels the failing case; the empty argument list is shown as "(none)".
        EXPECT_EQ(r.status, 2) << (args.empty() ? "(none)" : args.back());
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty());
        // Exactly one line: the only newline is the last character of standard error.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
}

TEST(CliFrames, HelpListsTheCommands) {
    const auto r = RunCli({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("frame read ADDRESS ITEM"), std::string::npos);
    EXPECT_NE(r.out.find("write 82 without a value sets the controller clock to the time of sending"),
              std::string::npos)
        << r.out;
}
