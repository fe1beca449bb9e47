// The window and brellis-cli's automatic sending on one data folder: the stored terminal addresses are
// cleared at start-up only under the register's terminals lock, and the GPRS window holds that lock while
// its UDP server is open, so neither program clears the addresses the other is working with.
#include <QComboBox>
#include <QPushButton>

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "gui/mainwin/MainWindowFixture.h"
#include "stations/DataStoreIni.h"
#include "util/SingleInstance.h"

using namespace brellis;
using namespace brellis::test;

namespace {

// Another process holding the lock file, as a running automatic sending does, until Release().
class LockingProcess {
public:
    explicit LockingProcess(const std::string& path) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only async-signal-safe calls in the child of a threaded process.
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
            const char held = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? '1' : '0';
            [[maybe_unused]] const auto told = ::write(ready[1], &held, 1);
            char ignored = 0;
            [[maybe_unused]] const auto gone = ::read(release[0], &ignored, 1); // until the test closes it
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char held = '0';
        held_ = pid_ > 0 && ::read(ready[0], &held, 1) == 1 && held == '1';
        ::close(ready[0]);
    }
    ~LockingProcess() { Release(); }
    LockingProcess(const LockingProcess&) = delete;
    LockingProcess& operator=(const LockingProcess&) = delete;

    bool Held() const { return held_; }
    void Release() {
        if (release_ >= 0) {
            ::close(release_);
            release_ = -1;
        }
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        held_ = false;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

class TerminalsLockTest : public MainWindowTest {
protected:
    // Two stations with the addresses their terminals last came from, before any window starts.
    std::string PrepareRegister() {
        ApplyEdition(*FindEdition("brellis-gprs"));
        InitPaths(dir.path());
        TIDataTest store(dir.path());
        for (int n = 1; n <= 2; ++n) {
            EXPECT_EQ(
                store.AddStation(std::to_string(n) + "号柜", 2, 0xFFFF, "1380000000" + std::to_string(n), n),
                n);
            EXPECT_TRUE(store.SetStationIp(n, "127.0.0." + std::to_string(n), 4000 + n));
        }
        return store.TerminalsLockPath();
    }
    std::string StoredIp(int number) const {
        TStationRecord record;
        return window->State().Store->GetStation(number, record) ? record.IpAddress : "missing";
    }
    bool OpenServer() {
        Find<QComboBox>("cmbControlMode")->setCurrentIndex(1);
        dialogs.AnswerInput(std::to_string(FreeUdpPort()));
        Find<QPushButton>("btnOpenClose")->click();
        return window->State().PortOpen;
    }
    bool MonitorHas(const QString& text) const { return LastMonitorLineWith(text) >= 0; }
};

TEST_F(TerminalsLockTest, AnAutomaticSendingRunningOnTheFolderKeepsItsAddressesAndTheWindowsServer) {
    const std::string lockPath = PrepareRegister();
    LockingProcess sending(lockPath);
    ASSERT_TRUE(sending.Held());

    const auto begin = std::chrono::steady_clock::now();
    Start("brellis-gprs");
    ASSERT_TRUE(started);
    // The window waited its short while, then said so and went on with the addresses untouched.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1900));
    EXPECT_EQ(StoredIp(1), "127.0.0.1");
    EXPECT_EQ(StoredIp(2), "127.0.0.2");
    EXPECT_TRUE(MonitorHas(
        QStringLiteral("正被另一个程序使用(自动发送或另一个窗口程序), 控制点的终端地址没有清除.")));
    EXPECT_TRUE(dialogs.Messages().empty());

    // Its UDP server would learn addresses the sending is using: refused while the sending runs, and said
    // why.
    EXPECT_FALSE(OpenServer());
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_NE(dialogs.Messages()[0].find("中的登记簿正被另一个程序使用"), std::string::npos)
        << dialogs.Messages()[0];
    EXPECT_NE(dialogs.Messages()[0].find("不能打开端口"), std::string::npos) << dialogs.Messages()[0];
    EXPECT_EQ(StoredIp(1), "127.0.0.1");

    // Once the sending has ended the server opens, and while it is open a sending on this folder is refused.
    sending.Release();
    dialogs.Clear();
    ASSERT_TRUE(OpenServer());
    EXPECT_TRUE(dialogs.Messages().empty());
    {
        SingleInstanceLock cli;
        EXPECT_FALSE(cli.TryAcquireAt(lockPath));
        LockingProcess another(lockPath);
        EXPECT_FALSE(another.Held());
    }
    Find<QPushButton>("btnOpenClose")->click();
    ASSERT_FALSE(window->State().PortOpen);
    SingleInstanceLock cli;
    EXPECT_TRUE(cli.TryAcquireAt(lockPath));
}

TEST_F(TerminalsLockTest, AHoldThatEndsWithinTheWaitStillLetsTheStartClearTheAddresses) {
    const std::string lockPath = PrepareRegister();
    // Another program's own start-up clearing: it holds the lock for a moment only.
    SingleInstanceLock other;
    ASSERT_TRUE(other.TryAcquireAt(lockPath));
    std::thread letGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        other.Release();
    });
    Start("brellis-gprs");
    letGo.join();
    ASSERT_TRUE(started);
    EXPECT_EQ(StoredIp(1), "");
    EXPECT_EQ(StoredIp(2), "");
    EXPECT_FALSE(MonitorHas(QStringLiteral("没有清除")));
    // The start-up does not keep the lock: with the server closed a sending may run.
    LockingProcess sending(lockPath);
    EXPECT_TRUE(sending.Held());
}

} // namespace
