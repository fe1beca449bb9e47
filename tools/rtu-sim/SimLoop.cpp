#include "SimLoop.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "protocol/Scramble.h"

namespace brellis::rtusim {

namespace {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;
using std::chrono::milliseconds;

// Longer than the gaps of a split answer, so that only a line left unfinished counts as silence.
constexpr milliseconds kSilence{500};
// A device that reports a hang-up is looked at again after this long, so it costs no busy loop.
constexpr milliseconds kHangupPause{200};
// The longest the loop sleeps when nothing is due.
constexpr milliseconds kIdleWait{5000};
constexpr std::size_t kReadSize = 256;

// Datagram types and the fixed header of the GPRS channel.
constexpr char kRecordStart = '{';
constexpr std::uint8_t kRegistration = 0x01;
constexpr std::uint8_t kRegistrationAnswer = 0x81;
constexpr std::uint8_t kDataUp = 0x09;
constexpr std::uint8_t kDataDown = 0x89;
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kRegistrationSize = 22;

int gSignalPipe[2] = {-1, -1};

extern "C" void OnSignal(int signal) {
    const char code = signal == SIGUSR1 ? 'r' : signal == SIGUSR2 ? 'm' : 's';
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &code, 1);
    errno = saved;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

speed_t SpeedOf(int baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B9600;
    }
}

// Raw bytes, no flow control, no echo: a controller's line.
bool MakeRaw(int fd, int baud) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, SpeedOf(baud));
    ::cfsetospeed(&tio, SpeedOf(baud));
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

void SetNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

struct Outgoing {
    TimePoint due;
    std::uint64_t order; // answers due at the same time go out in the order they were made
    std::size_t link;
    Bytes bytes;
};

// For the min-heaps: the later entry sorts first.
struct Later {
    bool operator()(const Outgoing& a, const Outgoing& b) const {
        return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
    bool operator()(const std::pair<TimePoint, std::size_t>& a,
                    const std::pair<TimePoint, std::size_t>& b) const {
        return a > b;
    }
};

// One place the simulator is reached through: a serial line or a GPRS terminal's socket.
class Link {
public:
    virtual ~Link() = default;
    virtual int Fd() const = 0;
    // Whether to poll the descriptor now.
    virtual bool Watching(TimePoint now) const = 0;
    // The descriptor is readable (or reported an error); answers to queue.
    virtual std::vector<Piece> OnReadable(TimePoint now) = 0;
    // Work that falls due by time; answers to queue.
    virtual std::vector<Piece> OnTime(TimePoint now) = 0;
    // When OnTime has something to do next; TimePoint::max() for nothing until the descriptor speaks.
    virtual TimePoint NextDeadline(TimePoint now) const = 0;
    virtual void Send(const Bytes& bytes) = 0;
    virtual void Register() {}
    // A terminal whose network gave it a new address: it goes on from a new local port.
    virtual void Move() {}
};

class SerialLink final : public Link {
public:
    SerialLink(int fd, Responder responder) : fd_(fd), responder_(std::move(responder)) {}

    int Fd() const override { return fd_; }
    bool Watching(TimePoint now) const override { return now >= pausedUntil_; }

    std::vector<Piece> OnReadable(TimePoint now) override {
        char buffer[kReadSize];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            lastReceived_ = now;
            return responder_.Receive(Bytes(buffer, static_cast<std::size_t>(n)));
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return {};
        // The other end went away (EIO on a pty, an unplugged adapter): keep running and look again later.
        pausedUntil_ = now + kHangupPause;
        return {};
    }

    std::vector<Piece> OnTime(TimePoint now) override {
        if (responder_.HasPending() && now - lastReceived_ >= kSilence)
            return responder_.Silence();
        return {};
    }

    TimePoint NextDeadline(TimePoint now) const override {
        TimePoint next = now + kHangupPause;
        if (responder_.HasPending())
            next = std::min(next, lastReceived_ + kSilence);
        if (pausedUntil_ > now)
            next = std::min(next, pausedUntil_);
        return next;
    }

    void Send(const Bytes& bytes) override {
        std::size_t done = 0;
        // A line that takes nothing for a while loses the answer, as a real one would.
        for (int tries = 0; done < bytes.size() && tries < 50; ++tries) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }

private:
    int fd_;
    Responder responder_;
    TimePoint lastReceived_{};
    TimePoint pausedUntil_{};
};

// A socket for a terminal, bound to a port of its own on the local address (network order) so that running
// out of ports shows here and not silently at the first datagram; -1 with errno set when none can be had.
int OpenTerminalSocket(in_addr_t local) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = local;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

class GprsTerminal final : public Link {
public:
    // Owns the socket. `stagger` is added once, to the first repeated registration, so that the
    // registrations of many terminals started together spread over the interval instead of coming in bursts.
    GprsTerminal(int fd, in_addr_t local, const sockaddr_in& server, std::string deviceId,
                 milliseconds registerEvery, milliseconds stagger, Responder responder)
        : fd_(fd), local_(local), server_(server), deviceId_(std::move(deviceId)),
          registerEvery_(registerEvery), stagger_(stagger), responder_(std::move(responder)) {}
    ~GprsTerminal() override { ::close(fd_); }
    GprsTerminal(const GprsTerminal&) = delete;
    GprsTerminal& operator=(const GprsTerminal&) = delete;

    void Move() override {
        // The new socket is bound before the old one closes, so the system cannot hand out the old port.
        // Without a new one the terminal stays where it is.
        const int fd = OpenTerminalSocket(local_);
        if (fd < 0) {
            std::cerr << "rtu-sim: " << deviceId_ << " stays on its port: " << SystemError("socket") << "\n";
            return;
        }
        ::close(fd_);
        fd_ = fd;
        heardData_ = false;
        Register();
        nextRegistration_ = SteadyClock::now() + registerEvery_;
    }

    int Fd() const override { return fd_; }
    bool Watching(TimePoint) const override { return true; }

    std::vector<Piece> OnReadable(TimePoint now) override {
        char buffer[2048];
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const ssize_t n =
            ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&peer), &size);
        // Only the server this terminal reports to is listened to.
        if (n <= 0 || peer.sin_addr.s_addr != server_.sin_addr.s_addr || peer.sin_port != server_.sin_port)
            return {};
        return Datagram(Bytes(buffer, static_cast<std::size_t>(n)), now);
    }

    std::vector<Piece> OnTime(TimePoint now) override {
        if (!heardData_ && now >= nextRegistration_) {
            Register();
            nextRegistration_ = now + registerEvery_ + stagger_;
            stagger_ = milliseconds{0};
        }
        if (responder_.HasPending() && now - lastReceived_ >= kSilence)
            return responder_.Silence();
        return {};
    }

    TimePoint NextDeadline(TimePoint) const override {
        TimePoint next = TimePoint::max();
        if (!heardData_)
            next = std::min(next, nextRegistration_);
        if (responder_.HasPending())
            next = std::min(next, lastReceived_ + kSilence);
        return next;
    }

    // The terminal passes on whatever its controller puts on the serial line, one datagram per piece.
    void Send(const Bytes& bytes) override { SendDatagram(Header(kDataUp) + bytes); }

    void Register() override {
        Bytes datagram = Header(kRegistration);
        datagram.resize(kRegistrationSize, '\0');
        SendDatagram(datagram);
    }

private:
    Bytes Header(std::uint8_t type) const {
        const std::size_t length = type == kRegistration ? kRegistrationSize : kHeaderSize;
        Bytes header{kRecordStart, static_cast<char>(type), static_cast<char>(length >> 8),
                     static_cast<char>(length & 0xFF)};
        return header + deviceId_ + kRecordStart;
    }

    // Registration answers and data records for this terminal, one after another.
    std::vector<Piece> Datagram(Bytes d, TimePoint now) {
        std::vector<Piece> out;
        while (d.size() >= kHeaderSize && d[0] == kRecordStart &&
               d.compare(4, deviceId_.size(), deviceId_) == 0) {
            const auto type = static_cast<std::uint8_t>(d[1]);
            d.erase(0, kHeaderSize);
            if (type == kRegistrationAnswer)
                continue;
            if (type != kDataDown)
                break;
            heardData_ = true;
            // The frame's own length tells where the next record starts; without a frame, the rest is handed
            // to the controller to make of it what it can.
            std::size_t size = d.size();
            const std::size_t start = d.find(static_cast<char>(NativeFraming::kStart));
            if (start != Bytes::npos && d.size() >= start + 4)
                size = std::min(d.size(), start + std::size_t{ByteAt(d, start + 3)} + 4);
            lastReceived_ = now;
            for (Piece& piece : responder_.Receive(d.substr(0, size)))
                out.push_back(std::move(piece));
            d.erase(0, size);
        }
        return out;
    }

    void SendDatagram(const Bytes& datagram) {
        ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&server_),
                 sizeof server_);
    }

    int fd_;
    in_addr_t local_;
    sockaddr_in server_;
    std::string deviceId_;
    milliseconds registerEvery_;
    milliseconds stagger_;
    Responder responder_;
    bool heardData_ = false;
    TimePoint nextRegistration_{};
    TimePoint lastReceived_{};
};

bool ResolveServer(const std::string& host, int port, sockaddr_in& out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    out = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    out.sin_port = htons(static_cast<std::uint16_t>(port));
    ::freeaddrinfo(found);
    return true;
}

void InstallSignals() {
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(SystemError("pipe"));
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2})
        ::sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

// Raises the soft open-file limit towards `wanted` descriptors, as far as the hard limit allows; the soft
// limit then.
rlim_t RaiseFileLimit(rlim_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur;
}

// Descriptors beyond the terminals' sockets: standard streams, the signal pipe, the epoll set, the spare a
// terminal moving to a new port needs, and some room.
constexpr rlim_t kOtherDescriptors = 16;
// Terminals of a city that share one loopback address (127.0.0.1, then 127.0.0.2, ...): well within the
// system's range of local ports (32768-60999 by default), with room left for other programs.
constexpr std::size_t kTerminalsPerLoopbackAddress = 20000;
// Descriptors a city leaves free under its limit: the epoll set, the new socket of a terminal moving to a new
// port, and room. The limit is never run into, so nothing fails for want of a descriptor later.
constexpr std::size_t kSpareDescriptors = 6;

// How many descriptors the process has open now; 0 when that cannot be told.
std::size_t OpenDescriptors() {
    std::size_t open = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return 0;
    while (const dirent* entry = ::readdir(dir))
        open += entry->d_name[0] != '.' ? 1 : 0;
    ::closedir(dir);
    return open - 1; // the directory's own
}

// The links' descriptors in one epoll set and their wake-ups and the answers due in heaps by time, so that a
// pass of the loop costs what the links that are busy in it cost, not what all of them do: one process plays
// a city's terminals.
class EventLoop {
public:
    explicit EventLoop(std::vector<std::unique_ptr<Link>>& links)
        : links_(links), epoll_(::epoll_create1(EPOLL_CLOEXEC)), watchedFd_(links.size(), -1),
          wake_(links.size(), TimePoint::max()) {}
    ~EventLoop() {
        if (epoll_ >= 0)
            ::close(epoll_);
    }
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // 0 on a stop signal, 1 when the loop cannot go on (the reason on standard error).
    int Run() {
        if (epoll_ < 0 || !Watch(gSignalPipe[0], kSignalTag)) {
            std::cerr << "rtu-sim: " << SystemError("epoll") << "\n";
            return 1;
        }
        const TimePoint start = SteadyClock::now();
        for (std::size_t i = 0; i < links_.size(); ++i)
            Refresh(i, start);
        std::vector<epoll_event> events(256);
        for (;;) {
            TimePoint now = SteadyClock::now();
            for (DropStaleWakes(); !wakes_.empty() && wakes_.front().first <= now; DropStaleWakes()) {
                std::pop_heap(wakes_.begin(), wakes_.end(), Later{});
                const std::size_t link = wakes_.back().second;
                wakes_.pop_back();
                wake_[link] = TimePoint::max();
                Queue(link, links_[link]->OnTime(now), now);
                Refresh(link, now);
            }
            // Every answer goes out at its own time, whatever the other terminals are waiting for.
            while (!outbox_.empty() && outbox_.front().due <= now) {
                std::pop_heap(outbox_.begin(), outbox_.end(), Later{});
                const Outgoing out = std::move(outbox_.back());
                outbox_.pop_back();
                links_[out.link]->Send(out.bytes);
            }

            TimePoint deadline = now + kIdleWait;
            if (!wakes_.empty())
                deadline = std::min(deadline, wakes_.front().first);
            if (!outbox_.empty())
                deadline = std::min(deadline, outbox_.front().due);
            // Rounded up, so that the loop does not wake just before the time and spin.
            const auto wait =
                std::chrono::duration_cast<milliseconds>(deadline - now + std::chrono::microseconds(999))
                    .count();
            const int ready = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()),
                                           static_cast<int>(std::max<long long>(wait, 0)));
            if (ready < 0 && errno != EINTR) {
                std::cerr << "rtu-sim: " << SystemError("epoll_wait") << "\n";
                return 1;
            }
            now = SteadyClock::now();
            for (int k = 0; k < ready; ++k) {
                const std::uint64_t tag = events[static_cast<std::size_t>(k)].data.u64;
                if (tag == kSignalTag) {
                    if (OnSignals(now))
                        return 0;
                    continue;
                }
                const auto link = static_cast<std::size_t>(tag);
                Queue(link, links_[link]->OnReadable(now), now);
                Refresh(link, now);
            }
        }
    }

private:
    static constexpr std::uint64_t kSignalTag = ~std::uint64_t{0};

    bool Watch(int fd, std::uint64_t tag) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = tag;
        return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) == 0;
    }

    // True on a stop signal.
    bool OnSignals(TimePoint now) {
        char codes[16];
        const ssize_t n = ::read(gSignalPipe[0], codes, sizeof codes);
        for (ssize_t i = 0; i < n; ++i) {
            if (codes[i] == 's')
                return true;
            for (std::size_t link = 0; link < links_.size(); ++link) {
                if (codes[i] == 'm')
                    links_[link]->Move();
                else
                    links_[link]->Register();
                Refresh(link, now);
            }
        }
        return false;
    }

    void Queue(std::size_t link, std::vector<Piece> pieces, TimePoint now) {
        for (Piece& piece : pieces) {
            outbox_.push_back(
                Outgoing{now + milliseconds(piece.delayMs), order_++, link, std::move(piece.bytes)});
            std::push_heap(outbox_.begin(), outbox_.end(), Later{});
        }
    }

    // After the link did something: its descriptor (new after a move, left alone during a pause) and its next
    // wake-up.
    void Refresh(std::size_t link, TimePoint now) {
        const int fd = links_[link]->Watching(now) ? links_[link]->Fd() : -1;
        if (fd != watchedFd_[link]) {
            // A descriptor closed by the link has already left the set by itself.
            if (watchedFd_[link] >= 0)
                ::epoll_ctl(epoll_, EPOLL_CTL_DEL, watchedFd_[link], nullptr);
            watchedFd_[link] = fd >= 0 && Watch(fd, link) ? fd : -1;
        }
        const TimePoint next = links_[link]->NextDeadline(now);
        if (next != wake_[link]) {
            wake_[link] = next;
            if (next != TimePoint::max()) {
                wakes_.emplace_back(next, link);
                std::push_heap(wakes_.begin(), wakes_.end(), Later{});
            }
        }
    }

    // Wake-ups superseded by a later look at their link are dropped before they can set the loop's timeout,
    // so a terminal that has nothing more to do costs no further wake-up.
    void DropStaleWakes() {
        while (!wakes_.empty() && wakes_.front().first != wake_[wakes_.front().second]) {
            std::pop_heap(wakes_.begin(), wakes_.end(), Later{});
            wakes_.pop_back();
        }
    }

    std::vector<std::unique_ptr<Link>>& links_;
    int epoll_;
    std::vector<int> watchedFd_;
    // The time each link is next looked at (max: not by time); an entry in wakes_ that differs is stale.
    std::vector<TimePoint> wake_;
    std::vector<std::pair<TimePoint, std::size_t>> wakes_;
    std::vector<Outgoing> outbox_;
    std::uint64_t order_ = 0;
};

// Why terminals could not be opened, and what to do about it.
std::string OpeningAdvice(int error, rlim_t limit) {
    rlimit now{};
    ::getrlimit(RLIMIT_NOFILE, &now);
    const std::string hard = now.rlim_max == RLIM_INFINITY ? "unlimited" : std::to_string(now.rlim_max);
    if (error == EMFILE || error == ENFILE)
        return "the open-file limit is " + std::to_string(limit) + " (hard limit " + hard +
               "); raise the hard limit (ulimit -Hn as root, LimitNOFILE= in a systemd unit)";
    if (error == EADDRINUSE)
        return "the local ports are used up (net.ipv4.ip_local_port_range)";
    return "open-file limit " + std::to_string(limit);
}

} // namespace

int RunSim(const Options& options) {
    try {
        InstallSignals();
    } catch (const std::exception& e) {
        std::cerr << "rtu-sim: " << e.what() << "\n";
        return 1;
    }
    const FramingKind framing = options.edition->ModbusFrames ? FramingKind::Modbus : FramingKind::Native;
    auto logName = [&](const std::string& name) { return options.quiet ? std::string() : name; };

    std::vector<std::unique_ptr<Fd>> fds;
    std::vector<std::unique_ptr<Link>> links;
    if (options.pty) {
        int master = -1, slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            std::cerr << "rtu-sim: " << SystemError("openpty") << "\n";
            return 1;
        }
        fds.push_back(std::make_unique<Fd>(master));
        // The tool's end stays open here as well, so that the tool closing and reopening it is no hang-up.
        fds.push_back(std::make_unique<Fd>(slave));
        MakeRaw(master, options.baud);
        MakeRaw(slave, options.baud);
        SetNonBlocking(master);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        const char* path = ::ttyname(slave);
        std::printf("PTY %s\n", path != nullptr ? path : "?");
        std::fflush(stdout);
        links.push_back(std::make_unique<SerialLink>(
            master, Responder(framing, options.address, options.faults, logName("rtu-sim"))));
    } else if (!options.port.empty()) {
        const int fd = ::open(options.port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            std::cerr << "rtu-sim: " << SystemError(options.port) << "\n";
            return 1;
        }
        fds.push_back(std::make_unique<Fd>(fd));
        if (!MakeRaw(fd, options.baud)) {
            std::cerr << "rtu-sim: " << SystemError(options.port + " is not a serial device") << "\n";
            return 1;
        }
        links.push_back(std::make_unique<SerialLink>(
            fd, Responder(framing, options.address, options.faults, logName("rtu-sim"))));
    } else {
        sockaddr_in server{};
        if (!ResolveServer(options.gprsHost, options.gprsPort, server)) {
            std::cerr << "rtu-sim: cannot resolve " << options.gprsHost << "\n";
            return 1;
        }
        const std::size_t count = options.terminals.size();
        const rlim_t limit = RaiseFileLimit(static_cast<rlim_t>(count) + kOtherDescriptors);
        const bool city = options.terminalCount > 0;
        const bool loopback = ntohl(server.sin_addr.s_addr) >> 24 == 127;
        const milliseconds every = std::chrono::seconds(options.registerEverySeconds);
        int failure = 0;
        std::size_t silent = 0;
        std::size_t room = count;
        if (city) {
            const std::size_t used = OpenDescriptors() + kSpareDescriptors;
            room = std::min<rlim_t>(count, limit > used ? limit - used : 0);
            if (room < count)
                failure = EMFILE;
        }
        links.reserve(room);
        for (std::size_t i = 0; i < room; ++i) {
            const TerminalOptions& terminal = options.terminals[i];
            // A city talking to a server on this machine spreads over the loopback addresses, since the local
            // ports of one address do not reach beyond some 28,000 terminals.
            const in_addr_t local =
                city && loopback
                    ? htonl(INADDR_LOOPBACK + static_cast<in_addr_t>(i / kTerminalsPerLoopbackAddress))
                    : htonl(INADDR_ANY);
            const int fd = OpenTerminalSocket(local);
            if (fd < 0) {
                failure = errno;
                break;
            }
            const Faults faults = TerminalFaults(options, i, count);
            silent += faults.silent ? 1 : 0;
            const milliseconds stagger =
                city ? milliseconds(every.count() * static_cast<long>(i) / static_cast<long>(count))
                     : milliseconds{0};
            links.push_back(std::make_unique<GprsTerminal>(
                fd, local, server, terminal.deviceId, every, stagger,
                Responder(framing, terminal.address, faults, logName("rtu-sim " + terminal.deviceId))));
        }
        if (failure != 0 && !city) {
            std::cerr << "rtu-sim: socket: " << std::strerror(failure) << "\n";
            return 1;
        }
        if (city) {
            std::printf("TERMINALS %zu of %zu open (%zu silent), open-file limit %llu\n", links.size(), count,
                        silent, static_cast<unsigned long long>(limit));
            std::fflush(stdout);
            if (links.size() < count)
                std::cerr << "rtu-sim: only " << links.size() << " of " << count
                          << " terminals could be opened (" << std::strerror(failure)
                          << "): " << OpeningAdvice(failure, limit) << "\n";
            if (links.empty())
                return 1;
        }
    }

    EventLoop loop(links);
    return loop.Run();
}

} // namespace brellis::rtusim
