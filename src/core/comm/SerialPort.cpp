#include "comm/SerialPort.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "comm/PortSlots.h"
#include "comm/WriterThrd.h"
#include "util/Log.h"
#include "util/Strings.h"

namespace brellis {

namespace {

bool SpeedOf(int baudRate, speed_t& speed) {
    struct Row {
        int baud;
        speed_t speed;
    };
    static constexpr Row kSpeeds[] = {
        {50, B50},         {75, B75},         {110, B110},         {134, B134},        {150, B150},
        {200, B200},       {300, B300},       {600, B600},         {1200, B1200},      {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},       {19200, B19200},    {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400},   {460800, B460800},  {500000, B500000},
        {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}};
    for (const Row& row : kSpeeds) {
        if (row.baud == baudRate) {
            speed = row.speed;
            return true;
        }
    }
    return false;
}

} // namespace

bool SetLineSettings(termios& tio, int baudRate, int parity, int stopBits, int byteSize) {
    speed_t speed{};
    if (!SpeedOf(baudRate, speed))
        return false;
    tcflag_t size = 0;
    switch (byteSize) {
    case 5:
        size = CS5;
        break;
    case 6:
        size = CS6;
        break;
    case 7:
        size = CS7;
        break;
    case 8:
        size = CS8;
        break;
    default:
        return false;
    }
    if (stopBits < 0 || stopBits > 2 || parity < 0 || parity > 4)
        return false;

    cfmakeraw(&tio);
    // No software flow control (cfmakeraw leaves IXOFF and IXANY as they were) and no hardware handshake.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    tio.c_cflag |= size | CLOCAL | CREAD;
    if (stopBits != 0)
        tio.c_cflag |= CSTOPB; // one and a half stop bits exist only as "two" here
    switch (parity) {
    case 1:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case 2:
        tio.c_cflag |= PARENB;
        break;
    case 3:
        tio.c_cflag |= PARENB | CMSPAR | PARODD;
        break;
    case 4:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    // With VMIN 0 a non-blocking read returns 0 on an idle line, which looks like the end of the device.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return cfsetispeed(&tio, speed) == 0 && cfsetospeed(&tio, speed) == 0;
}

namespace {

int OpenDevice(const std::string& path, int baudRate, int parity, int stopBits, int byteSize) {
    if (path.empty())
        return kClosedHandle;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return kClosedHandle;
    termios tio{};
    const bool ok = ::isatty(fd) && ::ioctl(fd, TIOCEXCL) == 0 && ::tcgetattr(fd, &tio) == 0 &&
                    SetLineSettings(tio, baudRate, parity, stopBits, byteSize) &&
                    ::tcsetattr(fd, TCSANOW, &tio) == 0;
    if (!ok) {
        ::close(fd);
        return kClosedHandle;
    }
    // Modems and adapters that wait for DTR; a pty has no modem lines, so a refusal is not a failure.
    int dtr = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIS, &dtr);
    // Bytes that reached the line before we opened it (the late answer to an earlier program's command)
    // would be taken for the reply to our first command.
    ::tcflush(fd, TCIFLUSH);
    return fd;
}

bool ParseComNumber(const std::string& text, int& number) {
    if (text.size() < 4 || text.size() > 6 || !SameTextAscii(text.substr(0, 3), "COM"))
        return false;
    const std::string digits = text.substr(3);
    long long value = 0;
    if (!IsDigits(digits) || !TryParseInt(digits, value) || value < 1)
        return false;
    number = static_cast<int>(value);
    return true;
}

// A command queued for the last device must never reach the next one, and a reply from the last one must
// never answer a command to the next.
void EmptyLists(PortSlot& s) {
    {
        std::lock_guard<std::timed_mutex> lock(s.ReceivedMutex);
        s.Received.clear();
    }
    std::lock_guard<std::timed_mutex> lock(s.SendMutex);
    s.SendList.clear();
}

} // namespace

std::string SerialDevicePath(const std::string& portName) {
    if (!portName.empty() && portName.front() == '/')
        return portName;
    std::string name = portName;
    if (name.starts_with("\\\\.\\"))
        name.erase(0, 4);
    if (name.ends_with(":"))
        name.pop_back();
    int number = 0;
    if (!ParseComNumber(name, number))
        return {};
    return "/dev/ttyS" + std::to_string(number - 1);
}

bool OpenPort(int slot, const std::string& portName, int baudRate, int parity, int stopBits, int byteSize) {
    if (!IsValidSlot(slot))
        return false;
    PortSlot& s = PortSlots()[slot];
    if (s.IsOpen())
        return true;
    const int fd = OpenDevice(SerialDevicePath(portName), baudRate, parity, stopBits, byteSize);
    if (fd == kClosedHandle) {
        WriteLog("系统", "打开端口", "COM" + std::to_string(slot), "失败");
        return false;
    }
    EmptyLists(s);
    s.Handle = fd;
    return true;
}

void ClosePort(int slot) {
    if (!IsValidSlot(slot))
        return;
    PortSlot& s = PortSlots()[slot];
    const int fd = s.Handle.exchange(kClosedHandle);
    if (fd != kClosedHandle)
        ::close(fd);
    // Also for a slot that was never opened: the GPRS channel fills slot 1's received list without a port.
    EmptyLists(s);
}

void PutToSend(int slot, const Bytes& entry, bool atHead) {
    if (!IsValidSlot(slot))
        return;
    PortSlot& s = PortSlots()[slot];
    if (!s.IsOpen())
        return;
    {
        std::lock_guard<std::timed_mutex> lock(s.SendMutex);
        if (s.SendList.size() > kMaxSendEntries)
            s.SendList.pop_front();
        if (atHead)
            s.SendList.push_front(entry);
        else
            s.SendList.push_back(entry);
    }
    ResumeWriter();
}

} // namespace brellis
