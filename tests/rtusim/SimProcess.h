// Runs the real rtu-sim as a child process for a test: on a pty pair of its own (the "PTY <path>" line is
// read and that end opened raw), or as GPRS terminals; reads with time limits, and stops it with SIGTERM.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "protocol/Framing.h"
#include "util/Bytes.h"

extern char** environ;

namespace brellis::test {

using SteadyClock = std::chrono::steady_clock;

inline int MsSince(SteadyClock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
}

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

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

class SimProcess {
public:
    // Starts rtu-sim with the arguments. With `pty` the arguments must include --pty; the constructor then
    // waits for the PTY line and opens that end.
    explicit SimProcess(const std::vector<std::string>& args, bool pty = true) {
        int outPipe[2];
        if (::pipe2(outPipe, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        std::vector<std::string> all{BRELLIS_RTUSIM_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(outPipe[1]);
        out_ = outPipe[0];
        if (rc != 0) {
            pid_ = -1;
            return;
        }
        if (!pty)
            return;
        const std::string line = ReadLine(10000);
        if (line.rfind("PTY ", 0) != 0)
            return;
        ptyPath_ = line.substr(4);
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
        if (out_ >= 0)
            ::close(out_);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool Ready() const { return pid_ > 0 && fd_ >= 0; }
    bool Running() const { return pid_ > 0; }
    void Signal(int signal) const {
        if (pid_ > 0)
            ::kill(pid_, signal);
    }
    const std::string& PtyPath() const { return ptyPath_; }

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
    int Stop() {
        if (pid_ <= 0)
            return status_;
        ::kill(pid_, SIGTERM);
        int raw = 0;
        const auto start = SteadyClock::now();
        pid_t done = 0;
        while ((done = ::waitpid(pid_, &raw, WNOHANG)) == 0 && MsSince(start) < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &raw, 0);
            status_ = 128 + SIGKILL;
        } else {
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        }
        pid_ = -1;
        return status_;
    }

private:
    std::string ReadLine(int limitMs) {
        std::string line;
        const auto start = SteadyClock::now();
        char c = 0;
        while (MsSince(start) < limitMs) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, limitMs - MsSince(start)) <= 0)
                continue;
            if (::read(out_, &c, 1) != 1)
                break;
            if (c == '\n')
                return line;
            line += c;
        }
        return line;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int fd_ = -1;
    int status_ = -1;
    std::string ptyPath_;
};

// Runs rtu-sim to its end (for arguments that end it at once) and collects its output.
inline RunResult RunSim(const std::vector<std::string>& args) {
    RunResult result;
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<std::string> all{BRELLIS_RTUSIM_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    auto drain = [](int fd, std::string& into) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            into.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    };
    drain(outPipe[0], result.out);
    drain(errPipe[0], result.err);
    if (rc != 0)
        return result;
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return result;
}

} // namespace brellis::test
