// Child programs of the end-to-end tests: rtu-sim started on a pty of its own (its "PTY <path>" line read,
// the path left for brellis-cli to open), and brellis-cli run to its end with its output collected. Every
// wait is bounded; a child still running at the end is stopped with SIGTERM.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace brellis::test {

using SteadyClock = std::chrono::steady_clock;

inline int MsSince(SteadyClock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count());
}

// Spawns the program with its standard output (and error, when given) on pipes; the pid, or -1.
inline pid_t Spawn(const std::string& program, const std::vector<std::string>& args, int& out, int* err) {
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || (err != nullptr && ::pipe2(errPipe, O_CLOEXEC) != 0))
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    if (err != nullptr)
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    out = outPipe[0];
    if (err != nullptr) {
        ::close(errPipe[1]);
        *err = errPipe[0];
    }
    return rc == 0 ? pid : -1;
}

// SIGTERM, then the exit status (128 + signal when it did not end by itself within 10 s).
inline int Terminate(pid_t pid) {
    ::kill(pid, SIGTERM);
    int raw = 0;
    const auto start = SteadyClock::now();
    pid_t done = 0;
    while ((done = ::waitpid(pid, &raw, WNOHANG)) == 0 && MsSince(start) < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &raw, 0);
        return 128 + SIGKILL;
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// rtu-sim on a pty pair of its own, for as long as the object lives.
class Simulator {
public:
    explicit Simulator(std::vector<std::string> args) {
        args.push_back("--pty");
        pid_ = Spawn(BRELLIS_RTUSIM_PATH, args, out_, nullptr);
        if (pid_ <= 0)
            return;
        std::string line;
        const auto start = SteadyClock::now();
        char c = 0;
        while (MsSince(start) < 10000) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            if (::read(out_, &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        if (line.rfind("PTY ", 0) == 0)
            path_ = line.substr(4);
    }
    ~Simulator() {
        if (pid_ > 0)
            Terminate(pid_);
        if (out_ >= 0)
            ::close(out_);
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    bool Ready() const { return pid_ > 0 && !path_.empty(); }
    const std::string& Path() const { return path_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string path_;
};

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
    int ms = 0; // how long it ran

    bool HasLine(const std::string& line) const { return out.find(line + "\n") != std::string::npos; }
};

// Runs brellis-cli to its end, stopping it with SIGTERM when it runs past limitMs.
inline CliResult RunCli(const std::vector<std::string>& args, int limitMs = 20000) {
    CliResult result;
    int out = -1;
    int err = -1;
    const auto start = SteadyClock::now();
    const pid_t pid = Spawn(BRELLIS_CLI_PATH, args, out, &err);
    if (pid <= 0)
        return result;
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    int open = 2;
    while (open > 0 && MsSince(start) < limitMs) {
        if (::poll(fds, 2, 100) <= 0)
            continue;
        for (pollfd& p : fds) {
            if (p.fd < 0 || p.revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n > 0) {
                (p.fd == out ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(p.fd);
                p.fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0)
            ::close(p.fd);
    if (open > 0) {
        result.status = Terminate(pid);
    } else {
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    result.ms = MsSince(start);
    return result;
}

} // namespace brellis::test
