// brellis-cli in the GPRS edition against rtu-sim's GPRS terminals, all on 127.0.0.1: the terminals register
// with the tool's UDP server, their addresses are learnt into the station register, and a read goes out
// through the terminal of the station named; a terminal the register does not know is never sent to.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "comm/GprsChannel.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/Scramble.h"
#include "stations/DataStoreIni.h"
#include "support/ChildProcess.h"
#include "support/RtuSim.h"
#include "support/RunCli.h"
#include "support/TempDir.h"
#include "support/UdpPeer.h"

namespace brellis::test {
namespace {

const std::string kFirstId = "13900000001";
const std::string kSecondId = "13900000002";

// A UDP port that nothing on this machine uses right now.
int FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t size = sizeof a;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound ? ntohs(a.sin_port) : 0;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class GprsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        port = FreeUdpPort();
        ASSERT_GT(port, 0);
        TIDataTest store(dir.path());
        ASSERT_EQ(store.AddStation("一号柜", 1, 0xFFFF, kFirstId, 1), 1);
        ASSERT_EQ(store.AddStation("二号柜", 1, 0xFFFF, kSecondId, 2), 2);
    }

    // Terminals that register every second until data comes.
    std::unique_ptr<SimProcess> Terminals(const std::vector<std::pair<std::string, int>>& terminals,
                                          const std::vector<std::string>& faults = {}) {
        std::vector<std::string> args{
            "--edition",        "gprs", "--gprs", "127.0.0.1:" + std::to_string(port),
            "--register-every", "1",    "--quiet"};
        args.insert(args.end(), faults.begin(), faults.end());
        for (const auto& [id, address] : terminals)
            args.insert(args.end(), {"--device-id", id, "--address", std::to_string(address)});
        return std::make_unique<SimProcess>(args, false);
    }

    RunResult Cli(std::vector<std::string> words, int limitMs = 40000) {
        std::vector<std::string> args{"--edition", "gprs", "--data-dir", dir.path()};
        args.insert(args.end(), words.begin(), words.end());
        args.insert(args.end(), {"--udp-port", std::to_string(port)});
        return RunCli(args, limitMs);
    }

    TStationRecord Stored(std::int32_t number) const {
        TIDataTest store(dir.path());
        TStationRecord record;
        store.GetStation(number, record);
        return record;
    }

    TempDir dir;
    int port = 0;
};

TEST_F(GprsEndToEnd, TerminalsAreLearntIntoTheRegisterAndAReadGoesThroughTheStationsOwn) {
    const auto sim = Terminals({{kFirstId, 1}, {kSecondId, 2}});
    ASSERT_TRUE(sim->Running());
    // The same item twice: the second request finds its frame queued and is dropped.
    const RunResult r = Cli({"read", "82", "82", "--station", "2", "--wait", "20"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.HasLine("控制点二号柜注册成功.")) << r.out;
    EXPECT_EQ(Count(r.out, "读取二号柜的RTU时钟...\n"), 1u) << r.out;
    EXPECT_EQ(Count(r.out, "从二号柜收到了正确的RTU时钟数据.\n"), 1u) << r.out;
    EXPECT_NE(r.out.find("\nCurrentDateTime="), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("already queued"), std::string::npos) << r.err;

    // What was learnt is in the register file once the tool has ended.
    const TStationRecord second = Stored(2);
    EXPECT_EQ(second.IpAddress, "127.0.0.1");
    EXPECT_GT(second.IpPort, 0);
    EXPECT_TRUE(second.Answered);
    // The other terminal registered meanwhile as well, from a socket of its own.
    const TStationRecord first = Stored(1);
    if (r.HasLine("控制点一号柜注册成功.")) {
        EXPECT_EQ(first.IpAddress, "127.0.0.1");
        EXPECT_GT(first.IpPort, 0);
        EXPECT_NE(first.IpPort, second.IpPort);
    }
}

// Terminals pass an answer on in pieces when the serial line pauses; the pieces make one reply again.
TEST_F(GprsEndToEnd, AnAnswerInPiecesIsPutTogether) {
    const auto sim = Terminals({{kFirstId, 1}}, {"--split"});
    ASSERT_TRUE(sim->Running());
    const RunResult r = Cli({"read", "82", "--station", "1", "--wait", "20"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.HasLine("从一号柜收到了正确的RTU时钟数据.")) << r.out;
    EXPECT_FALSE(r.HasLine("未收到回应.")) << r.out;
}

// What a terminal passes on before our command went out (here: an answer to somebody else's earlier
// command, in the datagram of its registration) is not taken as our command's outcome.
TEST_F(GprsEndToEnd, OnlyWhatFollowsTheCommandsOwnLineCountsAsItsOutcome) {
    const Framing& native = FramingOf(FramingKind::Native);
    auto run = std::async(std::launch::async, [&] {
        return Cli({"read", "56", "--station", "1", "--wait", "20"});
    });
    UdpPeer terminal;
    // The tool's server is up once it answers a connection test.
    Bytes answer;
    for (int i = 0; i < 100 && answer != kGprsOkText; ++i) {
        terminal.SendTo(port, kGprsTestText);
        answer = terminal.Receive(std::chrono::milliseconds(200));
    }
    ASSERT_EQ(answer, kGprsOkText);
    terminal.SendTo(port,
                    Registration(kFirstId) + DataRecord(kFirstId, native.BuildReadFrame(1, 56, "\x03")));
    ASSERT_EQ(terminal.Receive(), RegistrationAnswer(kFirstId));
    // The clock read that proves the terminal's address comes first.
    const Bytes probe = terminal.Receive();
    ASSERT_GT(probe.size(), 16u);
    EXPECT_EQ(native.ItemOfFrame(UnscrambleFrame(probe.substr(16))), kItemRtuClock);
    terminal.SendTo(
        port, DataRecord(kFirstId,
                         native.BuildReadFrame(1, kItemRtuClock, Bytes("\x26\x12\x13\x22\x10\x00\x07", 7))));

    // Our own request, answered with another value.
    const Bytes request = terminal.Receive(std::chrono::milliseconds(20000));
    ASSERT_GT(request.size(), 16u);
    EXPECT_EQ(native.ItemOfFrame(UnscrambleFrame(request.substr(16))), 56);
    terminal.SendTo(port, DataRecord(kFirstId, native.BuildReadFrame(1, 56, "\x05")));

    const RunResult r = run.get();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.HasLine("OnCorrection=5")) << r.out;
    EXPECT_FALSE(r.HasLine("OnCorrection=3")) << r.out;
}

TEST_F(GprsEndToEnd, AStationWhoseTerminalIsUnknownToTheRegisterIsNeverSentTo) {
    const auto sim = Terminals({{"13900000009", 1}});
    ASSERT_TRUE(sim->Running());

    const RunResult waited = Cli({"read", "82", "--station", "1", "--wait", "2"});
    EXPECT_EQ(waited.status, 6) << waited.out << waited.err;
    EXPECT_NE(waited.err.find("did not register within 2 s"), std::string::npos) << waited.err;
    EXPECT_EQ(waited.out.find("注册成功"), std::string::npos) << waited.out;

    // Without waiting the read goes out to the address the register holds: none.
    const RunResult direct = Cli({"read", "82", "--station", "1", "--wait", "0"});
    EXPECT_EQ(direct.status, 4) << direct.out << direct.err;
    EXPECT_TRUE(direct.HasLine(kGprsNotRegisteredText)) << direct.out;
    EXPECT_EQ(direct.out.find("收到了"), std::string::npos) << direct.out;
    EXPECT_EQ(Stored(1).IpAddress, "");
}

// A terminal of rtu-sim with its log on a pipe of ours: every request it got and what it answered.
class LoggedTerminal {
public:
    LoggedTerminal(int port, const std::string& id, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{
            "--edition",        "gprs", "--gprs",      "127.0.0.1:" + std::to_string(port),
            "--register-every", "1",    "--device-id", id,
            "--address",        "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        child_ = std::make_unique<ChildProcess>(BRELLIS_RTUSIM_PATH, args, true);
    }
    bool Running() const { return child_->Running(); }
    void Signal(int signal) const { child_->Signal(signal); }
    // Stops the terminal; the requests it got, by their kind byte ("47" read, "50" write).
    std::vector<std::string> Stop() {
        child_->Stop();
        child_->ReadToEnd(5000);
        std::vector<std::string> kinds;
        std::istringstream lines(child_->Err());
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find(": FA ");
            // ": FA aa kk": the address, then the kind byte.
            if (at != std::string::npos && line.size() >= at + 10)
                kinds.push_back(line.substr(at + 8, 2));
        }
        return kinds;
    }

private:
    std::unique_ptr<ChildProcess> child_;
};

std::size_t CountOf(const std::vector<std::string>& kinds, const std::string& kind) {
    return static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), kind));
}

// Somebody who knows a terminal's device ID registers with it from elsewhere and acknowledges whatever
// comes. The station stays with the terminal that proved itself: the write goes there, the forger gets
// nothing but the clock read that exposes it; and with the proven terminal gone the write fails and the
// exit status says so.
TEST_F(GprsEndToEnd, AForgedRegistrationDoesNotTakeTheStationOver) {
    LoggedTerminal real(port, kFirstId);
    const RunResult learnt = Cli({"read", "82", "--station", "1", "--wait", "20"});
    ASSERT_EQ(learnt.status, 0) << learnt.out << learnt.err;
    ASSERT_TRUE(learnt.HasLine("控制点一号柜注册成功.")) << learnt.out;
    const TStationRecord proven = Stored(1);
    ASSERT_GT(proven.IpPort, 0);

    LoggedTerminal forger(port, kFirstId, {"--forge"});
    auto run = std::async(std::launch::async, [&] {
        return Cli({"write", "56", "7", "--station", "1", "--wait", "20"});
    });
    // Both keep registering while the run waits: the real one from its proven address.
    for (int i = 0; i < 6 && run.wait_for(std::chrono::milliseconds(700)) != std::future_status::ready; ++i) {
        real.Signal(SIGUSR1);
        if (i < 2)
            forger.Signal(SIGUSR1);
    }
    const RunResult written = run.get();
    EXPECT_EQ(written.status, 0) << written.out << written.err;
    EXPECT_TRUE(written.HasLine("写入一号柜的" + TRtu4::ItemName(kItemOnCorrection) + "数据成功."))
        << written.out;
    EXPECT_NE(written.out.find("的新地址127.0.0.1:"), std::string::npos) << written.out; // the claim refused
    EXPECT_EQ(written.out.find("控制点一号柜的地址由"), std::string::npos) << written.out;
    EXPECT_EQ(Stored(1).IpPort, proven.IpPort);

    // The proven terminal is gone; the forger is still there and registers again.
    const std::vector<std::string> realGot = real.Stop();
    auto alone = std::async(std::launch::async, [&] {
        return Cli({"write", "56", "9", "--station", "1", "--wait", "0"});
    });
    for (int i = 0; i < 4 && alone.wait_for(std::chrono::milliseconds(700)) != std::future_status::ready; ++i)
        forger.Signal(SIGUSR1);
    const RunResult failed = alone.get();
    EXPECT_NE(failed.status, 0) << failed.out << failed.err;
    EXPECT_TRUE(failed.HasLine("未收到回应.")) << failed.out;
    EXPECT_EQ(Stored(1).IpPort, proven.IpPort);

    const std::vector<std::string> forgerGot = forger.Stop();
    EXPECT_EQ(CountOf(realGot, "50"), 1u);
    EXPECT_EQ(CountOf(forgerGot, "50"), 0u);
    EXPECT_GE(CountOf(forgerGot, "47"), 1u); // the clock reads it answered wrongly
}

// The terminal's network gives it a new address: it registers from there, answers the clock read at once
// and the next command reaches it, with the move said.
TEST_F(GprsEndToEnd, ATerminalThatMovedIsReachedWithinOneCommand) {
    const auto sim = Terminals({{kFirstId, 1}});
    ASSERT_EQ(Cli({"read", "82", "--station", "1", "--wait", "20"}).status, 0);
    const int before = Stored(1).IpPort;
    ASSERT_GT(before, 0);

    auto run = std::async(std::launch::async, [&] {
        return Cli({"read", "56", "--station", "1", "--wait", "20"});
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    sim->Signal(SIGUSR2);
    const RunResult r = run.get();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const int after = Stored(1).IpPort;
    EXPECT_NE(after, before);
    EXPECT_TRUE(r.HasLine("控制点一号柜的地址由127.0.0.1:" + std::to_string(before) +
                          "变为127.0.0.1:" + std::to_string(after) + "."))
        << r.out;
    EXPECT_EQ(Count(r.out, "从一号柜收到了正确的" + TRtu4::ItemName(kItemOnCorrection) + "数据.\n"), 1u)
        << r.out;
    // The station's history keeps the move too.
    const RunResult history =
        RunCli({"--edition", "gprs", "--data-dir", dir.path(), "history", "commands", "1"});
    EXPECT_NE(history.out.find("控制点一号柜的地址由127.0.0.1:" + std::to_string(before)), std::string::npos)
        << history.out << history.err;
}

// A reply-shaped datagram from a new address, without a registration, is no claim: the station stays.
TEST_F(GprsEndToEnd, ADataRecordFromANewAddressMovesNothing) {
    const auto sim = Terminals({{kFirstId, 1}});
    ASSERT_EQ(Cli({"read", "82", "--station", "1", "--wait", "20"}).status, 0);
    const int proven = Stored(1).IpPort;
    auto run = std::async(std::launch::async, [&] {
        return Cli({"read", "56", "--station", "1", "--wait", "0"});
    });
    UdpPeer stranger;
    const Bytes record = DataRecord(kFirstId, FramingOf(FramingKind::Native).BuildReadFrame(1, 56, "\x05"));
    for (int i = 0; i < 10 && run.wait_for(std::chrono::milliseconds(300)) != std::future_status::ready; ++i)
        stranger.SendTo(port, record);
    const RunResult r = run.get();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Stored(1).IpPort, proven);
    EXPECT_EQ(r.out.find("地址由"), std::string::npos) << r.out;
    EXPECT_TRUE(stranger.Receive(std::chrono::milliseconds(100)).empty()); // never asked, never sent to
}

// A city's register of 1,000 stations under a flood: datagrams of unknown device IDs and of junk, and
// registrations of ten registered IDs from ever new ports. The read of station 1 still goes through its
// own terminal; no flooded station moves; what happened is named.
TEST_F(GprsEndToEnd, AFloodAtAThousandStationsMovesNothingAndIsNamed) {
    {
        std::ofstream out(dir.path() + "/" + kStationsFileName, std::ios::binary | std::ios::trunc);
        for (int n = 1; n <= 1000; ++n) {
            char id[16];
            std::snprintf(id, sizeof id, "139%08d", n);
            out << "[" << n << "]\r\nName=S" << n << "\r\nCommDevice=2\r\nRtuAddress=" << n
                << "\r\nPhoneNumber=" << (n == 1 ? kFirstId : std::string(id))
                << "\r\nLoopsAreStreetLamp=65535\r\nIpAddress=\r\nIpPort=0\r\nAnswered=0\r\n";
        }
    }
    const auto sim = Terminals({{kFirstId, 1}});
    std::atomic<bool> flooding{true};
    std::atomic<long long> sent{0};
    std::thread flood([&] {
        std::vector<std::unique_ptr<UdpPeer>> sources;
        for (int i = 0; i < 20; ++i)
            sources.push_back(std::make_unique<UdpPeer>());
        const auto started = std::chrono::steady_clock::now();
        for (long long i = 0;
             flooding && i < 200000 && std::chrono::steady_clock::now() - started < std::chrono::seconds(20);
             ++i) {
            // Every flooded station is claimed from one new source after the other.
            const std::size_t source =
                i % 100 == 0 ? static_cast<std::size_t>(i / 1000) : static_cast<std::size_t>(i);
            const UdpPeer& from = *sources[source % sources.size()];
            char id[16];
            if (i % 100 == 0) // a registered ID: stations 2..11
                std::snprintf(id, sizeof id, "139%08d", static_cast<int>(2 + (i / 100) % 10));
            else
                std::snprintf(id, sizeof id, "188%08lld", i);
            from.SendTo(port, i % 10 == 5 ? Bytes("junk") : Registration(id));
            ++sent;
        }
    });
    const RunResult r = Cli({"read", "82", "--station", "1", "--wait", "30"}, 60000);
    flooding = false;
    flood.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.HasLine("控制点S1注册成功.")) << r.out.substr(0, 4000);
    EXPECT_EQ(Count(r.out, "注册成功."), 1u);
    EXPECT_NE(r.out.find("丢弃了"), std::string::npos);
    EXPECT_GT(sent.load(), 1000);
    for (int n = 2; n <= 11; ++n)
        EXPECT_EQ(Stored(n).IpPort, 0) << n;
    // The ten flooded IDs were claimed from more addresses than any terminal moves in an hour.
    EXPECT_NE(r.out.find("设备ID冲突或被仿冒"), std::string::npos);
}

TEST_F(GprsEndToEnd, BadArgumentsAndUnknownStationsEndAtOnce) {
    struct Case {
        std::vector<std::string> words;
        int status;
    };
    const Case cases[] = {
        {{"read", "82"}, 2},                                   // no station
        {{"read", "--station", "1"}, 2},                       // no item
        {{"read", "82", "--station", "0"}, 2},                 // not a station number
        {{"read", "82", "--station", "1", "--wait", "-1"}, 2}, // no negative wait
        {{"read", "82", "--station", "1", "--port", "/dev/null"}, 2},
        {{"write", "56", "--station", "1"}, 2}, // no value
        {{"read", "82", "--station", "3"}, 5},  // not in the register
    };
    for (const Case& c : cases) {
        const RunResult r = Cli(c.words, 5000);
        EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.words) << r.err;
        EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.words);
        EXPECT_FALSE(r.err.empty()) << ::testing::PrintToString(c.words);
    }
    // The register lives in a data folder of the operator's; there is none to make up.
    const RunResult r =
        RunCli({"--edition", "gprs", "read", "82", "--station", "1", "--udp-port", "1"}, 5000);
    EXPECT_EQ(r.status, 2) << r.err;
}

} // namespace
} // namespace brellis::test
