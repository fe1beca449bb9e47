// brellis-cli request and decode: the frames a controller object queues, what its decoder makes of a reply,
// and the handling of bad input.
#include <gtest/gtest.h>

#include "support/RunCli.h"

using brellis::test::RunCli;

namespace {

struct Case {
    std::vector<std::string> args;
    std::string out;
};

void ExpectOutputs(const std::vector<Case>& cases, int status) {
    for (const Case& c : cases) {
        const auto r = RunCli(c.args);
        std::string what;
        for (const auto& a : c.args)
            what += a + " ";
        EXPECT_EQ(r.status, status) << what << r.err;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, "") << what;
    }
}

TEST(CliRequest, PrintsTheFramesThatReadsAndValueWritersQueue) {
    ExpectOutputs(
        {
            {{"request", "read", "82"}, "FA 01 47 03 52 B8 95\n"},
            {{"--edition", "modbus", "request", "read", "82"}, "01 03 03 20 00 02 C5 85\n"},
            {{"request", "write", "82", "2014-07-31 12:34:56"},
             "FA 01 50 0B 52 20 14 07 31 12 34 56 04 9E 75\n"},
            {{"request", "write", "82", "2014-07-31", "12:34:56", "--address", "300"},
             "FA 2C 50 0B 52 20 14 07 31 12 34 56 04 E5 DC\n"},
            {{"--edition", "modbus", "request", "write", "160", "5"}, "01 10 03 32 00 01 02 05 00 92 12\n"},
            {{"request", "--address", "7", "write", "168", "102.71"}, "FA 07 50 05 A8 28 1F C5 4C\n"},
            {{"request", "write", "176", "-0.25"}, "FA 01 50 04 B0 E7 87 D0\n"},
            {{"request", "write", "173", "30,50"}, "FA 01 50 07 AD 00 1E 00 32 DB 99\n"},
            {{"request", "write", "66", "6,7"}, "FA 01 50 04 42 60 13 1C\n"},
            {{"request", "write", "66", "none"}, "FA 01 50 04 42 00 7F BA\n"},
            {{"request", "write", "171", "0x8001"}, "FA 01 50 05 AB 80 01 76 D5\n"},
            {{"request", "write", "171", "0x8001", "--generation", "4"}, "FA 01 50 04 AB 01 C5 B1\n"},
            {{"request", "write", "153", "RESET"}, "FA 01 50 08 99 52 45 53 45 54 F6 66\n"},
        },
        0);
}

TEST(CliRequest, RefusedValuesPrintNothingAndSucceed) {
    ExpectOutputs(
        {
            {{"request", "write", "160", "0"}, ""},
            {{"request", "write", "160", "255"}, ""},
            {{"request", "write", "65", "4"}, ""},
            {{"request", "write", "168", "180.01"}, ""},
            {{"request", "write", "169", "-1"}, ""},
            {{"request", "write", "175", "0.31"}, ""},
            {{"request", "write", "173", "9,50"}, ""},
            {{"request", "write", "153", "reset"}, ""},
        },
        0);
}

TEST(CliRequest, BadInputIsAUsageError) {
    const std::vector<std::vector<std::string>> bad = {
        {"request"},
        {"request", "read"},
        {"request", "read", "256"},
        {"request", "write", "59", "1"}, // no value writer
        {"request", "write", "82", "2014-02-30 00:00:00"},
        {"request", "write", "66", "0,8"},
        {"request", "write", "168", "east"},
        {"request", "write", "173", "30"},
        {"request", "read", "82", "--address"},
        {"request", "read", "82", "--generation", "5"},
    };
    for (const auto& args : bad) {
        const auto r = RunCli(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("brellis-cli: ")) << r.err;
    }
}

} // namespace
