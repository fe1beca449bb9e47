// What the serial-link tests share: a fixture that gives every test fresh port slots, a manual clock and a
// private day log and stops the threads afterwards; pty pairs and pipes standing in for serial devices.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "comm/PortSlots.h"
#include "comm/ReaderThrd.h"
#include "comm/SerialPort.h"
#include "comm/WriterThrd.h"
#include "protocol/Framing.h"
#include "protocol/Scramble.h"
#include "support/TempDir.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Log.h"

namespace brellis::test {

// Polls the condition every few milliseconds; false when it is still not met after the limit.
inline bool WaitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::vector<Bytes> ReceivedOf(int slot) {
    PortSlot& s = PortSlots()[slot];
    std::lock_guard<std::timed_mutex> lock(s.ReceivedMutex);
    return {s.Received.begin(), s.Received.end()};
}

inline std::vector<Bytes> SendListOf(int slot) {
    PortSlot& s = PortSlots()[slot];
    std::lock_guard<std::timed_mutex> lock(s.SendMutex);
    return {s.SendList.begin(), s.SendList.end()};
}

// Reads from a non-blocking descriptor until `count` bytes came or the limit passed.
inline Bytes ReadBytes(int fd, std::size_t count,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
    Bytes got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            got.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return got;
}

inline void WriteBytes(int fd, const Bytes& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// A pty pair: the slave end is the serial device the program opens, the test plays the controller on the
// master end.
class PtyPair {
public:
    PtyPair() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master_, &slave, name, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        // The program opens the device by its name; an extra descriptor here would keep the line open.
        ::close(slave);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        path_ = name;
    }
    ~PtyPair() { CloseMaster(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int Master() const { return master_; }
    const std::string& Path() const { return path_; }
    // The controller goes away, as when an adapter is unplugged.
    void CloseMaster() {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string path_;
};

// A pipe whose write end stands in for a device; the kernel takes at most `capacity` bytes before the
// reading end is drained, so writes can be made to fall short.
class PipeDevice {
public:
    explicit PipeDevice(int capacity = 65536) {
        int fds[2];
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        readEnd_ = fds[0];
        writeEnd_ = fds[1];
        ::fcntl(writeEnd_, F_SETPIPE_SZ, capacity);
    }
    ~PipeDevice() {
        if (slot_ != 0) {
            // A write into a pipe without a reading end raises SIGPIPE: the writer goes before the pipe.
            StopWriter({});
            ClosePort(slot_);
        } else {
            ::close(writeEnd_);
        }
        ::close(readEnd_);
    }
    PipeDevice(const PipeDevice&) = delete;
    PipeDevice& operator=(const PipeDevice&) = delete;

    // Puts the write end into the slot as if OpenPort had opened it; from then on the slot closes it.
    void InstallIn(int slot) {
        PortSlots()[slot].Handle = writeEnd_;
        slot_ = slot;
    }
    int ReadEnd() const { return readEnd_; }
    int Pending() const {
        int n = 0;
        ::ioctl(readEnd_, FIONREAD, &n);
        return n;
    }

private:
    int readEnd_ = -1;
    int writeEnd_ = -1;
    int slot_ = 0; // the slot that owns the write end, 0 for none
};

class CommTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetClock(&clock);
        PortSlots().Reset();
        SetLogFolder(logDir.File("Log"));
    }
    void TearDown() override {
        StopReader({});
        StopWriter({});
        PortSlots().Reset();
        SetClock(nullptr);
        SetLogFolder("");
    }

    bool OpenPty(int slot, const PtyPair& pty) { return OpenPort(slot, pty.Path(), 9600, 0, 0, 8); }

    // Writes to the controller's end and waits until the reader has taken every byte from the line.
    [[nodiscard]] bool Feed(const PtyPair& pty, int slot, const Bytes& bytes) {
        PortSlots()[slot].LastReceiveTime = 0;
        if (::write(pty.Master(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return false;
        return WaitFor([&] {
            int queued = 0;
            ::ioctl(PortSlots()[slot].Handle.load(), FIONREAD, &queued);
            return queued == 0 && PortSlots()[slot].LastReceiveTime.load() == clock.Now();
        });
    }

    // Lets the manual clock pass the silence that ends an entry.
    void Silence() { clock.AdvanceMs(kEntrySilenceMs + 1); }

    ManualClock clock{EncodeDate(2024, 3, 1) + EncodeTime(12, 0)};
    TempDir logDir;
    ScopedFraming framing{FramingKind::Native};
    ScopedScrambleKey key{kDefaultScrambleKey};
};

} // namespace brellis::test
