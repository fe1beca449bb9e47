// auto-send against GPRS terminals played by rtu-sim on 127.0.0.1: every station registered in this run gets
// its replaced theme, the acknowledged ones pass, the silent ones are listed; lines come as they happen, a
// stop signal ends the run with the stations not done, and a locked register costs no acknowledgement.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "app/AutoRunRules.h"
#include "stations/DataStoreIni.h"
#include "support/FreeUdpPort.h"
#include "support/RtuSim.h"
#include "support/RunCli.h"
#include "support/TempDir.h"
#include "util/Clock.h"

namespace brellis::test {
namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A data folder with the stations (name, device id, controller address 1, 2, ...), a library theme "夜间"
// whose loop 1 switches at sunset and sunrise, and today's entry in the user time table.
void MakeDataFolder(const std::string& folder,
                    const std::vector<std::pair<std::string, std::string>>& stations) {
    TIDataTest store(folder);
    std::int32_t address = 0;
    for (const auto& [name, id] : stations)
        ASSERT_GT(store.AddStation(name, 2, 0xFFFF, id, ++address), 0);
    TTheme theme{};
    ResetTheme(theme);
    TOnceOnOffInfo& pair = theme[0].Pairs[0];
    pair.IsUsed = true;
    pair.LampsMode = kLampsAllOn;
    pair.OnTimeMode = kModeSun;
    pair.OffTimeMode = kModeSun;
    ASSERT_TRUE(store.SaveTheme("夜间", theme));
    const DateTimeParts today = DecodeDateTime(Today());
    char key[8];
    std::snprintf(key, sizeof key, "%02d-%02d", today.month, today.day);
    std::ofstream(store.UserTimesPath(), std::ios::binary) << "[Items]\r\n" << key << "=18:30-06:00\r\n";
}

// parallel: --parallel's value; empty: not given (the lanes, 1,000 in flight at most).
std::vector<std::string> AutoSendArgs(const std::string& folder, int port, int wait,
                                      const std::string& parallel = "") {
    std::vector<std::string> args{"--edition",          "gprs",     "--data-dir",        folder,
                                  "auto-send",          "--themes", "夜间,-,-",          "--udp-port",
                                  std::to_string(port), "--wait",   std::to_string(wait)};
    if (!parallel.empty())
        args.insert(args.end(), {"--parallel", parallel});
    return args;
}

// Every line the program prints until it ends (or limitMs passes).
std::string LinesUntilEnd(ChildProcess& child, int limitMs) {
    std::string text;
    std::string line;
    const auto start = SteadyClock::now();
    while (child.ReadLine(line, limitMs - MsSince(start)))
        text += line + "\n";
    return text;
}

// Several sentences found in the output, in order.
bool InOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos)
            return false;
    }
    return true;
}

// One command at a time through the sender (--parallel 1), and all stations at once through the lanes: the
// same outcome, the lanes naming the station that did not answer.
class AutoSendEveryStation : public ::testing::TestWithParam<const char*> {};

TEST_P(AutoSendEveryStation, EveryAcknowledgedStationPassesAndTheSilentOneIsListed) {
    const std::string parallel = GetParam();
    TempDir dir;
    MakeDataFolder(dir.path(),
                   {{"一号柜", "13800000001"}, {"二号柜", "13800000002"}, {"三号柜", "13800000003"}});
    const int port = FreeUdpPort();
    SimProcess answering(GprsTerminalArgs(port, {1, 2}), false);
    SimProcess silent(GprsTerminalArgs(port, {3}, true), false);

    const CliResult r = RunCli(AutoSendArgs(dir.path(), port, 100, parallel), 110000);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("准备向\"一号柜\"发送已更新了开关灯时刻的普通方案."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("写入一号柜的"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("写入二号柜的"), std::string::npos) << r.out;
    EXPECT_TRUE(InOrder(r.out, {"进度: 控制点 1/3 一号柜 已完成.", "进度: 控制点 2/3 二号柜 已完成.",
                                "进度: 控制点 3/3 三号柜 未完成.", "未完成的控制点: 三号柜\n"}))
        << r.out;
    // The station's progress line follows the line that tells why it failed.
    const std::string noReply = parallel == "1" ? "未收到回应." : "未收到三号柜的回应.";
    EXPECT_TRUE(InOrder(r.out, {"向三号柜发出设置", noReply + "\n进度: 控制点 3/3 三号柜 未完成."})) << r.out;
    // Every write is in the station history, as the windows keep it: the silent station's as unanswered.
    const auto commands = [&](const char* station) {
        return RunCli({"--edition", "gprs", "--data-dir", dir.path(), "history", "commands", station}).out;
    };
    const std::string first = commands("1");
    EXPECT_NE(first.find("\t52\t写\t正常\t"), std::string::npos) << first;
    EXPECT_NE(first.find("普通方案"), std::string::npos) << first;
    const std::string silentOne = commands("3");
    EXPECT_NE(silentOne.find("\t52\t写\t"), std::string::npos) << silentOne;
    EXPECT_EQ(silentOne.find("\t52\t写\t正常\t"), std::string::npos) << silentOne;

    const CliResult bad =
        RunCli({"--edition", "serial", "auto-send", "--themes", "-,-,-", "--udp-port", "5000"});
    EXPECT_EQ(bad.status, 2);
    std::vector<std::string> noneInFlight = AutoSendArgs(dir.path(), port, 1, "0");
    EXPECT_EQ(RunCli(noneInFlight).status, 2);
}

INSTANTIATE_TEST_SUITE_P(OneAtATimeAndLanes, AutoSendEveryStation, ::testing::Values("1", ""));

// What each simulated controller holds after an auto-send with --parallel `parallel`: the normal theme read
// back from each station through its own terminal, by number.
std::map<int, std::string> ThemesAfterAutoSend(const std::string& parallel, int stations) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> register_;
    std::vector<std::string> simArgs{"--edition", "gprs"};
    for (int n = 1; n <= stations; ++n) {
        char id[16];
        std::snprintf(id, sizeof id, "138000001%02d", n);
        register_.emplace_back("柜" + std::to_string(n), id);
        // Controller addresses 1, 2, ... as in the register: a write that reached another controller
        // would not be acknowledged by its own.
        simArgs.insert(simArgs.end(), {"--device-id", id, "--address", std::to_string(n)});
    }
    MakeDataFolder(dir.path(), register_);
    const int port = FreeUdpPort();
    simArgs.insert(simArgs.end(),
                   {"--gprs", "127.0.0.1:" + std::to_string(port), "--register-every", "1", "--quiet"});
    SimProcess terminals(simArgs, false);
    const CliResult sent = RunCli(AutoSendArgs(dir.path(), port, 30, parallel), 100000);
    EXPECT_EQ(sent.status, 0) << parallel << "\n" << sent.out << sent.err;
    std::map<int, std::string> themes;
    for (int n = 1; n <= stations; ++n) {
        // The address learnt by the run is still the terminal's: no registration needed.
        const CliResult read =
            RunCli({"--edition", "gprs", "--data-dir", dir.path(), "--no-history", "read", "52", "--station",
                    std::to_string(n), "--udp-port", std::to_string(port), "--wait", "0"});
        EXPECT_EQ(read.status, 0) << read.out << read.err;
        std::string lines;
        std::istringstream in(read.out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Theme=", 0) == 0)
                lines += line + "\n";
        themes[n] = lines;
    }
    return themes;
}

// The lanes write the same theme tables as one command at a time does, each to its own controller.
TEST(AutoSendCommandTest, TheLanesLeaveEveryControllerWithTheSameThemesAsOneAtATime) {
    constexpr int kStations = 5;
    const std::map<int, std::string> single = ThemesAfterAutoSend("1", kStations);
    const std::map<int, std::string> lanes = ThemesAfterAutoSend(std::to_string(kStations), kStations);
    ASSERT_EQ(single.size(), static_cast<std::size_t>(kStations));
    for (const auto& [station, theme] : single) {
        EXPECT_NE(theme.find("Theme=01 "), std::string::npos) << station << ": " << theme;
        EXPECT_EQ(lanes.at(station), theme) << station;
    }
}

// A register without stations (missing or empty) is said so and is no success.
TEST(AutoSendCommandTest, ARegisterWithoutStationsIsNoSuccess) {
    TempDir dir;
    MakeDataFolder(dir.path(), {});
    const CliResult r = RunCli(AutoSendArgs(dir.path(), FreeUdpPort(), 1), 10000);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "登记簿中没有控制点\n");
}

// The frame carries one byte of the controller's address, the register up to 65534: stations 1 and 257 are
// both addressed as 1 on the wire, each through its own terminal. Each write is followed as the task it
// was, so both are acknowledged, every station gets its progress line and the run ends.
TEST(AutoSendCommandTest, StationsWhoseAddressesShareTheLowByteAreEachFollowedByTheirOwnWrite) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> stations;
    for (int n = 1; n <= 300; ++n) {
        char name[16];
        char id[16];
        std::snprintf(name, sizeof name, "柜%03d", n);
        std::snprintf(id, sizeof id, "13800000%03d", n);
        stations.emplace_back(name, id);
    }
    MakeDataFolder(dir.path(), stations); // addresses 1..300
    const int port = FreeUdpPort();
    SimProcess terminals({"--edition", "gprs", "--gprs", "127.0.0.1:" + std::to_string(port), "--device-id",
                          "13800000001", "--address", "1", "--device-id", "13800000257", "--address", "1",
                          "--register-every", "1", "--quiet"},
                         false);
    const CliResult r = RunCli(AutoSendArgs(dir.path(), port, 4), 90000);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("已注册的控制点: 2/300"), std::string::npos) << r.out;
    // The stations never registered end at once, each named; the two others as their writes are answered.
    EXPECT_TRUE(InOrder(r.out, {"控制点柜300尚未注册.", "进度: 控制点 298/300 柜300 未完成."})) << r.out;
    EXPECT_TRUE(InOrder(r.out, {"写入柜001的", "柜001 已完成."})) << r.out;
    EXPECT_TRUE(InOrder(r.out, {"写入柜257的", "柜257 已完成."})) << r.out;
    EXPECT_TRUE(InOrder(r.out, {"进度: 控制点 300/300 ", "未完成的控制点: 柜002 "})) << r.out;
    const std::string notDone = r.out.substr(r.out.find("未完成的控制点:"));
    EXPECT_EQ(notDone.find("柜001"), std::string::npos) << notDone;
    EXPECT_EQ(notDone.find("柜257"), std::string::npos) << notDone;
}

// A second run on the same data folder is refused before it touches the register, so the first one keeps
// the registration it learnt (its terminal registers only once) and writes to it. A run whose port is taken
// leaves the stored addresses alone.
TEST(AutoSendCommandTest, ASecondRunOnTheSameFolderIsRefusedAndTheFirstKeepsItsRegistrations) {
    TempDir dir;
    MakeDataFolder(dir.path(), {{"一号柜", "13800000001"}, {"二号柜", "13800000002"}});
    const int port = FreeUdpPort();
    ChildProcess first(BRELLIS_CLI_PATH, AutoSendArgs(dir.path(), port, 6));
    SimProcess terminal({"--edition", "gprs", "--gprs", "127.0.0.1:" + std::to_string(port), "--device-id",
                         "13800000001", "--address", "1", "--register-every", "3600", "--quiet"},
                        false);
    // The terminal registers at its start and on SIGUSR1 only: once the run listens, it has registered.
    std::string registered;
    for (int i = 0; i < 20 && registered.empty(); ++i) {
        registered = first.WaitForLine("控制点一号柜注册成功", 400);
        if (registered.empty())
            terminal.Signal(SIGUSR1);
    }
    ASSERT_EQ(registered, ".") << LinesUntilEnd(first, 10000);
    const CliResult second = RunCli(AutoSendArgs(dir.path(), port, 2), 10000);
    EXPECT_EQ(second.status, 1) << second.out << second.err;
    EXPECT_NE(second.out.find("中的登记簿正被另一个程序使用(另一次自动发送或窗口程序), 自动发送已取消."),
              std::string::npos)
        << second.out;
    EXPECT_EQ(second.out.find("不能打开端口"), std::string::npos) << second.out;
    const std::string out = LinesUntilEnd(first, 60000);
    EXPECT_EQ(first.Wait(5000), 1) << out;
    // The station that never registered ends first, the other as its write is acknowledged.
    EXPECT_TRUE(InOrder(out, {"已注册的控制点: 1/2", "进度: 控制点 1/2 二号柜 未完成.", "写入一号柜的",
                              "进度: 控制点 2/2 一号柜 已完成.", "未完成的控制点: 二号柜\n"}))
        << out;

    // The first run is over: its lock went with it. A run that cannot open its port clears nothing.
    const int taken = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const CliResult blocked = RunCli(AutoSendArgs(dir.path(), port, 2), 10000);
    ::close(taken);
    EXPECT_EQ(blocked.status, 1) << blocked.out << blocked.err;
    EXPECT_NE(blocked.out.find("不能打开端口" + std::to_string(port) + "."), std::string::npos)
        << blocked.out;
    TIDataTest store(dir.path());
    TStationRecord record;
    ASSERT_TRUE(store.GetStation(1, record));
    EXPECT_EQ(record.IpAddress, "127.0.0.1");
}

// --wait bounds only the wait for registrations: two writes at the remote pacing take longer than the two
// seconds given, and still both go through.
TEST(AutoSendCommandTest, TheWaitBoundsOnlyTheRegistrationsNotTheWrites) {
    TempDir dir;
    MakeDataFolder(dir.path(), {{"一号柜", "13800000001"}, {"二号柜", "13800000002"}});
    const int port = FreeUdpPort();
    SimProcess terminals(GprsTerminalArgs(port, {1, 2}), false);
    const CliResult r = RunCli(AutoSendArgs(dir.path(), port, 2), 60000);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(InOrder(r.out, {"已注册的控制点: 2/2", "写入一号柜的", "进度: 控制点 1/2 一号柜 已完成.",
                                "写入二号柜的", "进度: 控制点 2/2 二号柜 已完成."}))
        << r.out;
}

// Addresses stored by an earlier run belong to terminals that may have restarted since: the run sends only
// to terminals that registered in this run, also when they register a moment after it started.
TEST(AutoSendCommandTest, AStoredAddressIsNotTakenForARegistrationInThisRun) {
    TempDir dir;
    MakeDataFolder(dir.path(), {{"一号柜", "13800000001"}});
    {
        TIDataTest store(dir.path());
        ASSERT_TRUE(store.SetStationIp(1, "127.0.0.1", FreeUdpPort())); // nobody listens there any more
    }
    const int port = FreeUdpPort();
    ChildProcess cli(BRELLIS_CLI_PATH, AutoSendArgs(dir.path(), port, 30));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the run is on before the terminal starts
    SimProcess terminal(GprsTerminalArgs(port, {1}), false);
    const std::string out = LinesUntilEnd(cli, 60000);
    EXPECT_EQ(cli.Wait(5000), 0) << out;
    EXPECT_TRUE(InOrder(out, {"控制点一号柜注册成功.", "写入一号柜的", "进度: 控制点 1/1 一号柜 已完成."}))
        << out;
}

// Each line reaches standard output as it happens, and SIGTERM ends the run at once with the stations not
// done and a status that says so.
TEST(AutoSendCommandTest, LinesComeAsTheyHappenAndSigtermListsTheStationsNotDone) {
    TempDir dir;
    MakeDataFolder(dir.path(), {{"一号柜", "13800000001"}, {"二号柜", "13800000002"}});
    const int port = FreeUdpPort();
    SimProcess silent(GprsTerminalArgs(port, {1, 2}, true), false);
    ChildProcess cli(BRELLIS_CLI_PATH, AutoSendArgs(dir.path(), port, 60));
    // A terminal whose controller never answers is taken once its address has gone unchallenged through
    // the reply time-out and one more read (about 30 s). The first station's write then waits for its
    // answer for 15 s: its lines are out long before the end.
    ASSERT_EQ(cli.WaitForLine("准备向\"一号柜\"发送", 50000), "已更新了开关灯时刻的普通方案.");
    EXPECT_TRUE(cli.Running());
    cli.Signal(SIGTERM);
    const std::string rest = LinesUntilEnd(cli, 20000);
    EXPECT_EQ(cli.Wait(5000), 1) << rest;
    EXPECT_TRUE(InOrder(rest, {"收到停止信号, 自动发送已中止.", "未完成的控制点: 一号柜 二号柜\n"})) << rest;
}

// Stopping a run while another process holds the register's lock waits for it 2 s at most, and the marks
// that could not be saved are named on standard error.
TEST(AutoSendCommandTest, AStopWithTheRegisterLockedElsewhereEndsSoonAndSaysWhatWasNotSaved) {
    TempDir dir;
    MakeDataFolder(dir.path(), {{"一号柜", "13800000001"}});
    const int port = FreeUdpPort();
    SimProcess silent(GprsTerminalArgs(port, {1}, true), false);
    const int lock = ::open((dir.path() + "/.StationsInfo.Ini.lock").c_str(), O_RDONLY | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    ChildProcess cli(BRELLIS_CLI_PATH, AutoSendArgs(dir.path(), port, 60), true);
    // The write has gone out (a silent terminal is taken after about 30 s unchallenged); the station's mark
    // waits for the register.
    ASSERT_EQ(cli.WaitForLine("向一号柜发出设置", 70000), "普通方案的命令...");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = SteadyClock::now();
    cli.Signal(SIGTERM);
    const std::string rest = LinesUntilEnd(cli, 30000);
    const int status = cli.Wait(5000);
    const int ms = MsSince(start);
    cli.ReadToEnd(2000);
    ::close(lock);
    EXPECT_EQ(status, 1) << rest;
    // Two waits of 2 s at most: the sender's end, then the store's own.
    EXPECT_LT(ms, 6000) << rest;
    EXPECT_TRUE(InOrder(rest, {"收到停止信号, 自动发送已中止.", "未完成的控制点: 一号柜\n"})) << rest;
    EXPECT_NE(cli.Err().find("控制点的应答状态未能保存"), std::string::npos) << cli.Err();
}

// Another process holding the register's lock for long does not turn acknowledged writes into failures;
// that the marks could not be written is said once and its reason kept in the data folder's day log.
TEST(AutoSendCommandTest, AcknowledgedWritesPassWhileAnotherProcessHoldsTheRegisterLock) {
    TempDir dir;
    MakeDataFolder(dir.path(), {{"一号柜", "13800000001"}, {"二号柜", "13800000002"}});
    const int port = FreeUdpPort();
    SimProcess terminals(GprsTerminalArgs(port, {1, 2}), false);
    const int lock = ::open((dir.path() + "/.StationsInfo.Ini.lock").c_str(), O_RDONLY | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    ChildProcess cli(BRELLIS_CLI_PATH, AutoSendArgs(dir.path(), port, 30));
    // The register stays locked until the run has told that it cannot write the marks (after the lock's
    // patience of 15 s) and both stations are done.
    std::string out;
    std::string line;
    const auto start = SteadyClock::now();
    while (MsSince(start) < 60000 && cli.ReadLine(line, 60000 - MsSince(start))) {
        out += line + "\n";
        if (InOrder(out, {"进度: 控制点 2/2"}) && out.find("记录控制点的应答状态失败: ") != std::string::npos)
            break;
    }
    ::close(lock);
    out += LinesUntilEnd(cli, 30000);
    EXPECT_EQ(cli.Wait(5000), 0) << out;
    EXPECT_TRUE(InOrder(out, {"写入一号柜的", "写入二号柜的", "进度: 控制点 2/2 二号柜 已完成."})) << out;
    std::string log;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/Log"))
        log += FileText(entry.path().string());
    EXPECT_NE(log.find("AnsweredMarks"), std::string::npos) << log;
}

} // namespace
} // namespace brellis::test
