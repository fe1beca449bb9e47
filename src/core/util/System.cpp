/*
 * Operating-system helpers: listing serial ports, starting a program without waiting for it,
 * making a folder and setting the system clock. Port listing reads a device folder once, goes
 * through it once per name prefix in a fixed order, keeps ttyS entries only when the probe reports
 * a UART, and then appends the serial/by-id links. ListComPortsIn takes the folder and the probe
 * as parameters; ListComPorts is the /dev case with the ioctl probe.
 */
#include "util/System.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "util/DateTime.h"
#include "util/Strings.h"

extern char** environ;

namespace brellis {

namespace {

// Opened non-blocking and without becoming the controlling terminal, so probing an idle or
// carrier-less line returns at once.
bool TtySHasUart(const std::string& path) {
    // The kernel creates ttyS0..ttyS31 whether or not a UART exists; only real ones report a port type.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    serial_struct info{};
    const bool ok = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return ok;
}

// Natural order, so that ttyUSB2 comes before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = a[i] >= '0' && a[i] <= '9';
        const bool db = b[j] >= '0' && b[j] <= '9';
        // Digit runs compare as numbers: "2" is shorter than "10", so ttyUSB2 sorts first. Runs of
        // equal length compare as text, and a run with leading zeros such as "007" counts as
        // longer than "10".
        if (da && db) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && a[ei] >= '0' && a[ei] <= '9')
                ++ei;
            while (ej < b.size() && b[ej] >= '0' && b[ej] <= '9')
                ++ej;
            const std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (na != nb)
                return na < nb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one name runs out first, the one with fewer characters left sorts first: "ttyS" before
    // "ttyS1".
    return a.size() - i < b.size() - j;
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    // readdir returns entries in no set order, hence the sort after the loop.
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

} // namespace

int ListComPortsIn(const std::string& devFolder, std::vector<std::string>& list,
                   bool (*hasUart)(const std::string&)) {
    list.clear();
    // The list holds every ttyS port first, then ttyUSB, ttyACM and ttyAMA, each group in natural
    // order.
    const char* prefixes[] = {"ttyS", "ttyUSB", "ttyACM", "ttyAMA"};
    const std::vector<std::string> names = ListFolder(devFolder);
    for (const char* prefix : prefixes) {
        for (const std::string& name : names) {
            // The rest after the prefix must be all digits: "ttyS" alone and "ttySAC0" are both
            // skipped.
            if (!StartsWith(name, prefix) || !IsDigits(name.substr(std::char_traits<char>::length(prefix))))
                continue;
            const std::string path = devFolder + "/" + name;
            if (std::string(prefix) == "ttyS" && !hasUart(path))
                continue;
            list.push_back(path);
        }
    }
    // The by-id links are added without any probe or name filter; a missing folder adds nothing.
    for (const std::string& name : ListFolder(devFolder + "/serial/by-id"))
        list.push_back(devFolder + "/serial/by-id/" + name);
    return static_cast<int>(list.size());
}

int ListComPorts(std::vector<std::string>& list) {
    return ListComPortsIn("/dev", list, TtySHasUart);
}

// Quotes toggle grouping and are removed, and a quoted empty pair still makes a word: prog ""
// gives two words, a"b c"d gives one word, "ab cd". No quote character can be escaped.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

bool RunProgram(const std::string& commandLine) {
    const std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty())
        return false;
    std::vector<char*> argv;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp reports a program that cannot be executed as an error instead of a dead child.
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    // Nobody waits for the program; a detached reaper keeps it from lingering as a zombie.
    std::thread([pid] {
        int status = 0;
        // Waiting is repeated only when a signal interrupts it; any other error ends the thread.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

void MakeFolder(const std::string& path) {
    // A blank path does nothing.
    const std::string p = Trim(path);
    if (p.empty())
        return;
    // A non-folder in the way is deleted so that mkdir can make the folder; mkdir errors,
    // including an existing folder or a missing parent, are ignored, and only the last level is
    // created.
    struct stat st {};
    // Through a link: an operator who put the folder elsewhere and linked it here keeps it.
    if (::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        ::unlink(p.c_str());
    ::mkdir(p.c_str(), 0755);
}

bool SetSystemClock(int year, int month, int day, int hour, int minute, int second, int msec) {
    // Both encoders only check the parts; the encoded value is not used.
    TDateTime unused = 0;
    // mktime would quietly roll 2014-13-01 into 2015; the clock is only ever set to a real date.
    if (!TryEncodeDate(year, month, day, unused) || !TryEncodeTime(hour, minute, second, msec, unused))
        return false;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies at that local time.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1))
        return false;
    timespec ts{};
    ts.tv_sec = t;
    // Milliseconds become nanoseconds: 250 gives 250000000.
    ts.tv_nsec = static_cast<long>(msec) * 1000000L;
    // Setting CLOCK_REALTIME needs the privilege to change the system time; without it this
    // returns false.
    return ::clock_settime(CLOCK_REALTIME, &ts) == 0;
}

} // namespace brellis
