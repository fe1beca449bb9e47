// Port names, opening a device into a slot with its line settings, the failures that leave a slot closed,
// and a device that goes away under running threads.
#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

#include "CommFixture.h"
#include "util/Gbk.h"

namespace brellis::test {
namespace {

TEST(SerialDevicePath, MapsWindowsPortNamesAndKeepsPaths) {
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM1:", "/dev/ttyS0"},
        {"\\\\.\\COM1", "/dev/ttyS0"},
        {"\\\\.\\COM1:", "/dev/ttyS0"},
        {"com3", "/dev/ttyS2"},
        {"COM12", "/dev/ttyS11"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/serial/by-id/usb-FTDI-if00:", "/dev/serial/by-id/usb-FTDI-if00:"},
        {"COM0", ""},
        {"COM", ""},
        {"COM1x", ""},
        {"COM-1", ""},
        {"COM99999999999", ""},
        {"ttyUSB0", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SerialDevicePath(c.name), c.path) << c.name;
}

TEST(SetLineSettings, SetsParityStopBitsAndByteSizeByTheirCodesOnTopOfRawMode) {
    const struct {
        int baud, parity, stopBits, byteSize;
        speed_t speed;
        tcflag_t parityBits;
        bool twoStopBits;
        tcflag_t size;
    } cases[] = {
        {9600, 0, 0, 8, B9600, 0, false, CS8},
        {1200, 1, 0, 8, B1200, PARENB | PARODD, false, CS8},
        {19200, 2, 1, 6, B19200, PARENB, true, CS6},
        {300, 3, 2, 5, B300, PARENB | PARODD | CMSPAR, true, CS5},
        {115200, 4, 0, 7, B115200, PARENB | CMSPAR, false, CS7},
    };
    for (const auto& c : cases) {
        // Start from a cooked line with flow control and every option set, as a device may be left.
        termios tio{};
        tio.c_iflag = ICRNL | IXON | IXOFF | IXANY;
        tio.c_oflag = OPOST | ONLCR;
        tio.c_lflag = ICANON | ECHO | ISIG;
        tio.c_cflag = CS8 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL;
        ASSERT_TRUE(SetLineSettings(tio, c.baud, c.parity, c.stopBits, c.byteSize)) << c.baud;
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parityBits) << "parity " << c.parity;
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits) << "stop bits " << c.stopBits;
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size) << "byte size " << c.byteSize;
        EXPECT_EQ(::cfgetispeed(&tio), c.speed);
        EXPECT_EQ(::cfgetospeed(&tio), c.speed);
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD | CRTSCTS), static_cast<tcflag_t>(CLOCAL | CREAD));
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL), 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        EXPECT_EQ(tio.c_cc[VMIN], 1);
        EXPECT_EQ(tio.c_cc[VTIME], 0);
    }
}

TEST(SetLineSettings, RefusesSpeedsAndCodesTheLineCannotTake) {
    const struct {
        int baud, parity, stopBits, byteSize;
    } cases[] = {
        {12345, 0, 0, 8}, {14400, 0, 0, 8}, {0, 0, 0, 8},    {9600, 5, 0, 8},
        {9600, -1, 0, 8}, {9600, 0, 3, 8},  {9600, 0, 0, 9}, {9600, 0, 0, 4},
    };
    for (const auto& c : cases) {
        termios tio{};
        EXPECT_FALSE(SetLineSettings(tio, c.baud, c.parity, c.stopBits, c.byteSize))
            << c.baud << " " << c.parity << " " << c.stopBits << " " << c.byteSize;
    }
}

class OpenPortTest : public CommTest {
protected:
    std::string LogText() { return GbkToUtf8(logDir.Read("Log/Sr20240301.txt")); }
};

TEST_F(OpenPortTest, OpensTheDeviceRawNonBlockingAndExclusive) {
    PtyPair pty;
    ASSERT_TRUE(OpenPort(1, pty.Path(), 19200, 1, 2, 7));
    const int fd = PortSlots()[1].Handle.load();
    ASSERT_NE(fd, kClosedHandle);

    EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    int exclusive = 0;
    ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);

    // What a pty keeps of the settings: it has no parity or byte size of its own.
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_cc[VMIN], 1);

    // Raw: every byte value passes as it is, line feeds and 0x11/0x13 included.
    const Bytes all = {'\x00', '\n', '\r', '\x11', '\x13', '\x7f', '\xfa', '\xff'};
    WriteBytes(pty.Master(), all);
    EXPECT_EQ(ReadBytes(fd, all.size()), all);
}

TEST_F(OpenPortTest, AnOpenSlotIsLeftAsItIs) {
    PtyPair first, second;
    ASSERT_TRUE(OpenPty(1, first));
    const int fd = PortSlots()[1].Handle.load();
    EXPECT_TRUE(OpenPort(1, second.Path(), 4800, 2, 0, 7));
    EXPECT_TRUE(OpenPort(1, "/dev/brellis-no-such-port", 9600, 0, 0, 8));
    EXPECT_EQ(PortSlots()[1].Handle.load(), fd);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_TRUE(LogText().empty());
}

TEST_F(OpenPortTest, SlotsOutsideOneToSixAreRefused) {
    PtyPair pty;
    EXPECT_FALSE(OpenPort(0, pty.Path(), 9600, 0, 0, 8));
    EXPECT_FALSE(OpenPort(7, pty.Path(), 9600, 0, 0, 8));
    ClosePort(0);
    ClosePort(7);
    PutToSend(7, "x", false);
}

TEST_F(OpenPortTest, AMissingDeviceIsLoggedUnderTheSlotNumberAndLeavesTheSlotClosed) {
    EXPECT_FALSE(OpenPort(1, "/dev/brellis-no-such-port", 9600, 0, 0, 8));
    EXPECT_FALSE(PortSlots()[1].IsOpen());
    EXPECT_EQ(LogText(), "2024-03-01 12:00:00 系统 打开端口 COM1 失败\r\n");

    EXPECT_FALSE(OpenPort(3, "ttyUSB0", 9600, 0, 0, 8));
    EXPECT_FALSE(PortSlots()[3].IsOpen());
    EXPECT_NE(LogText().find("系统 打开端口 COM3 失败\r\n"), std::string::npos);
}

TEST_F(OpenPortTest, LineSettingsTheDeviceCannotTakeFailAndLeaveTheSlotClosed) {
    PtyPair pty;
    EXPECT_FALSE(OpenPort(1, pty.Path(), 56000, 0, 0, 8));
    EXPECT_FALSE(OpenPort(1, pty.Path(), 9600, 0, 0, 9));
    EXPECT_FALSE(PortSlots()[1].IsOpen());
    // A file that is not a serial device.
    EXPECT_FALSE(OpenPort(1, "/dev/null", 9600, 0, 0, 8));
    EXPECT_FALSE(PortSlots()[1].IsOpen());
    EXPECT_NE(LogText().find("系统 打开端口 COM1 失败\r\n"), std::string::npos);
    // After the refusals the device itself is still free to open.
    EXPECT_TRUE(OpenPty(1, pty));
}

TEST_F(OpenPortTest, ClosePortClosesTheSlotAndAClosedSlotTakesNothingToSend) {
    PtyPair pty;
    ASSERT_TRUE(OpenPty(1, pty));
    ClosePort(1);
    EXPECT_FALSE(PortSlots()[1].IsOpen());
    ClosePort(1);
    PutToSend(1, "abc", false);
    EXPECT_TRUE(SendListOf(1).empty());
    // The device can be opened again once the slot let it go.
    EXPECT_TRUE(OpenPty(1, pty));
}

TEST_F(OpenPortTest, NothingOfTheLastConnectionReachesTheNextDevice) {
    PtyPair first, second;
    ASSERT_TRUE(OpenPty(1, first));
    // A command queued as the threads stopped, and an answer nobody took.
    PutToSend(1, "restart", false);
    ASSERT_TRUE(AddReceived(1, "late answer"));
    ClosePort(1);
    EXPECT_TRUE(SendListOf(1).empty());
    EXPECT_TRUE(ReceivedOf(1).empty());

    // An entry that slipped in after the close (the UDP channel needs no open port) is gone on opening.
    ASSERT_TRUE(AddReceived(1, "stale"));
    ASSERT_TRUE(OpenPty(1, second));
    EXPECT_TRUE(ReceivedOf(1).empty());
    ASSERT_TRUE(StartWriter());
    PutToSend(1, "fresh", false);
    EXPECT_EQ(ReadBytes(second.Master(), 5), "fresh");
    EXPECT_TRUE(ReadBytes(second.Master(), 1, std::chrono::milliseconds(300)).empty());
}

TEST_F(OpenPortTest, BytesWaitingOnTheLineBeforeTheOpenAreDiscarded) {
    PtyPair pty;
    // Someone else's session left an answer on the line: hold the device open as that program did.
    const int earlier = ::open(pty.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(earlier, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(earlier, &tio), 0);
    ::cfmakeraw(&tio);
    ASSERT_EQ(::tcsetattr(earlier, TCSANOW, &tio), 0);
    WriteBytes(pty.Master(), "late answer");
    ASSERT_TRUE(WaitFor([&] {
        int queued = 0;
        ::ioctl(earlier, FIONREAD, &queued);
        return queued == 11;
    }));

    ASSERT_TRUE(OpenPty(1, pty));
    ::close(earlier);
    const int fd = PortSlots()[1].Handle.load();
    int queued = -1;
    ASSERT_EQ(::ioctl(fd, FIONREAD, &queued), 0);
    EXPECT_EQ(queued, 0);
    WriteBytes(pty.Master(), "new");
    EXPECT_EQ(ReadBytes(fd, 3), "new");
}

double ProcessCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST_F(OpenPortTest, ADeviceThatGoesAwayEndsNothingAndCostsNoBusyLoop) {
    PtyPair pty;
    ASSERT_TRUE(OpenPty(1, pty));
    ASSERT_TRUE(StartReader());
    ASSERT_TRUE(StartWriter());

    // Both directions work while the controller is there.
    PutToSend(1, "hello", false);
    EXPECT_EQ(ReadBytes(pty.Master(), 5), "hello");
    ASSERT_TRUE(Feed(pty, 1, "reply"));
    Silence();
    ASSERT_TRUE(WaitFor([] { return ReceivedOf(1).size() == 1; }));

    pty.CloseMaster();
    PutToSend(1, "lost", false);
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(ProcessCpuSeconds() - before, 0.3);

    // Writes fail and their entries are dropped; the threads keep going.
    EXPECT_TRUE(WaitFor([] { return SendListOf(1).empty(); }));
    EXPECT_TRUE(ReaderRunning());
    EXPECT_TRUE(WriterRunning());
    EXPECT_EQ(ReceivedOf(1), std::vector<Bytes>{"reply"});

    StopReader({});
    StopWriter({});
    EXPECT_FALSE(ReaderRunning());
    EXPECT_FALSE(WriterRunning());
    ClosePort(1);
    EXPECT_FALSE(PortSlots()[1].IsOpen());
}

} // namespace
} // namespace brellis::test
