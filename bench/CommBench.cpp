// Communication measurements on the real worker threads, timed end to end rather than in a micro-benchmark
// loop: how long a read of the controller clock takes over a pty against rtu-sim, how much CPU the reader,
// writer and sender burn while a connection sits idle, how fast the GPRS channel learns (and proves) the
// addresses of 1000 terminals that register at once, and what a flood of unknown device IDs costs it.
// Everything stays on this machine: the controller is a pty of rtu-sim's own and every datagram goes to
// 127.0.0.1. The program ends by itself; the usual benchmark flags that scripts/bench.sh passes are accepted
// and ignored.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <random>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/Editions.h"
#include "comm/Connection.h"
#include "comm/GprsChannel.h"
#include "comm/PortSlots.h"
#include "comm/ReaderThrd.h"
#include "comm/SerialPort.h"
#include "comm/UiBridge.h"
#include "comm/WriterThrd.h"
#include "comm/uthrdSender.h"
#include "protocol/DataStore.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/RtuData.h"
#include "protocol/Scramble.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "support/ChildProcess.h"
#include "support/FakeUiBridge.h"
#include "util/Log.h"

extern char** environ;

namespace {

using namespace brellis;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The windows as a worker sees them: a "UI" thread of this program's own that runs handed-over work in
// order, with the posted data messages time-stamped and the station entries that got their "*" counted.
class BenchUi : public test::FakeUiBridge {
public:
    ~BenchUi() override { Shutdown(); }

    void OnPost(int message, std::intptr_t wParam, std::intptr_t lParam) override {
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex_);
        if (message == WM_RTU_DATA)
            dataPosts_.push_back({wParam, lParam, now});
        posted_.notify_all();
    }

    struct DataPost {
        std::intptr_t item;
        std::intptr_t param;
        Clock::time_point at;
    };

    // The first data message for the item posted after `since`, waiting at most `limit`.
    std::optional<DataPost> WaitForData(std::intptr_t item, Clock::time_point since, milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::optional<DataPost> found;
        posted_.wait_for(lock, limit, [&] {
            for (const DataPost& p : dataPosts_)
                if (p.at >= since && (p.item == item || p.param == kTimeoutParam)) {
                    found = p;
                    return true;
                }
            return false;
        });
        return found;
    }

    std::size_t LearnedCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return learned_.size();
    }
    std::set<std::int32_t> Learned() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return learned_;
    }

    // Handed-over work is timed: how long the UI thread is held by it.
    void RunAndWait(std::function<void()> work) override {
        test::FakeUiBridge::RunAndWait([&] {
            const Clock::time_point from = Clock::now();
            work();
            heldNs_ += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - from).count();
            ++runs_;
        });
    }
    long long HeldNs() const { return heldNs_.load(); }
    long long Runs() const { return runs_.load(); }

    UiCallbacks Callbacks() {
        UiCallbacks ui;
        // The channel marks a station's entry once it has stored the terminal's address.
        ui.SetEntryText = [this](std::int32_t number, const std::string&) {
            std::lock_guard<std::mutex> lock(mutex_);
            learned_.insert(number);
        };
        ui.SelectedStationNumber = [] { return 1; };
        ui.IsSelectedStation = [](std::int32_t) { return false; };
        return ui;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<DataPost> dataPosts_;
    std::set<std::int32_t> learned_;
    std::atomic<long long> heldNs_{0};
    std::atomic<long long> runs_{0};
};

// A private folder under /tmp, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "commbench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string Sub(const std::string& name) const {
        const std::string sub = path_ + "/" + name;
        std::filesystem::create_directories(sub);
        return sub;
    }

private:
    std::string path_;
};

// rtu-sim on a pty of its own; the pty's path comes as the first line of its output.
class SimProcess {
public:
    SimProcess() : child_(BRELLIS_RTU_SIM, {"--edition", "serial", "--pty", "--quiet"}) {
        if (!child_.Running())
            throw std::runtime_error("cannot start rtu-sim");
        // The pipe stays open after this line, so that a later line cannot raise SIGPIPE.
        path_ = child_.WaitForLine("PTY ", 5000);
        if (path_.rfind('/', 0) != 0)
            throw std::runtime_error("rtu-sim did not name its pty: " + child_.Out());
    }

    const std::string& PtyPath() const { return path_; }

private:
    test::ChildProcess child_;
    std::string path_;
};

double ProcessCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// CPU time (user and system, ms) of each thread of this process, by thread id. The kernel counts it in
// clock ticks, fine enough over an idle stretch of many seconds.
std::map<long, double> ThreadCpuMs() {
    std::map<long, double> result;
    const double msPerTick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // The name in parentheses may hold blanks; the fields after it are plain numbers. utime and
        // stime are the 14th and 15th fields, the 12th and 13th after the state.
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        double ticks = 0;
        for (int n = 1; n <= 13 && fields >> field; ++n)
            if (n >= 12)
                ticks += std::atof(field.c_str());
        result[std::atol(entry.path().filename().c_str())] = ticks * msPerTick;
    }
    return result;
}

TStationInfo SerialStationInfo() {
    TStationInfo info;
    info.StationNumber = 1;
    info.Name = "一号柜";
    info.RtuAddress1 = 1;
    info.FeatureByte = 4;
    return info;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The pacing a read goes through on a serial line, and so the least it can take:
//  - the sender looks at its queue once a second (kTaskIntervalMs), whatever it found the last time, so a
//    new task waits 0..1000 ms for its turn;
//  - the writer visits the six slots one after another with a 100 ms pause before each and never
//    suspends while slots 2..6 are closed, so slot 1 comes round every 600 ms: another 0..600 ms;
//  - the reader waits in poll() and takes the reply's bytes as they arrive;
//  - a reply ends only after 300 ms of silence on the line (no next frame follows to cut it earlier); the
//    reader looks at least every 20 ms while it collects, so the cut comes 300..320 ms after the last byte;
//  - the sender is woken by the finished entry and posts the message at once.
// The best case is about 300 ms. The sum of independent uniform waits is symmetric, so the expected
// median is its mean, 500 + 300 + 310 ms; the worst case is the sum of the maxima.
constexpr double kFloorBestMs = 300;
constexpr double kFloorMedianMs = 500 + 300 + 310;
constexpr double kFloorWorstMs = 1000 + 600 + 320;

struct SerialFigures {
    std::vector<double> readMs;
    int timeouts = 0;
    double idleCpuMsPerMinute = 0;
    double idleCpuPercent = 0;
    double idleWallS = 0;
    // Per thread other than the main one, in the order the threads were made (UI stand-in, reader,
    // writer, sender): ms of CPU per minute.
    std::vector<double> threadCpuMsPerMinute;
};

SerialFigures MeasureSerial(const ScratchFolder& scratch, int reads, int idleSeconds) {
    SerialFigures figures;
    ApplyEdition(*FindEdition("serial"));
    SetScrambleKey(kDefaultScrambleKey);
    Connection().Reset();
    ApplyControlMode(kDirectCable);
    PortSlots().Reset();

    SimProcess sim;
    BenchUi ui;
    TIDataTest store(scratch.Sub("serial"));
    SetDataStore(&store);
    RtuData data;
    TStation42Test station(SerialStationInfo());
    // The workers go before the objects they use, also when a step below fails.
    struct Shutdown {
        BenchUi& ui;
        ~Shutdown() {
            ui.RunAndWait([&] { StopSender([&] { ui.Pump(); }); });
            StopReader({});
            StopWriter({});
            ClosePort(1);
            SetDataStore(nullptr);
        }
    } shutdown{ui};

    if (!OpenPort(1, sim.PtyPath(), 9600, 0, 0, 8) || !StartReader() || !StartWriter())
        throw std::runtime_error("cannot open the pty " + sim.PtyPath());
    SenderContext context;
    context.Bridge = &ui;
    context.Ui = ui.Callbacks();
    context.Station = &station;
    context.Store = &store;
    context.Data = &data;
    context.Longitude = 116.4;
    context.Latitude = 39.9;
    bool started = false;
    ui.RunAndWait([&] { started = StartSender(context); });
    if (!started)
        throw std::runtime_error("the sender did not start");

    // The store's commands go to the sender as StartSender wired them; the time stamp is taken right
    // where the task is queued.
    std::atomic<Clock::time_point> queuedAt{};
    store.SetCommandSink(
        [&](int item, const std::string& caption, const Bytes& frame, bool isWrite, bool waitReply) {
            queuedAt = Clock::now();
            AddTask(item, caption, frame, isWrite, waitReply);
        });

    // A random pause before each read puts it at an arbitrary phase of the sender's one-second look and
    // the writer's cycle, as an operator's clicks would; the seed is fixed so that runs compare.
    std::mt19937 random(20241212);
    std::uniform_int_distribution<int> pause(0, 999);
    for (int i = 0; i < reads; ++i) {
        std::this_thread::sleep_for(milliseconds(pause(random)));
        ui.RunAndWait([&] { station.CurrentRtu().ReadItem(kItemRtuClock); });
        const Clock::time_point from = queuedAt.load();
        const std::optional<BenchUi::DataPost> post = ui.WaitForData(kItemRtuClock, from, milliseconds(8000));
        if (!post || post->param != 0) {
            ++figures.timeouts;
            continue;
        }
        figures.readMs.push_back(MsBetween(from, post->at));
    }

    // The connection stays open and nothing is asked: what the three workers cost by themselves. The
    // main thread sleeps and the stand-in UI thread waits on a condition, so the process's CPU time is
    // theirs.
    std::this_thread::sleep_for(milliseconds(1500));
    const std::map<long, double> threadsBefore = ThreadCpuMs();
    const double cpuBefore = ProcessCpuMs();
    const Clock::time_point wallBefore = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double cpuMs = ProcessCpuMs() - cpuBefore;
    const double wallMs = MsBetween(wallBefore, Clock::now());
    const std::map<long, double> threadsAfter = ThreadCpuMs();
    for (const auto& [tid, ms] : threadsAfter) {
        const auto before = threadsBefore.find(tid);
        if (tid != static_cast<long>(::getpid()) && before != threadsBefore.end())
            figures.threadCpuMsPerMinute.push_back((ms - before->second) * 60000.0 / wallMs);
    }
    figures.idleWallS = wallMs / 1000.0;
    figures.idleCpuMsPerMinute = cpuMs * 60000.0 / wallMs;
    figures.idleCpuPercent = cpuMs * 100.0 / wallMs;

    return figures;
}

// Datagrams the kernel dropped because a UDP socket's receive buffer was full, machine-wide.
long long UdpReceiveBufferErrors() {
    std::ifstream snmp("/proc/net/snmp");
    std::string header, values;
    while (std::getline(snmp, header) && std::getline(snmp, values)) {
        if (header.rfind("Udp:", 0) != 0)
            continue;
        std::istringstream names(header), numbers(values);
        std::string name, number;
        while (names >> name && numbers >> number)
            if (name == "RcvbufErrors")
                return std::atoll(number.c_str());
    }
    return -1;
}

std::string DeviceId(int i) {
    char id[16];
    std::snprintf(id, sizeof id, "139%08d", i);
    return id;
}

Bytes Registration(const std::string& deviceId) {
    Bytes datagram("{\x01\x00\x16", 4);
    datagram += deviceId;
    datagram += '{';
    datagram.resize(22, '\0');
    return datagram;
}

struct GprsFigures {
    int terminals = 0;
    double registerBuildMs = 0;
    double learnAllMs = -1; // -1: not all learned within the limit
    std::size_t learned = 0;
    std::size_t verified = 0;
    int sendRounds = 0;
    int datagramsSent = 0;
    long long kernelDrops = 0;
    int receiveBufferBytes = 0; // as getsockopt reports it
    double storeWrittenMs = -1; // until the register file holds every learned address
    // What one registration costs the store on the UI thread, per call, with the full register.
    double findByPhoneMs = 0;
    double setStationIpMs = 0;
};

GprsFigures MeasureGprs(const ScratchFolder& scratch, int terminals) {
    GprsFigures figures;
    figures.terminals = terminals;
    ApplyEdition(*FindEdition("gprs"));
    SetScrambleKey(kDefaultScrambleKey);
    Connection().Reset();
    ApplyEdition(*FindEdition("gprs"));
    ApplyControlMode(kRemoteControl);

    BenchUi ui;
    TIDataTest store(scratch.Sub("gprs"));
    std::vector<std::string> ids(static_cast<std::size_t>(terminals) + 1);
    const Clock::time_point buildStart = Clock::now();
    for (int i = 1; i <= terminals; ++i) {
        const std::string id = DeviceId(i);
        const std::int32_t number = store.AddStation("路灯" + std::to_string(i), 1, 0xFFFF, id, i);
        if (number <= 0 || number > terminals)
            throw std::runtime_error("the store refused station " + std::to_string(i));
        ids[static_cast<std::size_t>(number)] = id;
    }
    figures.registerBuildMs = MsBetween(buildStart, Clock::now());

    UdpContext context;
    context.Bridge = &ui;
    context.Ui = ui.Callbacks();
    context.Store = &store;
    struct Shutdown {
        BenchUi& ui;
        ~Shutdown() {
            ui.RunAndWait([&] { StopUdpServer([&] { ui.Pump(); }); });
        }
    } shutdown{ui};
    bool started = false;
    ui.RunAndWait([&] { started = StartUdpServer(0, context, "127.0.0.1"); });
    if (!started)
        throw std::runtime_error("the UDP server did not start");
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(UdpServerPort()));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        throw std::runtime_error("cannot bind the terminals' socket");
    socklen_t localSize = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize);
    const int localPort = ntohs(local.sin_port);

    // Sends the registrations of the terminals not learned yet; a full send buffer is waited out briefly.
    const auto sendMissing = [&] {
        const std::set<std::int32_t> learned = ui.Learned();
        for (int n = 1; n <= terminals; ++n) {
            if (learned.count(n) != 0)
                continue;
            const Bytes d = Registration(ids[static_cast<std::size_t>(n)]);
            for (int attempt = 0; attempt < 100; ++attempt) {
                if (::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&server),
                             sizeof server) >= 0)
                    break;
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 10);
            }
            ++figures.datagramsSent;
        }
        ++figures.sendRounds;
    };
    // The registration answers are read and thrown away, so that they do not pile up; the clock read that
    // is to prove each terminal's address is answered as its controller would.
    const auto drain = [&] {
        char buffer[256];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            const Bytes d(buffer, static_cast<std::size_t>(n));
            if (d.size() <= 16 || static_cast<std::uint8_t>(d[1]) != 0x89)
                continue;
            const Bytes probe = UnscrambleFrame(d.substr(16));
            const Bytes answer = Bytes("{\x09\x00\x10", 4) + d.substr(4, 11) + "{" +
                                 ScrambleFrame(CurrentFraming().BuildReadFrame(
                                                   CurrentFraming().AddressOfFrame(probe), kItemRtuClock,
                                                   Bytes("\x26\x12\x13\x22\x10\x00\x07", 7)),
                                               kDeviceTypeRtu42);
            ::sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&server),
                     sizeof server);
        }
    };

    // Terminals whose datagram the kernel dropped register again, as real ones do after their interval;
    // here the repeat comes once the channel has made no progress for 250 ms, so the figure shows what
    // the channel itself can take. Bounded at 20 s and 40 rounds.
    const long long dropsBefore = UdpReceiveBufferErrors();
    const Clock::time_point start = Clock::now();
    const Clock::time_point limit = start + std::chrono::seconds(20);
    sendMissing();
    std::size_t lastCount = 0;
    Clock::time_point lastProgress = Clock::now();
    while (Clock::now() < limit) {
        drain();
        const std::size_t count = ui.LearnedCount();
        if (count >= static_cast<std::size_t>(terminals)) {
            figures.learnAllMs = MsBetween(start, Clock::now());
            break;
        }
        if (count != lastCount) {
            lastCount = count;
            lastProgress = Clock::now();
        } else if (Clock::now() - lastProgress > milliseconds(250) && figures.sendRounds < 40) {
            sendMissing();
            lastProgress = Clock::now();
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
    const long long dropsAfter = UdpReceiveBufferErrors();
    ui.RunAndWait([&] { figures.receiveBufferBytes = UdpReceiveBufferBytes(); });
    // The addresses reach the register file a short while after they are learned.
    {
        while (Clock::now() < limit + std::chrono::seconds(5)) {
            int written = 0;
            const std::string text = [&] {
                std::ifstream in(scratch.Sub("gprs") + "/" + kStationsFileName, std::ios::binary);
                return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }();
            for (std::size_t at = 0; (at = text.find("IpAddress=127.0.0.1", at)) != std::string::npos; ++at)
                ++written;
            if (written >= terminals) {
                figures.storeWrittenMs = MsBetween(start, Clock::now());
                break;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
    }
    figures.kernelDrops = dropsBefore >= 0 && dropsAfter >= 0 ? dropsAfter - dropsBefore : -1;
    figures.learned = ui.LearnedCount();

    ::close(fd);

    // What the store holds afterwards is what counts: every station with the terminals' address.
    for (int n = 1; n <= terminals; ++n) {
        TStationRecord record;
        if (store.GetStation(n, record) && record.IpAddress == "127.0.0.1" && record.IpPort == localPort)
            ++figures.verified;
    }

    // The two store calls each new registration makes, timed alone over the second half of the register
    // (the search goes through the stations in file order).
    constexpr int kSample = 100;
    Clock::time_point t = Clock::now();
    for (int n = terminals - kSample + 1; n <= terminals; ++n) {
        TStationRecord record;
        store.FindStationByPhone(ids[static_cast<std::size_t>(n)], record);
    }
    figures.findByPhoneMs = MsBetween(t, Clock::now()) / kSample;
    t = Clock::now();
    for (int n = terminals - kSample + 1; n <= terminals; ++n)
        store.SetStationIp(n, "127.0.0.1", localPort + 1);
    figures.setStationIpMs = MsBetween(t, Clock::now()) / kSample;

    Connection().Reset();
    return figures;
}

// A flood of datagrams naming device IDs that no station has, at a register of `stations`: what it costs the
// receive thread (which drops them), and how long it holds the UI thread (it should not at all).
struct FloodFigures {
    int stations = 0;
    long long sent = 0;
    double sendSeconds = 0;
    std::uint64_t dropped = 0; // counted by the channel as unknown
    double receiveCpuMs = 0;   // the receive thread's CPU over the flood
    double usPerDatagram = 0;
    double percentAt200k = 0; // one core's share that 200,000 such datagrams a second would take
    long long uiRuns = 0;
    double uiHeldMs = 0;
};

FloodFigures MeasureFlood(const ScratchFolder& scratch, int stations, long long datagrams) {
    FloodFigures figures;
    figures.stations = stations;
    Connection().Reset();
    ApplyEdition(*FindEdition("gprs"));
    ApplyControlMode(kRemoteControl);
    BenchUi ui;
    TIDataTest store(scratch.Sub("gprs")); // the register of the measurement before
    std::vector<TStationEntry> entries;
    store.ListStations(entries);
    if (static_cast<int>(entries.size()) < stations)
        throw std::runtime_error("the register holds " + std::to_string(entries.size()) + " stations");
    UdpContext context;
    context.Bridge = &ui;
    context.Ui = ui.Callbacks();
    context.Store = &store;
    const std::map<long, double> threadsBefore = ThreadCpuMs();
    bool started = false;
    ui.RunAndWait([&] { started = StartUdpServer(0, context, "127.0.0.1"); });
    if (!started)
        throw std::runtime_error("the UDP server did not start");
    struct Shutdown {
        BenchUi& ui;
        ~Shutdown() {
            ui.RunAndWait([&] { StopUdpServer([&] { ui.Pump(); }); });
        }
    } shutdown{ui};
    // The receive thread is the one thread the server started.
    long receiveThread = 0;
    std::map<long, double> before = ThreadCpuMs();
    for (const auto& [tid, ms] : before)
        if (threadsBefore.count(tid) == 0)
            receiveThread = tid;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(UdpServerPort()));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("no socket for the flood");
    // Unknown IDs of the right shape, a new one in every datagram.
    std::vector<Bytes> flood;
    for (int i = 0; i < 1024; ++i)
        flood.push_back(Registration(DeviceId(50000000 + i)));
    const long long heldBefore = ui.HeldNs();
    const long long runsBefore = ui.Runs();
    const Clock::time_point start = Clock::now();
    for (long long i = 0; i < datagrams; ++i) {
        const Bytes& d = flood[static_cast<std::size_t>(i) % flood.size()];
        if (::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&server), sizeof server) >=
            0)
            ++figures.sent;
    }
    figures.sendSeconds = MsBetween(start, Clock::now()) / 1000.0;
    // What the kernel kept is read by the receive thread within a moment.
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(milliseconds(10));
        UdpDrops drops;
        ui.RunAndWait([&] { drops = UdpDroppedDatagrams(); });
        if (drops.UnknownDevice == figures.dropped && i > 10)
            break;
        figures.dropped = drops.UnknownDevice;
    }
    ::close(fd);
    const std::map<long, double> after = ThreadCpuMs();
    const auto found = after.find(receiveThread);
    if (receiveThread != 0 && found != after.end())
        figures.receiveCpuMs = found->second - before[receiveThread];
    // The polls for the count above ran on the UI thread too; they are not the flood's.
    figures.uiRuns = ui.Runs() - runsBefore;
    figures.uiHeldMs = static_cast<double>(ui.HeldNs() - heldBefore) / 1e6;
    if (figures.dropped > 0) {
        figures.usPerDatagram = figures.receiveCpuMs * 1000.0 / static_cast<double>(figures.dropped);
        figures.percentAt200k = figures.usPerDatagram * 200000.0 / 1e6 * 100.0;
    }
    Connection().Reset();
    return figures;
}

} // namespace

int main(int /*argc*/, char** /*argv*/) {
    // A terminal socket or the pty going away must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        ScratchFolder scratch;
        SetLogFolder(scratch.Sub("Log"));

        constexpr int kReads = 20;
        constexpr int kIdleSeconds = 20;
        const SerialFigures serial = MeasureSerial(scratch, kReads, kIdleSeconds);
        const std::vector<double>& r = serial.readMs;
        std::printf("1. read of item %d over a pty against rtu-sim, AddTask to message %d (%zu of %d reads, "
                    "%d without data):\n",
                    kItemRtuClock, WM_RTU_DATA, r.size(), kReads, serial.timeouts);
        if (!r.empty())
            std::printf("   median %.0f ms, min %.0f ms, max %.0f ms\n", Median(r),
                        *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()));
        std::printf("   pacing floor: best %.0f ms, expected median %.0f ms, worst %.0f ms\n", kFloorBestMs,
                    kFloorMedianMs, kFloorWorstMs);
        std::printf("2. idle open connection (reader, writer, sender) over %.1f s: %.1f ms CPU per minute = "
                    "%.3f %% of one core (target <= 1 %%)\n",
                    serial.idleWallS, serial.idleCpuMsPerMinute, serial.idleCpuPercent);
        std::printf("   by thread, in the order made (UI stand-in, reader, writer, sender), ms per minute:");
        for (double ms : serial.threadCpuMsPerMinute)
            std::printf(" %.0f", ms);
        std::printf("\n");

        const GprsFigures gprs = MeasureGprs(scratch, 1000);
        std::printf("3. %d GPRS terminals registering at once (register of %d stations built in %.0f ms):\n",
                    gprs.terminals, gprs.terminals, gprs.registerBuildMs);
        if (gprs.learnAllMs >= 0)
            std::printf("   all learned in %.0f ms (target <= 2000 ms)", gprs.learnAllMs);
        else
            std::printf("   NOT all learned within the limit: %zu of %d", gprs.learned, gprs.terminals);
        std::printf("; %d datagrams in %d round(s), %lld dropped by the kernel; store holds the address of "
                    "%zu stations\n",
                    gprs.datagramsSent, gprs.sendRounds, gprs.kernelDrops, gprs.verified);
        std::printf(
            "   store per registration: FindStationByPhone %.2f ms, SetStationIp %.2f ms; every address in "
            "the register file after %.0f ms\n",
            gprs.findByPhoneMs, gprs.setStationIpMs, gprs.storeWrittenMs);
        std::printf("   UDP receive buffer: %d bytes as getsockopt reports it (the kernel doubles the size "
                    "it grants, "
                    "which net.core.rmem_max caps)\n",
                    gprs.receiveBufferBytes);

        const FloodFigures flood = MeasureFlood(scratch, gprs.terminals, 400000);
        std::printf("4. a flood of %lld datagrams with unknown device IDs at %d stations, sent in %.2f s "
                    "(%.0f a second):\n",
                    flood.sent, flood.stations, flood.sendSeconds,
                    flood.sendSeconds > 0 ? static_cast<double>(flood.sent) / flood.sendSeconds : 0.0);
        std::printf("   %llu reached the server and were dropped on its receive thread (the rest the kernel "
                    "dropped), %.0f ms of its CPU = %.2f us each; 200,000 a second would take %.1f %% of one "
                    "core (target <= 50 %%)\n",
                    static_cast<unsigned long long>(flood.dropped), flood.receiveCpuMs, flood.usPerDatagram,
                    flood.percentAt200k);
        std::printf(
            "   the UI thread meanwhile: %lld hand-overs (the count polls of this program and one drop "
            "report line), held %.2f ms in all\n",
            flood.uiRuns, flood.uiHeldMs);

        SetLogFolder("");
        const bool ok = serial.timeouts == 0 && gprs.learnAllMs >= 0 && flood.dropped > 0 &&
                        gprs.verified == static_cast<std::size_t>(gprs.terminals);
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "CommBench: %s\n", e.what());
        return 1;
    }
}
