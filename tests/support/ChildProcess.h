// A program run as a child process by tests and measurements: started with an argument list, its standard
// output (and, when asked, its standard error) read through pipes with time limits, one line at a time or
// all of it to the end, and stopped with SIGTERM, then SIGKILL when it has not ended within a bound, and
// reaped. Every wait has a limit, so a child that hangs costs a test its time, never the whole run. Plain
// POSIX and the standard library only: it serves GoogleTest programs, benchmarks and GUI tests alike.
//
//     brellis::test::ChildProcess sim(BRELLIS_RTUSIM_PATH, {"--pty", "--quiet"});
//     const std::string path = sim.WaitForLine("PTY ", 10000); // "" when the line did not come
//     ...
//     sim.Stop(); // or let the destructor do it
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace brellis::test {

using SteadyClock = std::chrono::steady_clock;

inline int MsSince(SteadyClock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
}

class ChildProcess {
public:
    // How long Stop waits after SIGTERM before it sends SIGKILL.
    static constexpr int kDefaultGraceMs = 10000;

    // Starts the program (a path) with the arguments. Standard output always goes to a pipe of ours;
    // standard error only with captureErr, otherwise it stays the test's own. Started() tells whether the
    // program runs.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, bool captureErr = false) {
        int outPipe[2] = {-1, -1};
        int errPipe[2] = {-1, -1};
        if (::pipe2(outPipe, O_CLOEXEC) != 0)
            return;
        if (captureErr && ::pipe2(errPipe, O_CLOEXEC) != 0) {
            ::close(outPipe[0]);
            ::close(outPipe[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        if (captureErr)
            posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(outPipe[1]);
        out_ = outPipe[0];
        if (captureErr) {
            ::close(errPipe[1]);
            err_ = errPipe[0];
        }
        if (rc != 0)
            pid_ = -1;
    }

    ~ChildProcess() {
        Stop();
        CloseFd(out_);
        CloseFd(err_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0 || status_ >= 0; }
    // Still ours to stop: started and not reaped yet.
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    void Signal(int signal) const {
        if (pid_ > 0)
            ::kill(pid_, signal);
    }

    // The next line of standard output without its "\n", waiting at most limitMs; false when none came in
    // time or the output ended (a last line without "\n" is then still handed out).
    bool ReadLine(std::string& line, int limitMs) {
        const auto start = SteadyClock::now();
        while (true) {
            const std::size_t end = outText_.find('\n', outTaken_);
            if (end != std::string::npos) {
                line = outText_.substr(outTaken_, end - outTaken_);
                outTaken_ = end + 1;
                return true;
            }
            const int left = limitMs - MsSince(start);
            if (out_ < 0 || left <= 0 || !ReadSome(out_, outText_, left)) {
                if (out_ >= 0 || outTaken_ >= outText_.size())
                    return false;
                line = outText_.substr(outTaken_);
                outTaken_ = outText_.size();
                return true;
            }
        }
    }

    // Reads lines until one starts with the prefix and gives the rest of it; "" when none did within
    // limitMs. The lines passed over stay in Out().
    std::string WaitForLine(const std::string& prefix, int limitMs) {
        const auto start = SteadyClock::now();
        std::string line;
        while (ReadLine(line, limitMs - MsSince(start)))
            if (line.rfind(prefix, 0) == 0)
                return line.substr(prefix.size());
        return {};
    }

    // Reads standard output (and error, when captured) until the child closes them or limitMs has passed;
    // true when they were closed.
    bool ReadToEnd(int limitMs) {
        const auto start = SteadyClock::now();
        while (out_ >= 0 || err_ >= 0) {
            const int left = limitMs - MsSince(start);
            if (left <= 0)
                return false;
            pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
            if (::poll(fds, 2, left) <= 0)
                continue;
            if (fds[0].revents != 0)
                ReadSome(out_, outText_, 0);
            if (fds[1].revents != 0)
                ReadSome(err_, errText_, 0);
        }
        return true;
    }

    // Everything read from standard output and error so far (lines handed out by ReadLine included).
    const std::string& Out() const { return outText_; }
    const std::string& Err() const { return errText_; }

    // Waits at most limitMs for the child to end by itself; its status (exit code, or 128 + signal), or -1
    // while it still runs.
    int Wait(int limitMs) {
        const auto start = SteadyClock::now();
        while (pid_ > 0) {
            if (Reap(false))
                break;
            if (MsSince(start) >= limitMs)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status_;
    }

    // SIGTERM, up to graceMs for the child to end, then SIGKILL; reaps it and gives its status (exit code,
    // or 128 + signal). A child already reaped gives the status it had.
    int Stop(int graceMs = kDefaultGraceMs) {
        if (pid_ <= 0)
            return status_;
        ::kill(pid_, SIGTERM);
        if (Wait(graceMs) >= 0)
            return status_;
        ::kill(pid_, SIGKILL);
        Reap(true);
        return status_;
    }

private:
    static void CloseFd(int& fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // One read of what has come within limitMs; false (and the pipe closed) at its end, false on time-out.
    bool ReadSome(int& fd, std::string& into, int limitMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, limitMs) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return true;
        CloseFd(fd);
        return false;
    }

    bool Reap(bool block) {
        int raw = 0;
        const pid_t done = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
        if (done == 0)
            return false;
        status_ = done < 0 ? 128 : (WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw));
        pid_ = -1;
        return true;
    }

    pid_t pid_ = -1;
    int status_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outText_;
    std::size_t outTaken_ = 0; // what ReadLine has handed out
    std::string errText_;
};

// What a program run to its end left: exit status (128 + signal when it was stopped), its output, and how
// long it ran.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    int ms = 0;

    bool HasLine(const std::string& line) const { return out.find(line + "\n") != std::string::npos; }
};

// Runs the program to its end with both outputs collected; stops it with SIGTERM (SIGKILL after a bound)
// when it runs past limitMs.
inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            int limitMs = 20000) {
    RunResult result;
    const auto start = SteadyClock::now();
    ChildProcess child(program, args, true);
    if (!child.Started())
        return result;
    const bool ended = child.ReadToEnd(limitMs);
    result.status = ended ? child.Wait(std::max(0, limitMs - MsSince(start))) : -1;
    if (result.status < 0)
        result.status = child.Stop(2000);
    result.out = child.Out();
    result.err = child.Err();
    result.ms = MsSince(start);
    return result;
}

} // namespace brellis::test
