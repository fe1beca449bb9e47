// The main window under test: a data folder of its own, the edition chosen by the test, questions
// answered by the scripted dialog service, and rtu-sim on a pty as the controller when a test needs one.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/Editions.h"
#include "app/ufrmTest.h"
#include "dialogs/DialogService.h"
#include "support/TempDir.h"
#include "util/Paths.h"

extern char** environ;

namespace brellis::test {

// Processes events until the condition holds or limitMs has passed; the condition's last value.
inline bool WaitFor(const std::function<bool()>& condition, int limitMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// rtu-sim on a pty pair of its own for as long as the object lives; stopped with SIGTERM (SIGKILL after
// 5 s) and waited for.
class SimChild {
public:
    explicit SimChild(const std::string& edition) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        std::vector<std::string> args{BRELLIS_RTU_SIM, "--edition", edition, "--pty", "--quiet"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        out_ = pipeFds[0];
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char c = 0;
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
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
    ~SimChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (::waitpid(pid_, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() >= end) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (out_ >= 0)
            ::close(out_);
    }
    SimChild(const SimChild&) = delete;
    SimChild& operator=(const SimChild&) = delete;

    bool Ready() const { return pid_ > 0 && !path_.empty(); }
    const std::string& Path() const { return path_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string path_;
};

class MainWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        window.reset();
        ApplyEdition(*FindEdition("brellis-serial"));
    }

    // Builds the window of the edition over the data folder, shows it and lets the deferred start-up run.
    void Start(const char* edition = "brellis-serial") {
        ApplyEdition(*FindEdition(edition));
        InitPaths(dir.path());
        window = std::make_unique<TfrmTest>();
        if (window->StartFailed())
            return;
        window->show();
        started = WaitFor([&] { return window->StartUpDone(); });
    }

    // The settings file of this test program in the data folder.
    std::string SettingsPath() const { return SettingsFile(); }

    template <class T> T* Find(const char* name) const { return window->findChild<T*>(name); }

    TempDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<TfrmTest> window;
    bool started = false;
};

} // namespace brellis::test
