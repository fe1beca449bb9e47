// brellis-cli request and decode: the frames a controller object queues, what its decoder makes of a reply,
// and the handling of bad input.
#include <gtest/gtest.h>

#include "schedule/OnOffInfo.h"
#include "stations/DataStoreIni.h"
#include "support/RunCli.h"
#include "support/TempDir.h"
#include "util/DateTime.h"

using brellis::test::RunCli;

namespace {

// One command line and the exact stdout it must give; the expected exit status is not stored here
// but passed once for a whole batch to ExpectOutputs.
struct Case {
    std::vector<std::string> args;
    std::string out;
};

// Runs each case through RunCli and checks the status, the exact stdout and an empty stderr; the
// arguments joined with a trailing space each are attached to every failure, so a failing row in a
// long table can be found.
void ExpectOutputs(const std::vector<Case>& cases, int status) {
    for (const Case& c : cases) {
        const auto r = RunCli(c.args);
        std::string what;
        for (const auto& a : c.args)
            what += a + " ";
        // The stderr text is added to the status message so an unexpected exit shows the program's
        // own reason next to the arguments.
        EXPECT_EQ(r.status, status) << what << r.err;
        EXPECT_EQ(r.out, c.out) << what;
        // Stderr must stay empty here even for refused writes, which are shown only by an empty
        // stdout.
        EXPECT_EQ(r.err, "") << what;
    }
}

// Each read or write request prints its frame as upper-case hex bytes separated by spaces, with
// one trailing newline. The modbus rows show that the same register numbers give a different frame
// under that edition. The two register 82 writes show that the date and time may be one argument
// or two. The address 7 row shows options may come before the subcommand word. The "--generation
// 4" row for 171 shows the generation changes the frame for an equal value.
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
            {{"request", "write", "67", "12-25,01-01"}, "FA 01 50 08 43 12 25 01 01 00 77 BD\n"},
            {{"request", "write", "67", "none"}, "FA 01 50 04 43 00 4C 8B\n"},
            {{"request", "write", "67", "02-29"}, "FA 01 50 06 43 02 29 00 FE DF\n"},
        },
        0);
}

// A value that parses but that the register's value writer refuses exits 0 and prints nothing,
// unlike malformed input, which exits 2. For example, register 160 accepts 5 above but refuses
// both 0 and 255, and 153 accepts "RESET" but refuses "reset".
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

// Each row exits 2 with nothing on stdout and a stderr line starting with the program name. The
// rows are a missing register or value, a register above 255, a register with no value writer, an
// impossible date (02-30, while 02-29 passes above), a holiday without its dash, a one-item pair,
// a non-numeric longitude, a dangling "--address" and an unaccepted generation.
TEST(CliRequest, BadInputIsAUsageError) {
    const std::vector<std::vector<std::string>> bad = {
        {"request"},
        {"request", "read"},
        {"request", "read", "256"},
        {"request", "write", "59", "1"}, // no value writer
        {"request", "write", "82", "2014-02-30 00:00:00"},
        {"request", "write", "66", "0,8"},
        {"request", "write", "67", "02-30"},
        {"request", "write", "67", "1225"},
        {"request", "write", "168", "east"},
        {"request", "write", "173", "30"},
        {"request", "read", "82", "--address"},
        {"request", "read", "82", "--generation", "5"},
    };
    // args.back() labels a failure, since the last word is the one that makes most of these rows
    // bad.
    for (const auto& args : bad) {
        const auto r = RunCli(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("brellis-cli: ")) << r.err;
    }
}

// A theme library made by the store: "Night" switches loops 1 and 2 on at sunset and off at 06:00,
// "Relative" starts its only loop relative to a switch-off that does not exist, "Loop9" uses loop 9 only.
class CliThemeWrite : public ::testing::Test {
protected:
    // Builds the library through the store so the CLI reads exactly what the store writes; loops
    // are indexed from zero, so indexes 0 and 1 are loops 1 and 2 and index 8 is loop 9.
    void SetUp() override {
        using namespace brellis;
        TIDataTest store(dir.path());
        TTheme night;
        // Each theme is reset first so only the pairs set below are marked used.
        ResetTheme(night);
        for (int loop : {0, 1}) {
            auto& pair = night[loop].Pairs[0];
            pair.IsUsed = true;
            pair.OnTimeMode = kModeSun;
            // Only the first pair of each loop is used: on by sun mode, off at the clock time
            // EncodeTime(6, 0).
            pair.OffTime = EncodeTime(6, 0);
        }
        // ASSERT stops the test if a save fails, so no case runs against an incomplete library.
        ASSERT_TRUE(store.SaveTheme("Night", night));
        TTheme relative;
        ResetTheme(relative);
        // Copies loop 1's first pair and changes only the on-time mode, so the relative start is
        // the only difference from "Night".
        relative[0].Pairs[0] = night[0].Pairs[0];
        relative[0].Pairs[0].OnTimeMode = kModeRelative;
        ASSERT_TRUE(store.SaveTheme("Relative", relative));
        TTheme loop9;
        ResetTheme(loop9);
        // The whole loop 1 setting is copied to index 8, leaving loops 1 to 8 unused.
        loop9[8] = night[0];
        ASSERT_TRUE(store.SaveTheme("Loop9", loop9));
    }

    // Takes the arguments by value to put the data folder and "request write" in front, so every
    // case in this fixture starts at the register number.
    brellis::test::CliResult Run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--data-dir", dir.path(), "request", "write"});
        return RunCli(args);
    }

    // Temporary folder shared by SetUp and Run, alive as long as the fixture.
    brellis::test::TempDir dir;
};

// Registers 52, 53 and 54 take one theme name each, while 50 takes three comma-separated names
// where "-" leaves a slot empty, and "-,-,-" still gives a frame. With "--generation 4" the frame
// for the same theme has fewer bytes.
TEST_F(CliThemeWrite, WritesLibraryThemesThroughTheItemsThemeWriter) {
    const Case cases[] = {
        {{"52", "Night"}, "FA 01 50 0E 34 02 80 00 00 00 03 20 06 00 00 03 B6 23\n"},
        {{"52", "Night", "--generation", "4"}, "FA 01 50 0C 34 02 80 00 00 03 20 06 00 03 06 FD\n"},
        {{"53", "Night"}, "FA 01 50 0E 35 02 80 00 00 00 03 20 06 00 00 03 B5 56\n"},
        {{"54", "Night"}, "FA 01 50 0E 36 02 80 00 00 00 03 20 06 00 00 03 B0 C9\n"},
        {{"50", "Night,-,Night"},
         "FA 01 50 1A 32 02 00 02 80 00 00 00 03 20 06 00 00 03 80 00 00 00 03 20 06 00 00 03 EE 43\n"},
        {{"50", "-,-,-"}, "FA 01 50 06 32 00 00 00 18 00\n"},
    };
    for (const Case& c : cases) {
        const auto r = Run(c.args);
        // The register and theme name label a failure, and the stderr is appended to the status
        // message.
        EXPECT_EQ(r.status, 0) << c.args[0] << " " << c.args[1] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
    }
}

// A theme that exists but cannot be turned into actions exits 2 with nothing on stdout and a
// one-line reason on stderr. The register 50 row reports the reason from its second slot, and
// Loop9 is refused when "--generation 4" is given.
TEST_F(CliThemeWrite, AThemeThatCannotBecomeActionsIsRefusedWithTheReason) {
    const Case cases[] = {
        {{"52", "Relative"}, "brellis-cli: 普通方案无法写入: 回路 1 第1次开灯的时间不能是\"距上次关灯\".\n"},
        {{"50", "Night,Relative,-"},
         "brellis-cli: 周末方案无法写入: 回路 1 第1次开灯的时间不能是\"距上次关灯\".\n"},
        {{"54", "Loop9", "--generation", "4"}, "brellis-cli: 节日方案无法写入: 控制器没有回路 9.\n"},
    };
    for (const Case& c : cases) {
        const auto r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.out) << c.args[0] << " " << c.args[1];
    }
}

// A name missing from the library alone or in a list, a list of two names for register 50, and "-"
// for a register that takes one theme all exit 2 with the usual stderr prefix.
TEST_F(CliThemeWrite, AThemeNotInTheLibraryIsAUsageError) {
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"52", "Missing"}, {"50", "Night,Missing,-"}, {"50", "Night,-"}, {"53", "-"}}) {
        const auto r = Run(args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("brellis-cli: ")) << r.err;
    }
}

// Unlike Case, each row carries its own status, since a decoded reply may be accepted (0) or
// rejected (1) in the same table.
struct DecodeCase {
    std::vector<std::string> args;
    int status;
    std::string out;
};

// Decode prints the verdict line, then one line for each field the reply sets, and "--names"
// switches to the labelled view. A rejected reply may still set fields, as the lost-clock row
// shows. A write acknowledgement prints only "accepted", and a reply not accepted under
// "--generation 4" prints only the verdict. Register 113 gives LoopOutputs=3, which the named view
// shows as loops 1 and 2 on. A holiday reply with fewer bytes than the earlier one prints an error
// line with status 1.
TEST(CliDecode, PrintsTheVerdictAndEveryFieldTheReplySets) {
    const DecodeCase cases[] = {
        {{"decode", "82", "FA 01 47 0B 52 20 14 07 31 12 34 56 04 E2 F5"},
         0,
         "accepted\nCurrentDateTime=2014-07-31 12:34:56\nRtuWeek=4\n"},
        // A lost clock is stored as unknown, with the weekday the controller sent.
        {{"decode", "82", "FA 01 47 0B 52 20 14 13 31 12 34 56 04 FE D0"},
         1,
         "rejected\nCurrentDateTime=1899-12-30 00:00:00\nRtuWeek=4\n"},
        {{"decode", "57", "FA 01 47 06 39 01 02 03 B5 EB"}, 0, "accepted\nOffCorrection=1\n"},
        // --names: the data monitor's decoded view, in the operator's words with units and loop masks.
        {{"decode", "57", "FA 01 47 06 39 01 02 03 B5 EB", "--names"}, 0, "正确的回应\n关灯校正: 1 分\n"},
        {{"decode", "--names", "57", "FA 01 47 06 39 01 02 03 B5 EB", "--generation", "4"},
         1,
         "错误的回应\n"},
        {{"decode", "168", "FA 01 47 05 A8 28 1F 2B 23", "--names"}, 0, "正确的回应\n经度: 102.71°\n"},
        {{"decode", "113", "FA 01 47 07 71 01 02 03 04 0A 1F", "--names"},
         0,
         "正确的回应\n状态字节: 01 02 03 04\n光控功能设置: 4\n各回路输出状态: 1-8: 11000000  9-16: "
         "00000000\n"},
        {{"decode", "57", "FA 01 47 06 39 01 02 03 B5 EB", "--generation", "4"}, 1, "rejected\n"},
        {{"decode", "168", "FA 01 47 05 A8 28 1F 2B 23"}, 0, "accepted\nRtuLongitude=102.71\n"},
        {{"decode", "175", "FA 01 47 04 AF E2 8E B2"}, 0, "accepted\nOnAngle=-0.3\n"},
        {{"decode", "160", "FA 01 47 04 A0 00 43 E0"}, 1, "rejected\n"},
        {{"decode", "168", "FA 01 50 05 A8 FF FF 39 33"}, 0, "accepted\n"}, // an acknowledgement
        {{"decode", "113", "FA 01 47 07 71 01 02 03 04 0A 1F"},
         0,
         "accepted\nStatus=01 02 03 04\nLightControl=4\nLoopOutputs=3\n"},
        {{"decode", "144", "FA 01 47 07 90 56 31 D6 D0 42 8A"}, 0, "accepted\nVersionText=V1中\n"},
        {{"decode", "67", "FA 01 47 08 43 12 25 01 01 00 8D 11"}, 0, "accepted\nHolidays=12-25,01-01\n"},
        {{"decode", "59", "FA 01 47 0E 3B 02 01 18 30 00 03 02 06 00 00 00 D8 C9"},
         0,
         "accepted\nWorkTable=01 18:30 11000000 00000000\nWorkTable=02 06:00 00000000 00000000\n"},
        {{"decode", "59", "FA 01 47 0C 3B 02 01 18 30 03 02 06 00 00 B4 1A", "--generation", "4"},
         0,
         "accepted\nWorkTable=01 18:30 11000000\nWorkTable=02 06:00 00000000\n"},
        {{"decode", "52", "FA 01 47 0C 34 02 80 00 00 03 20 06 00 03 39 E6", "--generation", "4"},
         0,
         "accepted\nNormalTable=80 00 00 03 20 06 00 03\nTheme=01 日落开灯, 凌晨06:00关闭. \n"
         "Theme=02 日落开灯, 凌晨06:00关闭. \n"},
        {{"decode", "50", "FA 01 47 15 32 02 00 01 80 00 00 00 03 20 06 00 00 03 80 18 00 00 01 AE 7B"},
         0,
         // The themes are described as the schedule page describes them: plain, as they were written.
         "accepted\nNormalTable=80 00 00 00 03 20 06 00 00 03\nTheme=01 日落开灯, 凌晨06:00关闭. \n"
         "Theme=02 日落开灯, 凌晨06:00关闭. \nWeekendTable=\nHolidayTable=80 18 00 00 01\n"
         "Theme=01 日落开灯, 次日00:00关闭. \n"},
        {{"--edition", "modbus", "decode", "97", "01 03 02 80 00 D9 84"}, 0, "accepted\nLightControl=128\n"},
        {{"--edition", "modbus", "decode", "97", "01 03 02 80 01 18 44"}, 1, "rejected\n"},
        {{"decode", "67", "FA 01 47 05 43 12 25 06 A4"}, 1, "error=发生了意外的情况, 建议您稍后再试一次.\n"},
    };
    // Arguments 1 and 2 (the register and the hex text, or the first words under "--edition")
    // label a failure.
    for (const auto& c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1] << " " << c.args[2] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[1] << " " << c.args[2];
        // Stderr stays empty even for rejected replies and the error line, which go to stdout.
        EXPECT_EQ(r.err, "");
    }
}

// A missing reply, an incomplete hex byte such as "FA 0", a non-numeric register and a dangling
// "--generation" all exit 2 with nothing on stdout.
TEST(CliDecode, BadInputIsAUsageError) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"decode", "82"},
                                                                  {"decode", "82", "FA 0"},
                                                                  {"decode", "x", "FA"},
                                                                  {"decode", "82", "FA", "--generation"}}) {
        const auto r = RunCli(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
