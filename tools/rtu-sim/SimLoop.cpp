#include "SimLoop.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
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
    std::size_t link;
    Bytes bytes;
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

class GprsTerminal final : public Link {
public:
    // Owns the socket.
    GprsTerminal(int fd, const sockaddr_in& server, std::string deviceId, milliseconds registerEvery,
                 Responder responder)
        : fd_(fd), server_(server), deviceId_(std::move(deviceId)), registerEvery_(registerEvery),
          responder_(std::move(responder)) {}
    ~GprsTerminal() override { ::close(fd_); }
    GprsTerminal(const GprsTerminal&) = delete;
    GprsTerminal& operator=(const GprsTerminal&) = delete;

    void Move() override {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            std::cerr << "rtu-sim: " << SystemError("socket") << "\n";
            return;
        }
        // The new socket is bound before the old one closes, so the system cannot hand out the old port.
        sockaddr_in any{};
        any.sin_family = AF_INET;
        ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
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
            nextRegistration_ = now + registerEvery_;
        }
        if (responder_.HasPending() && now - lastReceived_ >= kSilence)
            return responder_.Silence();
        return {};
    }

    TimePoint NextDeadline(TimePoint now) const override {
        TimePoint next = now + kIdleWait;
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
    sockaddr_in server_;
    std::string deviceId_;
    milliseconds registerEvery_;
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
        for (const auto& terminal : options.terminals) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                std::cerr << "rtu-sim: " << SystemError("socket") << "\n";
                return 1;
            }
            links.push_back(std::make_unique<GprsTerminal>(
                fd, server, terminal.deviceId, std::chrono::seconds(options.registerEverySeconds),
                Responder(framing, terminal.address, options.faults,
                          logName("rtu-sim " + terminal.deviceId))));
        }
    }

    std::vector<Outgoing> outbox;
    auto queue = [&](std::size_t link, std::vector<Piece> pieces, TimePoint now) {
        for (Piece& piece : pieces)
            outbox.push_back(Outgoing{now + milliseconds(piece.delayMs), link, std::move(piece.bytes)});
    };

    for (;;) {
        TimePoint now = SteadyClock::now();
        for (std::size_t i = 0; i < links.size(); ++i)
            queue(i, links[i]->OnTime(now), now);
        // Due answers go out in the order they were made.
        for (auto it = outbox.begin(); it != outbox.end();) {
            if (it->due <= now) {
                links[it->link]->Send(it->bytes);
                it = outbox.erase(it);
            } else {
                ++it;
            }
        }

        TimePoint deadline = now + kIdleWait;
        for (const auto& link : links)
            deadline = std::min(deadline, link->NextDeadline(now));
        for (const auto& out : outbox)
            deadline = std::min(deadline, out.due);
        std::vector<pollfd> polled{pollfd{gSignalPipe[0], POLLIN, 0}};
        std::vector<std::size_t> owner;
        for (std::size_t i = 0; i < links.size(); ++i) {
            if (links[i]->Watching(now)) {
                polled.push_back(pollfd{links[i]->Fd(), POLLIN, 0});
                owner.push_back(i);
            }
        }
        const auto wait = std::chrono::duration_cast<milliseconds>(deadline - now).count();
        const int ready =
            ::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(wait, 0) + 1));
        if (ready < 0 && errno != EINTR) {
            std::cerr << "rtu-sim: " << SystemError("poll") << "\n";
            return 1;
        }
        if (ready <= 0)
            continue;
        if (polled[0].revents & POLLIN) {
            char codes[16];
            const ssize_t n = ::read(gSignalPipe[0], codes, sizeof codes);
            for (ssize_t i = 0; i < n; ++i) {
                if (codes[i] == 's')
                    return 0;
                for (auto& link : links) {
                    if (codes[i] == 'm')
                        link->Move();
                    else
                        link->Register();
                }
            }
        }
        now = SteadyClock::now();
        for (std::size_t k = 1; k < polled.size(); ++k)
            if (polled[k].revents != 0)
                queue(owner[k - 1], links[owner[k - 1]]->OnReadable(now), now);
    }
}

} // namespace brellis::rtusim
