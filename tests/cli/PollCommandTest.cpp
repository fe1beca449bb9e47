// poll against GPRS terminals played by rtu-sim on 127.0.0.1: every sweep reads every station at once, each
// reply recorded in the history against its own station, one line a sweep; a station whose terminal never
// registers is named once and counted as not reached; SIGTERM between sweeps ends the run cleanly.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "stations/DataStoreIni.h"
#include "support/FreeUdpPort.h"
#include "support/RtuSim.h"
#include "support/RunCli.h"
#include "support/TempDir.h"

namespace brellis::test {
namespace {

// Stations 一号柜.. with device IDs 1380000000N and controller addresses N.
void MakeRegister(const std::string& folder, const std::vector<std::string>& names) {
    TIDataTest store(folder);
    std::int32_t address = 0;
    for (const std::string& name : names) {
        ++address;
        ASSERT_GT(store.AddStation(name, 2, 0xFFFF, "1380000000" + std::to_string(address), address), 0);
    }
}

std::vector<std::string> PollArgs(const std::string& folder, int port, std::vector<std::string> more) {
    std::vector<std::string> args{
        "--edition",          "gprs",       "--data-dir", folder,   "poll", "--udp-port",
        std::to_string(port), "--interval", "5",          "--wait", "10"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

TEST(PollCommandTest, EverySweepReadsEveryStationAtOnceAndRecordsEachReplyAgainstItsOwnStation) {
    TempDir dir;
    MakeRegister(dir.path(), {"一号柜", "二号柜", "三号柜", "四号柜"});
    const int port = FreeUdpPort();
    SimProcess terminals(GprsTerminalArgs(port, {1, 2, 3}), false); // 四号柜's terminal never registers
    const CliResult r =
        RunCli(PollArgs(dir.path(), port, {"--sweeps", "2", "--items", "113,82", "--parallel", "3"}), 60000);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("已注册的控制点: 3/4"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("轮次 1: 控制点 4, 正常 3, 失联 1, 错误 0, 用时 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("轮次 2: 控制点 4, 正常 3, 失联 1, 错误 0, 用时 "), std::string::npos) << r.out;
    EXPECT_EQ(Count(r.out, "控制点四号柜尚未注册."), 1u) << r.out;
    // No line for each command: a city's journal would drown in them.
    EXPECT_EQ(r.out.find("收到了正确的"), std::string::npos) << r.out;

    const auto commands = [&](int station) {
        return RunCli({"--edition", "gprs", "--data-dir", dir.path(), "history", "commands",
                       std::to_string(station)})
            .out;
    };
    for (int station = 1; station <= 3; ++station) {
        const std::string rows = commands(station);
        EXPECT_EQ(Count(rows, "\t113\t读\t正常\t"), 2u) << station << "\n" << rows;
        EXPECT_EQ(Count(rows, "\t82\t读\t正常\t"), 2u) << station << "\n" << rows;
    }
    const std::string never = commands(4);
    EXPECT_EQ(Count(never, "\t113\t读\t未发送\t"), 2u) << never;

    EXPECT_EQ(RunCli(PollArgs(dir.path(), port, {"--interval", "4"})).status, 2);
    EXPECT_EQ(RunCli({"--edition", "gprs", "--data-dir", dir.path(), "poll"}).status, 2);
    EXPECT_EQ(RunCli({"--edition", "serial", "--data-dir", dir.path(), "poll", "--udp-port", "5000"}).status,
              2);
}

// A service's stop between sweeps ends the run at once, and as a success: every sweep ran.
TEST(PollCommandTest, SigtermBetweenSweepsEndsTheRunCleanly) {
    TempDir dir;
    MakeRegister(dir.path(), {"一号柜"});
    const int port = FreeUdpPort();
    SimProcess terminals(GprsTerminalArgs(port, {1}), false);
    ChildProcess cli(BRELLIS_CLI_PATH, PollArgs(dir.path(), port, {"--interval", "60"}));
    ASSERT_EQ(cli.WaitForLine("轮次 1: 控制点 1, 正常 1, 失联 0, 错误 0, 用时 ", 30000).empty(), false);
    const auto start = SteadyClock::now();
    cli.Signal(SIGTERM);
    EXPECT_EQ(cli.Wait(10000), 0);
    EXPECT_LT(MsSince(start), 5000);
}

} // namespace
} // namespace brellis::test
