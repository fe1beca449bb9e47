// One rtu-sim process playing a city of GPRS terminals against a plain UDP receiver on 127.0.0.1: how long
// until every terminal has registered (each from its own port), what the terminals' repeated registrations
// cost it, whether every terminal answers a read on its own timer when all are asked at once (each answer
// about --late after its own request, however many are waiting), and rtu-sim's resident memory and CPU.
//
//     CitySimBench [--terminals=N] [--late=MS] [--silent-share=P] [--rate=DATAGRAMS_PER_S]
//
// Defaults: 10,000 terminals, 1,000 ms, 5 %, 5,000 requests a second. Other arguments (those scripts/bench.sh
// gives every benchmark) are ignored.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Scramble.h"
#include "support/ChildProcess.h"
#include "util/Strings.h"

namespace {

using namespace brellis;
using Clock = std::chrono::steady_clock;

// The device kind passed to ScrambleFrame both when each read request is built and when a reply's
// bytes are turned back into a frame for PayloadOfFrame.
constexpr std::uint8_t kRtu42Kind = 11;
// Terminal i's device ID is kFirstId + i as 11 digits, and IndexOf inverts it: terminal 0 is
// "13900000001" and terminal 41 is "13900000042".
constexpr long long kFirstId = 13900000001;

double MsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Settings {
    int terminals = 10000;
    int lateMs = 1000;
    int silentShare = 5;
    int rate = 5000;
};

// Each argument is tested against all four prefixes, so a later occurrence of the same option
// wins. A value that does not parse, or is negative, leaves the earlier value in place.
Settings ParseArgs(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto take = [&](const char* name, int& into) {
            const std::string prefix = std::string(name) + "=";
            long long v = 0;
            if (arg.rfind(prefix, 0) == 0 && TryParseInt(arg.substr(prefix.size()), v) && v >= 0)
                into = static_cast<int>(v);
        };
        take("--terminals", s.terminals);
        take("--late", s.lateMs);
        take("--silent-share", s.silentShare);
        take("--rate", s.rate);
    }
    // The clamps keep the vectors sized by terminals between 1 and 100,000. They also hold the
    // silent share to a percentage and keep the request gap at 10 ms or less; for example
    // --terminals=0 becomes 1 and --rate=10 becomes 100.
    s.terminals = std::clamp(s.terminals, 1, 100000);
    s.silentShare = std::clamp(s.silentShare, 0, 100);
    s.rate = std::max(s.rate, 100);
    return s;
}

// rtu-sim's CPU time so far (user and system, ms) and its resident memory now and at its highest (kB).
struct Usage {
    double cpuMs = 0;
    long rssKb = 0;
    long peakKb = 0;
};

// If /proc cannot be read, for example because the process has gone, every figure stays 0.
Usage UsageOf(pid_t pid) {
    Usage u;
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(statFile, stat);
    // The command name in parentheses may hold blanks, so fields are taken after the last ')'.
    // Skipping ") " makes the first token field 3, and k counts field numbers, so fields 14 and 15
    // (utime and stime, in clock ticks) are summed. At 100 ticks a second, 250 ticks give 2,500
    // ms.
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int k = 3; k <= 15 && fields >> field; ++k)
            if (k >= 14)
                ticks += std::stod(field);
        u.cpuMs = ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The lines read like "VmRSS:   1234 kB". stol skips the blanks after the six-character
        // tag and stops at " kB".
        if (line.rfind("VmRSS:", 0) == 0)
            u.rssKb = std::stol(line.substr(6));
        else if (line.rfind("VmHWM:", 0) == 0)
            u.peakKb = std::stol(line.substr(6));
    }
    return u;
}

std::string IdOf(int i) {
    return PadLeft(std::to_string(kFirstId + i), 11, '0');
}

// The ID is read from exactly 11 characters at the given position; the callers pass offset 4 of a
// datagram. A non-numeric ID gives -1, and an out-of-range index is left for the caller to reject.
int IndexOf(const char* id) {
    long long v = 0;
    if (!TryParseInt(std::string(id, 11), v))
        return -1;
    return static_cast<int>(v - kFirstId);
}

// Controller addresses cycle through 1..254: terminal 0 gets 1, 253 gets 254 and 254 gets 1 again.
// A reply counts as right only if its one payload byte equals this.
int AddressOf(int i) {
    return i % 254 + 1;
}

// The terminals rtu-sim makes silent for a share: the same even spread.
bool IsSilent(int i, int share) {
    // A terminal is silent when the count of silent terminals among the first i+1 steps above the
    // count among the first i. With share 5, terminals 19, 39, 59 and so on are silent, so exactly
    // floor(n*5/100) of n are. Share 0 makes none silent and share 100 makes all silent.
    return (i + 1) * share / 100 > i * share / 100;
}

class Receiver {
public:
    Receiver() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // As much buffer as the system gives, so that the receiver's own drops do not show as rtu-sim's.
        int size = 16 << 20;
        // SO_RCVBUFFORCE may exceed the system cap but can be refused. SO_RCVBUF is then capped by
        // the system, and getsockopt reads back the size actually granted for the start-up line.
        if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        socklen_t length = sizeof size;
        ::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, &length);
        buffer_ = size;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t addressSize = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &addressSize) != 0)
            throw std::runtime_error("cannot bind the receiver");
        port_ = ntohs(address.sin_port);
    }
    ~Receiver() { ::close(fd_); }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    int Port() const { return port_; }
    int BufferBytes() const { return buffer_; }

    // Waits up to limitMs for a datagram; its size (0 for none) with the sender in `from`.
    std::size_t Receive(char* into, std::size_t size, sockaddr_in& from, int limitMs) {
        // A datagram already queued is taken without waiting. Otherwise one poll of up to limitMs
        // is made, and limitMs then drops to 0, so a call waits at most once. A zero-length
        // datagram counts as none.
        for (;;) {
            socklen_t length = sizeof from;
            const ssize_t n = ::recvfrom(fd_, into, size, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n > 0)
                return static_cast<std::size_t>(n);
            if (limitMs <= 0)
                return 0;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, limitMs) <= 0)
                return 0;
            limitMs = 0;
        }
    }

    // Errors are not checked: a request lost here shows only as a missing answer in phase 3.
    void Send(const Bytes& bytes, const sockaddr_in& to) {
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

private:
    int fd_ = -1;
    int port_ = 0;
    int buffer_ = 0;
};

// Takes the value at the lower nearest rank of a sorted copy. For 9,500 values and p 0.99 the
// index is floor(0.99 × 9499) = 9404; p 1.0 gives the maximum, and an empty list gives 0.
double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

int Run(const Settings& s) {
    // The native framing and the default scramble key are set for Run. BuildReadFrame and
    // PayloadOfFrame below work with them.
    ScopedFraming framing(FramingKind::Native);
    ScopedScrambleKey key(kDefaultScrambleKey);
    const Framing& native = FramingOf(FramingKind::Native);
    const auto n = static_cast<std::size_t>(s.terminals);

    Receiver receiver;
    const std::vector<std::string> args{"--edition",      "gprs",
                                        "--gprs",         "127.0.0.1:" + std::to_string(receiver.Port()),
                                        "--device-id",    IdOf(0),
                                        "--address",      "1",
                                        "--terminals",    std::to_string(s.terminals),
                                        "--late",         std::to_string(s.lateMs),
                                        "--silent-share", std::to_string(s.silentShare),
                                        "--quiet"};
    std::printf("one rtu-sim: --terminals %d --late %d --silent-share %d (register every 5 s until data); "
                "receiver buffer %d bytes\n",
                s.terminals, s.lateMs, s.silentShare, receiver.BufferBytes());

    // 1. Start-up and registration.
    const Clock::time_point start = Clock::now();
    // The clock starts before the process is launched, so openMs includes start-up. An empty line
    // from WaitForLine means rtu-sim named no terminal count within 60 s.
    test::ChildProcess sim(BRELLIS_RTU_SIM, args);
    const std::string opened = sim.WaitForLine("TERMINALS ", 60000);
    const double openMs = MsBetween(start, Clock::now());
    if (opened.empty()) {
        std::printf("rtu-sim did not say how many terminals it opened\n");
        return 1;
    }
    std::vector<sockaddr_in> from(n);
    std::vector<bool> registered(n, false);
    std::size_t count = 0;
    long datagrams = 0;
    char buffer[2048];
    // Only 22-byte datagrams whose second byte is 1 are taken as registrations. Repeats are
    // counted in datagrams but do not change the source recorded at a terminal's first
    // registration. That source is where its read is sent and what otherPort compares replies
    // with.
    while (count < n && MsBetween(start, Clock::now()) < 60000) {
        sockaddr_in peer{};
        const std::size_t size = receiver.Receive(buffer, sizeof buffer, peer, 200);
        if (size != 22 || buffer[1] != '\x01')
            continue;
        ++datagrams;
        const int i = IndexOf(buffer + 4);
        if (i < 0 || i >= s.terminals || registered[static_cast<std::size_t>(i)])
            continue;
        registered[static_cast<std::size_t>(i)] = true;
        from[static_cast<std::size_t>(i)] = peer;
        ++count;
    }
    const double registerMs = MsBetween(start, Clock::now());
    const Usage afterRegistration = UsageOf(sim.Pid());
    // The set holds distinct (address, port) pairs; the final check needs n of them, one port per
    // terminal.
    std::set<std::pair<std::uint32_t, std::uint16_t>> sources;
    for (std::size_t i = 0; i < n; ++i)
        if (registered[i])
            sources.emplace(from[i].sin_addr.s_addr, from[i].sin_port);
    std::printf("1. TERMINALS %s\n   sockets open after %.0f ms; all %zu of %d registered after %.0f ms "
                "(%ld registrations read), from %zu distinct source addresses and ports\n",
                opened.c_str(), openMs, count, s.terminals, registerMs, datagrams, sources.size());
    std::printf("   rtu-sim: %.0f ms CPU for start-up and registration, resident %ld kB (peak %ld kB)\n",
                afterRegistration.cpuMs, afterRegistration.rssKb, afterRegistration.peakKb);

    // 2. The terminals repeating their registrations, none having heard data yet.
    constexpr int kRepeatMs = 10000;
    const Clock::time_point repeatStart = Clock::now();
    long repeats = 0;
    // No data has reached any terminal yet, so each 22-byte datagram here is a repeated
    // registration. The core share is the CPU delta over wall time: 150 ms of CPU in 10,000 ms is
    // 1.5 %.
    while (MsBetween(repeatStart, Clock::now()) < kRepeatMs) {
        sockaddr_in peer{};
        if (receiver.Receive(buffer, sizeof buffer, peer, 100) == 22)
            ++repeats;
    }
    const Usage afterRepeats = UsageOf(sim.Pid());
    const double repeatWallMs = MsBetween(repeatStart, Clock::now());
    std::printf(
        "2. waiting for data: %ld registrations in %.1f s (%.0f a second); rtu-sim %.1f %% of a core\n",
        repeats, repeatWallMs / 1000, static_cast<double>(repeats) * 1000 / repeatWallMs,
        (afterRepeats.cpuMs - afterRegistration.cpuMs) * 100 / repeatWallMs);

    // 3. Every terminal asked for its controller's address at the given rate; each answer should come --late
    // after its own request.
    std::vector<Clock::time_point> asked(n);
    std::vector<double> roundTrips;
    std::size_t wrong = 0, fromSilent = 0, otherPort = 0;
    std::vector<bool> answered(n, false);
    // Only registered terminals that are not silent should answer: 10,000 registered terminals at
    // share 5 expect 9,500.
    std::size_t expected = 0;
    for (int i = 0; i < s.terminals; ++i)
        expected += registered[static_cast<std::size_t>(i)] && !IsSilent(i, s.silentShare) ? 1 : 0;
    // Only the first reply of each terminal counts, timed from that terminal's own request. A
    // reply must be over 16 bytes with second byte 9; the ID sits at offset 4, and the bytes after
    // the 16-byte head are passed through ScrambleFrame and PayloadOfFrame.
    const auto takeReplies = [&](int limitMs) {
        sockaddr_in peer{};
        for (std::size_t size; (size = receiver.Receive(buffer, sizeof buffer, peer, limitMs)) > 0;
             limitMs = 0) {
            if (size <= 16 || buffer[1] != '\x09')
                continue;
            const int i = IndexOf(buffer + 4);
            if (i < 0 || i >= s.terminals)
                continue;
            const auto k = static_cast<std::size_t>(i);
            if (answered[k])
                continue;
            answered[k] = true;
            roundTrips.push_back(MsBetween(asked[k], Clock::now()));
            const Bytes payload =
                native.PayloadOfFrame(ScrambleFrame(Bytes(buffer + 16, size - 16), kRtu42Kind));
            if (payload.size() != 1 || ByteAt(payload, 0) != AddressOf(i))
                ++wrong;
            if (IsSilent(i, s.silentShare))
                ++fromSilent;
            if (peer.sin_port != from[k].sin_port || peer.sin_addr.s_addr != from[k].sin_addr.s_addr)
                ++otherPort;
        }
    };
    const Clock::time_point askStart = Clock::now();
    // At rate 5000 the gap is 0.2 ms, so request i is due at i × 200 µs and 10,000 go out in about
    // 2 s. Replies are taken while waiting for each due time, so round trips are stamped as they
    // arrive and do not pile up in the buffer. An unregistered terminal keeps its time slot but is
    // skipped.
    const double gapMs = 1000.0 / s.rate;
    for (int i = 0; i < s.terminals; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const Clock::time_point due =
            askStart + std::chrono::microseconds(static_cast<long>(gapMs * 1000 * i));
        while (Clock::now() < due)
            takeReplies(0);
        if (!registered[k])
            continue;
        asked[k] = Clock::now();
        // The request has the same 16-byte head that replies carry: four bytes, the 11-digit ID
        // that IndexOf reads at offset 4, and '{'. After the head comes the scrambled read of the
        // controller's address.
        receiver.Send(Bytes{'{', '\x89', '\0', '\x10'} + IdOf(i) + '{' +
                          ScrambleFrame(native.BuildReadFrame(AddressOf(i), kItemRtuAddress, {}), kRtu42Kind),
                      from[k]);
    }
    const double sentMs = MsBetween(askStart, Clock::now());
    // Waits until every expected answer is in, or until 10 s past the time by which the last
    // request should have been answered.
    while (roundTrips.size() < expected && MsBetween(askStart, Clock::now()) < sentMs + s.lateMs + 10000)
        takeReplies(100);
    takeReplies(300); // anything from a silent terminal would come now
    const double askMs = MsBetween(askStart, Clock::now());
    const Usage afterAsk = UsageOf(sim.Pid());
    std::printf(
        "3. a read of item %d asked of every terminal at %d a second (all sent in %.0f ms): %zu of %zu "
        "expected answers in %.0f ms, %zu wrong, %zu from silent terminals, %zu from another port\n",
        kItemRtuAddress, s.rate, sentMs, roundTrips.size(), expected, askMs, wrong, fromSilent, otherPort);
    std::printf(
        "   round trip (--late %d): median %.0f ms, 99th percentile %.0f ms, max %.0f ms; one terminal after "
        "the other would take %.0f s\n",
        s.lateMs, Percentile(roundTrips, 0.5), Percentile(roundTrips, 0.99), Percentile(roundTrips, 1.0),
        static_cast<double>(expected) * s.lateMs / 1000);
    std::printf("   rtu-sim: %.0f ms CPU for the reads (%.1f %% of a core), resident %ld kB (peak %ld kB)\n",
                afterAsk.cpuMs - afterRepeats.cpuMs, (afterAsk.cpuMs - afterRepeats.cpuMs) * 100 / askMs,
                afterAsk.rssKb, afterAsk.peakKb);

    // 4. At rest: every terminal has heard data (the silent ones too, they only do not answer) and stops
    // registering.
    constexpr int kRestMs = 5000;
    const Clock::time_point restStart = Clock::now();
    long restDatagrams = 0;
    // Every datagram is counted here, whatever its kind; the figure is printed but not checked.
    while (MsBetween(restStart, Clock::now()) < kRestMs) {
        sockaddr_in peer{};
        if (receiver.Receive(buffer, sizeof buffer, peer, 100) > 0)
            ++restDatagrams;
    }
    const Usage atRest = UsageOf(sim.Pid());
    const double restWallMs = MsBetween(restStart, Clock::now());
    std::printf("4. at rest over %.1f s: %ld datagrams; rtu-sim %.2f %% of a "
                "core, resident %ld kB\n",
                restWallMs / 1000, restDatagrams, (atRest.cpuMs - afterAsk.cpuMs) * 100 / restWallMs,
                atRest.rssKb);

    // Stop gives rtu-sim's exit status, and a non-zero status alone makes the run NOT OK.
    const int status = sim.Stop();
    std::printf("rtu-sim ended with status %d\n", status);
    // Each terminal must have registered from its own source, and exactly the expected answers
    // must have come in. No answer may be wrong, come from a silent terminal or come from a port
    // other than the one registered from.
    const bool ok = count == n && sources.size() == n && roundTrips.size() == expected && wrong == 0 &&
                    fromSilent == 0 && otherPort == 0 && status == 0;
    std::printf("%s\n", ok ? "OK" : "NOT OK");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // With SIGPIPE ignored, writing to rtu-sim's closed pipe fails instead of ending the program.
    // Exceptions, such as a receiver that cannot bind, become exit status 1.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return Run(ParseArgs(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "CitySimBench: %s\n", e.what());
        return 1;
    }
}
