// rtu-sim (BRELLIS_RTUSIM_PATH) as a child process for a test: on a pty pair of its own with that end
// opened raw here (SimProcess), on a pty whose path is left for another program to open (Simulator), or run
// to its end (RunSim). Reads have time limits; the child is stopped with SIGTERM (SIGKILL after a bound).
#pragma once

#include <fcntl.h>
#include <initializer_list>
#include <memory>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "protocol/Framing.h"
#include "support/ChildProcess.h"
#include "util/Bytes.h"

namespace brellis::test {

// Whether the bytes hold a whole frame of the framing by its length fields (not its check), after any
// noise in front.
inline bool HoldsWholeFrame(FramingKind framing, const Bytes& bytes) {
    if (framing == FramingKind::Native) {
        const std::size_t start = bytes.find(static_cast<char>(NativeFraming::kStart));
        return start != Bytes::npos && bytes.size() >= start + 4 &&
               bytes.size() >= start + ByteAt(bytes, start + 3) + 4;
    }
    if (bytes.size() < 3)
        return false;
    const std::uint8_t function = ByteAt(bytes, 1);
    if (function == ModbusFraming::kRead)
        return bytes.size() >= std::size_t{ByteAt(bytes, 2)} + 5;
    if (function == ModbusFraming::kWrite)
        return bytes.size() >= 8;
    return bytes.size() >= 5; // exception reply
}

// rtu-sim's arguments for GPRS terminals that send to 127.0.0.1:port and register every second, one for
// each controller address N with the device ID 1380000000N; silent ones register and never answer.
inline std::vector<std::string> GprsTerminalArgs(int port, std::initializer_list<int> addresses,
                                                 bool silent = false) {
    std::vector<std::string> args{"--edition", "gprs", "--gprs", "127.0.0.1:" + std::to_string(port)};
    for (int address : addresses)
        args.insert(args.end(), {"--device-id", "1380000000" + std::to_string(address), "--address",
                                 std::to_string(address)});
    args.insert(args.end(), {"--register-every", "1"});
    if (silent)
        args.emplace_back("--silent");
    args.emplace_back("--quiet");
    return args;
}

class SimProcess {
public:
    // Starts rtu-sim with the arguments. With `pty` the arguments must include --pty; the constructor then
    // waits for the PTY line and opens that end.
    explicit SimProcess(const std::vector<std::string>& args, bool pty = true)
        : child_(std::make_unique<ChildProcess>(BRELLIS_RTUSIM_PATH, args)) {
        if (!pty || !child_->Running())
            return;
        ptyPath_ = child_->WaitForLine("PTY ", 10000);
        if (ptyPath_.empty())
            return;
        fd_ = ::open(ptyPath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) {
            termios tio{};
            ::tcgetattr(fd_, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(fd_, TCSANOW, &tio);
        }
    }

    ~SimProcess() {
        Stop();
        if (fd_ >= 0)
            ::close(fd_);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool Ready() const { return child_->Running() && fd_ >= 0; }
    bool Running() const { return child_->Running(); }
    void Signal(int signal) const { child_->Signal(signal); }
    const std::string& PtyPath() const { return ptyPath_; }
    ChildProcess& Child() { return *child_; }

    void Send(const Bytes& bytes) {
        ::tcflush(fd_, TCIFLUSH);
        [[maybe_unused]] const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    }

    // Writes all of the bytes, waiting for room on the line; for inputs larger than the pty's buffer.
    void SendAll(const Bytes& bytes) {
        std::size_t done = 0;
        const auto start = SteadyClock::now();
        while (done < bytes.size() && MsSince(start) < 10000) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
    }

    // Everything that arrives within limitMs.
    Bytes ReadFor(int limitMs) {
        return ReadUntil([](const Bytes&) { return false; }, limitMs);
    }

    // Reads until a whole frame has come (noise in front allowed) or limitMs has passed.
    Bytes ReadFrame(FramingKind framing, int limitMs = 3000) {
        return ReadUntil([framing](const Bytes& b) { return HoldsWholeFrame(framing, b); }, limitMs);
    }

    // The arrival time of every chunk read, in ms after the call, with its bytes.
    template <class Done> Bytes ReadUntil(Done done, int limitMs, std::vector<int>* arrivals = nullptr) {
        Bytes got;
        const auto start = SteadyClock::now();
        while (!done(got)) {
            const int left = limitMs - MsSince(start);
            if (left <= 0)
                break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<std::size_t>(n));
                if (arrivals != nullptr)
                    arrivals->push_back(MsSince(start));
            }
        }
        return got;
    }

    // SIGTERM, then the exit status (128 + signal when it did not exit by itself within 10 s).
    int Stop() { return child_->Stop(); }

private:
    std::unique_ptr<ChildProcess> child_;
    int fd_ = -1;
    std::string ptyPath_;
};

// rtu-sim on a pty pair of its own, for as long as the object lives; the pty's path is for another
// program to open.
class Simulator {
public:
    explicit Simulator(std::vector<std::string> args) {
        args.push_back("--pty");
        child_ = std::make_unique<ChildProcess>(BRELLIS_RTUSIM_PATH, args);
        if (child_->Running())
            path_ = child_->WaitForLine("PTY ", 10000);
    }

    bool Ready() const { return child_->Running() && !path_.empty(); }
    const std::string& Path() const { return path_; }

private:
    std::unique_ptr<ChildProcess> child_;
    std::string path_;
};

// Runs rtu-sim to its end (for arguments that end it at once) and collects its output.
inline RunResult RunSim(const std::vector<std::string>& args) {
    return RunProgram(BRELLIS_RTUSIM_PATH, args);
}

} // namespace brellis::test
