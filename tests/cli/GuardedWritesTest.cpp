// brellis-cli refuses before anything is sent: clearing a controller's data area without the access code,
// a restart without --yes, automatic sending over a register it cannot read or with a fourth theme.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>

#include "app/RunParameterRules.h"
#include "support/RunCli.h"
#include "support/TempDir.h"
#include "util/Clock.h"
#include "util/DateTime.h"

using namespace brellis;
using namespace brellis::test;

namespace {

// A device that cannot be opened: a write that gets past the guard ends with status 4 instead of 2.
constexpr const char* kNoDevice = "/nonexistent/ttyX";

RunResult WriteWithInput(const std::string& input, const std::vector<std::string>& args) {
    std::string command = "printf '" + input + "' | '" BRELLIS_CLI_PATH "'";
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    return RunProgram("/bin/sh", {"-c", command}, 20000);
}

TEST(GuardedWrites, ClearingTheDataAreaTakesTheAccessCodeFromStandardInput) {
    TempDir dir;
    const std::vector<std::string> clear{"write", "178", "CLEAR", "--port", kNoDevice};
    struct Case {
        const char* input;
        int status;
    };
    // Without a settings file the code is the one a fresh installation has.
    for (const Case& c : {Case{"", 2}, Case{"\\n", 2}, Case{"wrong\\n", 2}, Case{"pqtz\\n", 4}}) {
        const RunResult r = WriteWithInput(c.input, clear);
        EXPECT_EQ(r.status, c.status) << c.input << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.input;
    }
    std::vector<std::string> inFolder{"--data-dir", dir.path()};
    inFolder.insert(inFolder.end(), clear.begin(), clear.end());
    // A plain code typed into the settings file is no stored code: said, instead of refusing every entry.
    dir.Write("brellis-serial.Ini", "[System]\r\nAccessCode=PQTZ\r\n");
    const RunResult invalid = WriteWithInput("PQTZ\\n", inFolder);
    EXPECT_EQ(invalid.status, 2);
    EXPECT_NE(invalid.err.find(kInvalidStoredAccessCode), std::string::npos) << invalid.err;
    EXPECT_EQ(WriteWithInput("PQTZ\\n", {"write", "178", "CLEAR"}).status, 2); // usage still checked
}

TEST(GuardedWrites, RestartNeedsYes) {
    EXPECT_EQ(RunCli({"write", "153", "RESET", "--port", kNoDevice}).status, 2);
    EXPECT_EQ(RunCli({"write", "0x99", "RESET", "--port", kNoDevice}).status, 2);
    EXPECT_EQ(RunCli({"write", "153", "RESET", "--port", kNoDevice, "--yes"}).status, 4);
    EXPECT_EQ(RunCli({"read", "153", "--port", kNoDevice, "--yes"}).status, 2); // only write takes it
}

TEST(GuardedWrites, AutoSendRefusesAnUnreadableRegisterAndAFourthTheme) {
    const DateTimeParts today = DecodeDateTime(Today());
    char key[8];
    std::snprintf(key, sizeof key, "%02d-%02d", today.month, today.day);
    for (const bool fifo : {false, true}) {
        TempDir dir;
        dir.Write("CustomStd.Ini", std::string("[Items]\r\n") + key + "=18:30-06:00\r\n");
        if (fifo)
            ASSERT_EQ(mkfifo(dir.File("StationsInfo.Ini").c_str(), 0644), 0);
        else
            ASSERT_EQ(mkdir(dir.File("StationsInfo.Ini").c_str(), 0755), 0);
        const RunResult r = RunCli({"--edition", "gprs", "--data-dir", dir.path(), "auto-send", "--themes",
                                    "-,-,-", "--udp-port", "1", "--wait", "1"});
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("无法读取文件"), std::string::npos) << r.err;
    }
    const RunResult four =
        RunCli({"--edition", "gprs", "auto-send", "--themes", "a,b,c,d", "--udp-port", "1"});
    EXPECT_EQ(four.status, 2);
    EXPECT_NE(four.err.find("at most 3"), std::string::npos) << four.err;
}

} // namespace
