// Serial device list, starting programs, folders, the single-instance lock and the day log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/TempDir.h"
#include "util/Clock.h"
#include "util/Gbk.h"
#include "util/Log.h"
#include "util/Paths.h"
#include "util/SingleInstance.h"
#include "util/System.h"

using namespace brellis;
using brellis::test::TempDir;

// The test expects ListComPortsIn to replace the list it is given, keep a ttyS entry only when the
// predicate accepts it, skip names such as tty1, ttyUSBx and null, and put the by-id links last,
// giving the list ttyS1, ttyUSB2, ttyUSB10, ttyACM0, then the by-id entry.
TEST(ListComPorts, ListsSerialDevicesInNaturalOrderAndSkipsEmptyUarts) {
    TempDir dev;
    for (const char* name : {"ttyS0", "ttyS1", "ttyUSB10", "ttyUSB2", "ttyACM0", "tty1", "ttyUSBx", "null"})
        dev.Write(name, "");
    // The nested serial/by-id folder is created so that entries below the device folder are also
    // listed, by their full path.
    std::filesystem::create_directories(dev.File("serial/by-id"));
    dev.Write("serial/by-id/usb-FTDI_1234-if00-port0", "");
    // The list is seeded with "stale" to show that the old contents are dropped rather than kept.
    std::vector<std::string> list{"stale"};
    // The predicate accepts only paths ending in ttyS1, so ttyS0 must be left out while the ttyUSB
    // and ttyACM names pass without it.
    const int n = ListComPortsIn(dev.path(), list, [](const std::string& p) { return p.ends_with("ttyS1"); });
    // Numbers compare as numbers, not as text, which is why ttyUSB2 comes before ttyUSB10.
    const std::vector<std::string> expected = {dev.File("ttyS1"), dev.File("ttyUSB2"), dev.File("ttyUSB10"),
                                               dev.File("ttyACM0"),
                                               dev.File("serial/by-id/usb-FTDI_1234-if00-port0")};
    EXPECT_EQ(list, expected);
    // The return value is the number of entries placed in the list.
    EXPECT_EQ(n, 5);
}

TEST(RunProgram, StartsWithoutAShellAndReportsWhatCannotStart) {
    TempDir dir;
    // A shell would split this name at the blank and run what follows the ";".
    const std::string marker = dir.File("a b;touch injected");
    // The double quotes keep the whole path as one argument for touch.
    EXPECT_TRUE(RunProgram("/usr/bin/touch \"" + marker + "\""));
    // The test allows the started program up to 200 × 10 ms = 2 s to create the file, and does not
    // assume it has finished when RunProgram returns.
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(std::filesystem::exists(marker));
    // "injected" is a relative name, so a shell would have created it in the working folder.
    EXPECT_FALSE(std::filesystem::exists("injected"));
    // A program that cannot be started makes RunProgram return false instead of succeeding
    // silently.
    EXPECT_FALSE(RunProgram(dir.File("no-such-program")));
    // A command line made only of blanks is refused.
    EXPECT_FALSE(RunProgram("   "));
    // Double quotes group words that contain blanks, backslashes stay as written, and the double
    // blank before -x yields no empty argument.
    EXPECT_EQ(SplitCommandLine(R"(gedit "C:\My Files\a.ini"  -x)"),
              (std::vector<std::string>{"gedit", R"(C:\My Files\a.ini)", "-x"}));
}

// MakeFolder is expected to trim the blanks around the path and to remove a plain file that stands
// where the folder should be.
TEST(MakeFolder, ReplacesAFileOfThatName) {
    TempDir dir;
    dir.Write("Log", "not a folder");
    MakeFolder("  " + dir.File("Log") + " ");
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("Log")));
    MakeFolder(dir.File("Log")); // already there: nothing happens
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("Log")));
    // An empty path must return without throwing.
    MakeFolder("");
}

// A link that points to a folder already serves as that folder, so it is kept and the files behind
// it stay reachable.
TEST(MakeFolder, KeepsALinkToAFolderElsewhere) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("elsewhere"));
    dir.Write("elsewhere/Sr20260101.txt", "kept");
    std::filesystem::create_directory_symlink(dir.File("elsewhere"), dir.File("Log"));
    MakeFolder(dir.File("Log"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("Log")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("Log/Sr20260101.txt")));
    // A link to a file is a file of that name: it goes (the file it points at stays).
    dir.Write("target.txt", "x");
    std::filesystem::create_symlink(dir.File("target.txt"), dir.File("Log2"));
    MakeFolder(dir.File("Log2"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("Log2")));
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("Log2")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("target.txt")));
}

TEST(SetSystemClock, RefusesDatesThatDoNotExist) {
    // Only the refusal is tested: a test must never move the machine's clock.
    EXPECT_FALSE(SetSystemClock(2014, 13, 1, 0, 0, 0, 0));
    // 2014 is not a leap year, so February has only 28 days.
    EXPECT_FALSE(SetSystemClock(2014, 2, 29, 0, 0, 0, 0));
    // Hours run from 0 to 23, so 24 is refused.
    EXPECT_FALSE(SetSystemClock(2014, 7, 31, 24, 0, 0, 0));
}

TEST(SingleInstance, ASecondCopyIsRefusedUntilTheFirstEnds) {
    TempDir dir;
    const std::string lock = dir.File("brellis-serial.lock");
    SingleInstanceLock first;
    ASSERT_TRUE(first.TryAcquireAt(lock));
    SingleInstanceLock second; // another open of the file stands for another process
    EXPECT_FALSE(second.TryAcquireAt(lock));
    // After Release the same file can be locked again by another holder.
    first.Release();
    EXPECT_TRUE(second.TryAcquireAt(lock));

    // A copy that ended without cleaning up (its descriptor closed by the system) leaves no lock behind.
    const pid_t child = fork();
    if (child == 0) {
        SingleInstanceLock crashed;
        _exit(crashed.TryAcquireAt(dir.File("other.lock")) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Exit code 0 shows that the child really held the lock before it ended.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    SingleInstanceLock after;
    // This succeeds only if the lock ended together with the process that held it.
    EXPECT_TRUE(after.TryAcquireAt(dir.File("other.lock")));
}

TEST(SingleInstance, LockFileIsNamedAfterTheProgram) {
    // When XDG_RUNTIME_DIR is set, the lock path is that folder plus the program name plus
    // ".lock".
    setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(SingleInstanceLock::LockPathFor("brellis-gprs"), "/run/user/1000/brellis-gprs.lock");
    unsetenv("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR the path falls back to /tmp, and only its beginning is checked.
    EXPECT_TRUE(SingleInstanceLock::LockPathFor("brellis-gprs").starts_with("/tmp/brellis-gprs."));
}

TEST(Paths, DataFolderFollowsOptionThenProgramFolderThenXdg) {
    TempDir dir;
    const std::string program = dir.File("bin/brellis-serial");
    std::filesystem::create_directories(dir.File("bin"));
    // The folder given as an option is used with its trailing slash removed.
    EXPECT_EQ(ResolvePaths(program, dir.File("data/")).dataFolder, dir.File("data"));
    // With no option given, the program's own folder is used as the data folder when it can be
    // written.
    const PathSet beside = ResolvePaths(program, "");
    EXPECT_EQ(beside.programFolder, dir.File("bin"));
    EXPECT_EQ(beside.programName, "brellis-serial");
    EXPECT_EQ(beside.dataFolder, dir.File("bin"));
    if (geteuid() != 0) { // root may write anywhere, so the fallback cannot be shown as root
        // Mode 0555 makes bin read-only, so the resolver has to fall back to
        // XDG_DATA_HOME/brellis.
        chmod(dir.File("bin").c_str(), 0555);
        setenv("XDG_DATA_HOME", dir.File("xdg").c_str(), 1);
        EXPECT_EQ(ResolvePaths(program, "").dataFolder, dir.File("xdg/brellis"));
        unsetenv("XDG_DATA_HOME");
    }
    // Installed by the package: the data go to the user's folder even when root could write /usr/bin.
    setenv("XDG_DATA_HOME", dir.File("xdg").c_str(), 1);
    EXPECT_EQ(ResolvePaths("/usr/bin/brellis-gprs", "").dataFolder, dir.File("xdg/brellis"));
    EXPECT_EQ(ResolvePaths("/usr/local/bin/brellis-gprs", "").dataFolder, dir.File("xdg/brellis"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(SettingsFileName("brellis-serial"), "brellis-serial.Ini");
    EXPECT_EQ(SettingsFileName("Tool.exe"), "Tool.Ini");
}

TEST(DayLog, LinesFromManyThreadsStayWholeAndAreGbk) {
    TempDir dir;
    // With a fixed clock, every line carries the same time stamp and all of them go to
    // Sr20140731.txt.
    ManualClock clock(EncodeDate(2014, 7, 31) + EncodeTime(18, 45, 59));
    // The clock and the log folder are process-wide settings, so both are reset once the writing
    // is done.
    SetClock(&clock);
    SetLogFolder(dir.File("Log"));
    // 4 threads × 200 lines make 800 lines, and the error line brings the expected total to 801.
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                WriteLog("线程" + std::to_string(t), std::string(40, static_cast<char>('a' + t)),
                         std::to_string(i), "结束");
        });
    for (auto& th : threads)
        th.join();
    // This line is written after every thread has joined, so it must be the last line of the file.
    LogError("AppException:", "坏了");
    SetClock(nullptr);
    SetLogFolder("");

    // The file is opened in binary mode so that the '\r' of each line ending survives getline.
    std::ifstream in(dir.File("Log/Sr20140731.txt"), std::ios::binary);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        // The file is stored in GBK, so each line is converted to UTF-8 before it is compared with
        // the literals.
        const std::string text = GbkToUtf8(line);
        ++count;
        if (count == kThreads * kLines + 1) {
            EXPECT_EQ(text, "2014-07-31 18:45:59 System Show Error AppException: 坏了");
            break;
        }
        ASSERT_TRUE(text.starts_with("2014-07-31 18:45:59 线程")) << text;
        // The letter's offset is 20 bytes for the time stamp and its blank, plus 6 UTF-8 bytes for
        // 线程, plus one digit and one blank, which gives 28 for every thread from 0 to 3.
        const char letter = text[std::string("2014-07-31 18:45:59 线程0 ").size()];
        EXPECT_NE(text.find(std::string(40, letter) + " "), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with(" 结束")) << text;
    }
    // An exact count shows that no line was lost or split in two.
    EXPECT_EQ(count, kThreads * kLines + 1);
}

TEST(DayLog, FailuresAreSwallowed) {
    // A folder under /proc cannot be created, so every write attempt fails.
    SetLogFolder("/proc/no-such-folder/Log");
    WriteLog("a", "b", "c", "d"); // must neither raise nor crash
    SetLogFolder("");
}
