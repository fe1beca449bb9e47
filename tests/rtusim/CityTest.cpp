// rtu-sim playing a city: --terminals N makes N GPRS terminals in one process, counted up from one device
// ID and controller address, each on its own socket, some of them silent or late; a UDP socket on 127.0.0.1
// stands in for the tool's server.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <map>
#include <set>

#include "UdpServer.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Scramble.h"
#include "support/RtuSim.h"
#include "util/Strings.h"

namespace brellis {
namespace {

using test::ChildProcess;
using test::Datagram;
using test::Header;
using test::IdOf;
using test::UdpServer;

constexpr std::uint8_t kRtu42Kind = 11;
// Given to every UdpServer in this file; 1 << 20 is 1048576.
constexpr int kReceiveBuffer = 1 << 20;

// The same call is applied to outgoing requests and, in AddressIn, to received reply frames. Both
// scoped settings last only until the function returns.
Bytes Scrambled(const Bytes& frame) {
    ScopedFraming framing(FramingKind::Native);
    ScopedScrambleKey key(kDefaultScrambleKey);
    return ScrambleFrame(frame, kRtu42Kind);
}

const Framing& Native() {
    return FramingOf(FramingKind::Native);
}

// The first ID and address are passed once; rtu-sim counts the rest up itself. For example,
// CityArgs(5000, "13800000001", 1, 3) ends with "--terminals 3 --quiet".
std::vector<std::string> CityArgs(int port, const std::string& firstId, int address, int count,
                                  const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"--edition",   "gprs",
                                  "--gprs",      "127.0.0.1:" + std::to_string(port),
                                  "--device-id", firstId,
                                  "--address",   std::to_string(address),
                                  "--terminals", std::to_string(count),
                                  "--quiet"};
    // Extra switches such as --silent-share or --late go after --quiet.
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The terminals that registered within limitMs, by device ID, with the address each came from.
std::map<std::string, sockaddr_in> Registrations(UdpServer& server, std::size_t count, int limitMs) {
    std::map<std::string, sockaddr_in> found;
    const auto start = test::SteadyClock::now();
    // The loop ends when `count` distinct IDs are held, the time is used up, or Receive returns
    // nothing. The remaining time is recomputed on each pass, so the whole wait stays within
    // limitMs.
    while (found.size() < count && test::MsSince(start) < limitMs) {
        auto d = server.Receive(limitMs - test::MsSince(start));
        if (!d)
            break;
        // Only 22-byte datagrams whose second byte is 0x01 are kept. Anything else received
        // meanwhile, including data replies, is read and dropped. A repeated ID overwrites its
        // entry with the newest source address, so it is counted once.
        if (d->bytes.size() == 22 && d->bytes[1] == '\x01')
            found[IdOf(d->bytes)] = d->from;
    }
    return found;
}

// Asks the terminal's controller for its address (item 70) through the data channel.
void AskAddress(UdpServer& server, const std::string& id, int address, const sockaddr_in& to) {
    // The datagram is a header carrying 0x89 and the device ID, followed by the scrambled read
    // frame for the controller address. It goes to the socket address the terminal registered
    // from.
    server.Send(Header(0x89, id) + Scrambled(Native().BuildReadFrame(address, kItemRtuAddress, {})), to);
}

// The data replies that came within limitMs (fewer once `count` have come), in the order they came.
std::vector<Datagram> Replies(UdpServer& server, std::size_t count, int limitMs) {
    std::vector<Datagram> replies;
    const auto start = test::SteadyClock::now();
    // The replies are kept in arrival order, which the late-terminal test relies on. Only
    // datagrams longer than 16 bytes with second byte 0x09 count.
    while (replies.size() < count && test::MsSince(start) < limitMs) {
        auto d = server.Receive(limitMs - test::MsSince(start));
        if (!d)
            break;
        if (d->bytes.size() > 16 && d->bytes[1] == '\x09')
            replies.push_back(std::move(*d));
    }
    return replies;
}

int AddressIn(const Datagram& reply) {
    // The first 16 bytes are the header. The rest is unscrambled and its payload taken.
    const Bytes payload = Native().PayloadOfFrame(Scrambled(reply.bytes.substr(16)));
    // Only a one-byte payload is read as an address. Anything else gives -1, which matches no
    // expected address.
    return payload.size() == 1 ? ByteAt(payload, 0) : -1;
}

std::string IdPlus(long long base, int i) {
    // The result is padded to 11 digits. For example, IdPlus(13800000001, 4) is "13800000005", and
    // a base of 1 with i = 0 gives "00000000001".
    return PadLeft(std::to_string(base + i), 11, '0');
}

TEST(RtuSimCity, TerminalsCountUpFromOnePairEachOnItsOwnPort) {
    constexpr int kCount = 200;
    // The device IDs carry over a run of nines; the addresses run past 254 and start again at 1.
    constexpr long long kFirstId = 13899999901;
    constexpr int kFirstAddress = 100;
    UdpServer server(kReceiveBuffer);
    ASSERT_GT(server.Port(), 0);
    ChildProcess sim(BRELLIS_RTUSIM_PATH,
                     CityArgs(server.Port(), IdPlus(kFirstId, 0), kFirstAddress, kCount));
    // The text WaitForLine returns begins after the "TERMINALS " prefix, and rfind(..., 0) == 0
    // tests that it starts with the given words.
    EXPECT_EQ(sim.WaitForLine("TERMINALS ", 10000).rfind("200 of 200 open (0 silent)", 0), 0u);

    auto terminals = Registrations(server, kCount, 15000);
    ASSERT_EQ(terminals.size(), std::size_t{kCount});
    std::set<int> ports;
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(terminals.count(IdPlus(kFirstId, i)), 1u) << IdPlus(kFirstId, i);
        ports.insert(ntohs(terminals[IdPlus(kFirstId, i)].sin_port));
    }
    // Two hundred distinct source ports show that each terminal sends from a socket of its own.
    EXPECT_EQ(ports.size(), std::size_t{kCount});

    std::map<std::string, int> expected;
    for (int i = 0; i < kCount; ++i) {
        // Addresses wrap within 1..254: i = 154 gives (99 + 154) % 254 + 1 = 254, and i = 155
        // gives 254 % 254 + 1 = 1.
        const int address = (kFirstAddress - 1 + i) % 254 + 1;
        expected[IdPlus(kFirstId, i)] = address;
        AskAddress(server, IdPlus(kFirstId, i), address, terminals[IdPlus(kFirstId, i)]);
    }
    EXPECT_EQ(expected[IdPlus(kFirstId, 154)], 254);
    EXPECT_EQ(expected[IdPlus(kFirstId, 155)], 1);
    // Replies can come in any order, so each is matched to its terminal by the ID in its header.
    const auto replies = Replies(server, kCount, 10000);
    ASSERT_EQ(replies.size(), std::size_t{kCount});
    std::set<std::string> answered;
    for (const Datagram& reply : replies) {
        const std::string id = IdOf(reply.bytes);
        // A reply must come from the same port the terminal registered from.
        EXPECT_EQ(reply.from.sin_port, terminals[id].sin_port) << id;
        EXPECT_EQ(AddressIn(reply), expected[id]) << id;
        answered.insert(id);
    }
    EXPECT_EQ(answered.size(), std::size_t{kCount});
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(RtuSimCity, SilentShareIsSpreadEvenly) {
    constexpr int kCount = 20;
    constexpr long long kFirstId = 13800000001;
    UdpServer server(kReceiveBuffer);
    ChildProcess sim(BRELLIS_RTUSIM_PATH,
                     CityArgs(server.Port(), IdPlus(kFirstId, 0), 1, kCount, {"--silent-share", "25"}));
    // A 25% share of 20 terminals is five silent ones.
    EXPECT_EQ(sim.WaitForLine("TERMINALS ", 10000).rfind("20 of 20 open (5 silent)", 0), 0u);
    auto terminals = Registrations(server, kCount, 10000);
    ASSERT_EQ(terminals.size(), std::size_t{kCount});
    for (int i = 0; i < kCount; ++i)
        AskAddress(server, IdPlus(kFirstId, i), i + 1, terminals[IdPlus(kFirstId, i)]);

    std::set<std::string> silent;
    for (int i = 0; i < kCount; ++i)
        silent.insert(IdPlus(kFirstId, i));
    // Silent terminals never answer, so fewer than 20 replies come and Replies always waits the
    // full 1500 ms.
    for (const Datagram& reply : Replies(server, kCount, 1500))
        silent.erase(IdOf(reply.bytes));
    // Every fourth terminal, not the first five or the last five.
    EXPECT_EQ(silent, (std::set<std::string>{IdPlus(kFirstId, 3), IdPlus(kFirstId, 7), IdPlus(kFirstId, 11),
                                             IdPlus(kFirstId, 15), IdPlus(kFirstId, 19)}));
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(RtuSimCity, LateTerminalDoesNotHoldUpPromptOnes) {
    constexpr long long kFirstId = 13800000001;
    UdpServer server(kReceiveBuffer);
    // Answer delays spread over the range: 0, 600 and 1200 ms.
    ChildProcess sim(BRELLIS_RTUSIM_PATH,
                     CityArgs(server.Port(), IdPlus(kFirstId, 0), 1, 3, {"--late", "0-1200"}));
    auto terminals = Registrations(server, 3, 10000);
    ASSERT_EQ(terminals.size(), 3u);
    // Asked the latest first: each answers on its own timer, so the prompt ones come back first.
    for (int i = 2; i >= 0; --i)
        AskAddress(server, IdPlus(kFirstId, i), i + 1, terminals[IdPlus(kFirstId, i)]);
    // Although the asks went out in reverse, the replies must arrive in ID order: 0 ms, 600 ms,
    // then 1200 ms.
    const auto replies = Replies(server, 3, 5000);
    ASSERT_EQ(replies.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(IdOf(replies[static_cast<std::size_t>(i)].bytes), IdPlus(kFirstId, i));
        EXPECT_EQ(AddressIn(replies[static_cast<std::size_t>(i)]), i + 1);
    }
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(RtuSimCity, TerminalsMoveToNewPortsTogetherOnSigusr2) {
    constexpr int kCount = 5;
    constexpr long long kFirstId = 13800000001;
    UdpServer server(kReceiveBuffer);
    ChildProcess sim(BRELLIS_RTUSIM_PATH, CityArgs(server.Port(), IdPlus(kFirstId, 0), 1, kCount));
    auto before = Registrations(server, kCount, 10000);
    ASSERT_EQ(before.size(), std::size_t{kCount});
    // After the signal, Registrations is called again with a fresh map. Only registrations sent
    // after SIGUSR2 are collected, because the earlier ones were already read.
    sim.Signal(SIGUSR2);
    auto after = Registrations(server, kCount, 5000);
    ASSERT_EQ(after.size(), std::size_t{kCount});
    for (int i = 0; i < kCount; ++i) {
        const std::string id = IdPlus(kFirstId, i);
        EXPECT_NE(after[id].sin_port, before[id].sin_port) << id;
        AskAddress(server, id, i + 1, after[id]);
    }
    const auto replies = Replies(server, kCount, 3000);
    ASSERT_EQ(replies.size(), std::size_t{kCount});
    for (const Datagram& reply : replies) {
        const std::string id = IdOf(reply.bytes);
        EXPECT_EQ(reply.from.sin_port, after[id].sin_port) << id;
        // Both the port and the address of each reply must match the re-registration, not the
        // first one.
        EXPECT_EQ(reply.from.sin_addr.s_addr, after[id].sin_addr.s_addr) << id;
    }
    EXPECT_EQ(sim.Stop(), 0);
}

// rtu-sim started under a shell's open-file limit: its TERMINALS line and standard error.
struct LimitedRun {
    // The TERMINALS line as WaitForLine returns it, starting with the count of opened terminals.
    std::string terminals;
    std::string err;
};

LimitedRun RunUnderLimit(const std::string& ulimit, int port, int count) {
    // The shell applies the ulimit and then execs "$0" "$@". Here $0 is the rtu-sim path and $@ is
    // the city arguments. Because of exec, rtu-sim replaces the shell and runs under its limit,
    // receives SIGTERM directly, and its exit status is the one Stop reports.
    std::vector<std::string> args{"-c", ulimit + " && exec \"$0\" \"$@\"", BRELLIS_RTUSIM_PATH};
    for (const std::string& arg : CityArgs(port, "13800000001", 1, count))
        args.push_back(arg);
    ChildProcess sim("/bin/sh", args, true);
    LimitedRun run;
    run.terminals = sim.WaitForLine("TERMINALS ", 10000);
    // SIGTERM is the way a clean run ends. The remaining output is read before Err() so that the
    // standard error text is complete.
    sim.Signal(SIGTERM);
    sim.ReadToEnd(5000);
    EXPECT_EQ(sim.Stop(), 0);
    run.err = sim.Err();
    return run;
}

TEST(RtuSimCity, OpenFileLimitIsRaisedAsFarAsAllowedAndTheShortfallSaid) {
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    // The raised case needs room above a soft limit of 40 for 200 sockets. A hard limit below 300
    // leaves too little, so the test is skipped.
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < 300)
        GTEST_SKIP() << "the hard open-file limit here is below 300";
    UdpServer server(kReceiveBuffer);

    // A low soft limit with room above it: raised, every terminal opens.
    const LimitedRun raised = RunUnderLimit("ulimit -Sn 40", server.Port(), 200);
    EXPECT_EQ(raised.terminals.rfind("200 of 200 open (0 silent), open-file limit ", 0), 0u)
        << raised.terminals;
    EXPECT_EQ(raised.err.find("could be opened"), std::string::npos) << raised.err;

    // The hard limit itself low: as many as fit, a few descriptors kept spare, and the reason said.
    const LimitedRun capped = RunUnderLimit("ulimit -n 40", server.Port(), 200);
    long long open = 0;
    // The count is the text before the first space of the TERMINALS line.
    ASSERT_TRUE(TryParseInt(capped.terminals.substr(0, capped.terminals.find(' ')), open))
        << capped.terminals;
    // More than 20 shows that most descriptors were used. Fewer than 40 shows that some were kept
    // spare under the hard limit of 40.
    EXPECT_GT(open, 20);
    EXPECT_LT(open, 40);
    EXPECT_NE(capped.terminals.find(" of 200 open"), std::string::npos);
    EXPECT_NE(capped.err.find("only " + std::to_string(open) + " of 200 terminals could be opened"),
              std::string::npos)
        << capped.err;
    EXPECT_NE(capped.err.find("open-file limit is 40 (hard limit 40)"), std::string::npos) << capped.err;
}

TEST(RtuSimCity, BadCityArgumentsAreRefused) {
    // Each case pairs arguments with a fragment of the refusal text. 99999999999 plus a second
    // terminal would need 12 digits.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
        {{"--edition", "gprs", "--pty", "--terminals", "5"}, "need --gprs"},
        {{"--edition", "gprs", "--gprs", "5000", "--device-id", "1", "--device-id", "2", "--terminals", "5"},
         "give exactly one"},
        {{"--edition", "gprs", "--gprs", "5000", "--device-id", "99999999999", "--terminals", "2"},
         "runs past 11 digits"},
        {{"--edition", "gprs", "--gprs", "5000", "--device-id", "1", "--terminals", "0"},
         "--terminals must be"},
        {{"--edition", "gprs", "--gprs", "5000", "--device-id", "1", "--silent-share", "101"},
         "--silent-share must be"},
        {{"--edition", "gprs", "--gprs", "5000", "--device-id", "1", "--late", "900-300"}, "MIN <= MAX"},
    };
    for (const auto& [args, message] : cases) {
        const test::RunResult run = test::RunSim(args);
        // Exit status 2 is what rtu-sim returns for every refused argument set.
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace brellis
