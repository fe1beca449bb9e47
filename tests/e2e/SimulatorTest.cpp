// brellis-cli read and write over a pty against rtu-sim, in the serial and the Modbus framing: data replies
// decoded, writes acknowledged and kept, and the failure paths (no reply, a reply for another item, a reply
// in pieces, a refused value).
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "support/RtuSim.h"
#include "support/RunCli.h"

namespace brellis::test {
namespace {

class SimulatorTest : public ::testing::TestWithParam<const char*> {
protected:
    std::string Edition() const { return GetParam(); }

    CliResult Cli(const Simulator& sim, std::vector<std::string> words) {
        std::vector<std::string> args{"--edition", Edition()};
        args.insert(args.end(), words.begin(), words.end());
        args.insert(args.end(), {"--port", sim.Path()});
        return RunCli(args);
    }
};

TEST_P(SimulatorTest, ReadPrintsTheMonitorLinesAndTheDecodedClock) {
    Simulator sim({"--edition", Edition()});
    ASSERT_TRUE(sim.Ready());
    const CliResult r = Cli(sim, {"read", "82"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("读取RTU1的RTU时钟...\n从RTU1收到了正确的RTU时钟数据.\nCurrentDateTime=", 0), 0u)
        << r.out;
    EXPECT_TRUE(r.out.find("\nRtuWeek=") != std::string::npos) << r.out;
    // Only the fields the reply set are printed.
    EXPECT_EQ(r.out.find("OnCorrection="), std::string::npos) << r.out;
}

TEST_P(SimulatorTest, WrittenValueIsAcknowledgedAndReadBack) {
    Simulator sim({"--edition", Edition()});
    ASSERT_TRUE(sim.Ready());
    const CliResult w = Cli(sim, {"write", "56", "-5"});
    EXPECT_EQ(w.status, 0) << w.out << w.err;
    EXPECT_TRUE(w.HasLine("写入RTU1的标准开灯时间校正值数据成功.")) << w.out;
    const CliResult r = Cli(sim, {"read", "56"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.HasLine("OnCorrection=-5")) << r.out;
}

// Several items of one read go out one after the other, each after its predecessor's reply.
TEST_P(SimulatorTest, ReadOfSeveralItemsAsksEachInTurn) {
    Simulator sim({"--edition", Edition()});
    ASSERT_TRUE(sim.Ready());
    ASSERT_EQ(Cli(sim, {"write", "56", "-5"}).status, 0);
    ASSERT_EQ(Cli(sim, {"write", "57", "7"}).status, 0);
    const CliResult r = Cli(sim, {"read", "56", "57"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("读取RTU1的标准开灯时间校正值...\n从RTU1收到了正确的标准开灯时间校正值数据.\n"
                          "读取RTU1的标准关灯时间校正值...\n从RTU1收到了正确的标准关灯时间校正值数据.\n",
                          0),
              0u)
        << r.out;
    EXPECT_TRUE(r.HasLine("OnCorrection=-5")) << r.out;
    EXPECT_TRUE(r.HasLine("OffCorrection=7")) << r.out;
}

TEST_P(SimulatorTest, SilentControllerEndsWithNoReplyAfterTheTimeOut) {
    Simulator sim({"--edition", Edition(), "--silent"});
    ASSERT_TRUE(sim.Ready());
    const CliResult r = Cli(sim, {"read", "82"});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_EQ(r.out, "读取RTU1的RTU时钟...\n未收到回应.\n");
    EXPECT_GE(r.ms, 5000);
}

TEST_P(SimulatorTest, ReplyForAnotherItemIsNotTakenForTheItemAsked) {
    Simulator sim({"--edition", Edition(), "--wrong-item"});
    ASSERT_TRUE(sim.Ready());
    const CliResult r = Cli(sim, {"read", "82"});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    if (Edition() == "serial") {
        // The native reply names its item: wrong data, and the wait goes on to the time-out.
        EXPECT_EQ(r.out, "读取RTU1的RTU时钟...\n从RTU1收到了错误的数据.\n未收到回应.\n");
    } else {
        // A Modbus reply names no item: the other item's registers do not decode as the clock, and the
        // sender stops waiting there.
        EXPECT_EQ(r.out, "读取RTU1的RTU时钟...\n收到错误的回应.\n");
        EXPECT_LT(r.ms, 5000);
    }
}

TEST_P(SimulatorTest, ReplyInPiecesIsDecodedAsOne) {
    Simulator sim({"--edition", Edition(), "--split"});
    ASSERT_TRUE(sim.Ready());
    const CliResult r = Cli(sim, {"read", "82"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("错误"), std::string::npos) << r.out;
    const std::size_t first = r.out.find("CurrentDateTime=");
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("CurrentDateTime=", first + 1), std::string::npos) << r.out;
}

// The clock always goes out as the time of sending, so a value for it is refused before anything is sent.
TEST_P(SimulatorTest, TheClockIsWrittenAsTheTimeOfSendingAndTakesNoValue) {
    Simulator sim({"--edition", Edition()});
    ASSERT_TRUE(sim.Ready());
    const CliResult w = Cli(sim, {"write", "82"});
    EXPECT_EQ(w.status, 0) << w.out << w.err;
    EXPECT_TRUE(w.HasLine("写入RTU1的RTU时钟数据成功.")) << w.out;

    const CliResult refused = Cli(sim, {"write", "82", "2020-01-01", "00:00:00"});
    EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("item 82 takes no value"), std::string::npos) << refused.err;
}

TEST_P(SimulatorTest, RefusedValueSendsNothingAndFails) {
    Simulator sim({"--edition", Edition()});
    ASSERT_TRUE(sim.Ready());
    const CliResult r = Cli(sim, {"write", "160", "0"});
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Editions, SimulatorTest, ::testing::Values("serial", "modbus"));

// A reply is taken as soon as its frame is complete unless --paced asks for the windows' pacing. Whatever
// the controller does to its answers, the fast path ends with the lines and the exit status of the paced
// one; only how soon differs.
class FastPathTest : public ::testing::TestWithParam<std::tuple<const char*, std::vector<std::string>>> {};

TEST_P(FastPathTest, GivesTheLinesAndStatusOfThePacedPath) {
    const std::string edition = std::get<0>(GetParam());
    std::vector<std::string> simArgs{"--edition", edition};
    for (const std::string& fault : std::get<1>(GetParam()))
        simArgs.push_back(fault);
    Simulator sim(simArgs);
    ASSERT_TRUE(sim.Ready());
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"read", "56"}, std::vector<std::string>{"write", "57", "7"}}) {
        std::vector<std::string> args{"--edition", edition};
        args.insert(args.end(), command.begin(), command.end());
        args.insert(args.end(), {"--port", sim.Path()});
        const CliResult fast = RunCli(args);
        args.push_back("--paced");
        const CliResult paced = RunCli(args);
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(fast.status, paced.status) << fast.err << paced.err;
        EXPECT_EQ(fast.out, paced.out);
        EXPECT_FALSE(fast.out.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FastPathTest,
                         ::testing::Combine(::testing::Values("serial", "modbus"),
                                            ::testing::Values(std::vector<std::string>{},
                                                              std::vector<std::string>{"--split"},
                                                              std::vector<std::string>{"--late", "400"},
                                                              std::vector<std::string>{"--garbage"},
                                                              std::vector<std::string>{"--bad-check"})),
                         [](const auto& info) {
                             const std::vector<std::string>& fault = std::get<1>(info.param);
                             std::string name = std::get<0>(info.param);
                             name += fault.empty() ? "_none" : "_" + fault.front().substr(2);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A Modbus acknowledgement names no item, only the register and quantity it echoes: one for another register
// is no success, and the late acknowledgement of an earlier write is never taken for a later read's reply.
TEST(ModbusAcknowledgement, AnEchoOfAnotherRegisterIsNoSuccessAndALateOneAnswersNoLaterRead) {
    {
        Simulator sim({"--edition", "modbus", "--wrong-item"});
        ASSERT_TRUE(sim.Ready());
        const CliResult w = RunCli({"--edition", "modbus", "write", "168", "116.5", "--port", sim.Path()});
        EXPECT_EQ(w.status, 3) << w.out << w.err;
        EXPECT_TRUE(w.HasLine("从RTU1收到了错误的数据.")) << w.out;
        EXPECT_EQ(w.out.find("数据成功"), std::string::npos) << w.out;
    }
    Simulator sim({"--edition", "modbus", "--late", "5300"});
    ASSERT_TRUE(sim.Ready());
    const CliResult w = RunCli({"--edition", "modbus", "write", "56", "5", "--port", sim.Path()});
    EXPECT_EQ(w.status, 3) << w.out << w.err;
    const CliResult r = RunCli({"--edition", "modbus", "read", "57", "--port", sim.Path()});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_EQ(r.out.find("OffCorrection="), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("收到了正确的"), std::string::npos) << r.out;
}

// The internal-use edition shows each frame's hexadecimal text under the status line of the monitor entry.
TEST(InternalUseEdition, ReadShowsTheFramesAndEndsWithTheDecodedClock) {
    Simulator sim({"--edition", "modbus-internal"});
    ASSERT_TRUE(sim.Ready());
    const CliResult r = RunCli({"--edition", "modbus-internal", "read", "82", "--port", sim.Path()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind("读取RTU1的RTU时钟...\n01 03 03 20 00 02 C5 85\n", 0), 0u) << r.out;
    EXPECT_TRUE(r.out.find("从RTU1收到了正确的RTU时钟数据.\n01 03 ") != std::string::npos) << r.out;
    EXPECT_TRUE(r.out.find("\nCurrentDateTime=") != std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

TEST(PortArguments, BadArgumentsAndMissingDevicesAreRefusedWithoutWaiting) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"read", "82"}, 2},                                                // no port
        {{"read", "--port", "/dev/null"}, 2},                               // no item
        {{"read", "256", "--port", "/dev/null"}, 2},                        // item out of range
        {{"write", "56", "--port", "/dev/null"}, 2},                        // no value
        {{"write", "82", "2024-01-01 00:00:00", "--port", "/dev/null"}, 2}, // the clock takes none
        {{"write", "40", "1", "--port", "/dev/null"}, 2},                   // item without a writer
        {{"--edition", "gprs", "read", "82", "--port", "/dev/null"}, 2},
        {{"read", "82", "--port", "/dev/brellis-no-such-device"}, 4},
    };
    for (const Case& c : cases) {
        const CliResult r = RunCli(c.args, 5000);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args) << r.err;
        EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.args);
        EXPECT_LT(r.ms, 3000) << ::testing::PrintToString(c.args);
    }
}

} // namespace
} // namespace brellis::test
