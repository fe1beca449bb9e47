// brellis-cli stations, themes and user-times on a private data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "stations/DataStoreIni.h"
#include "support/RunCli.h"
#include "support/TempDir.h"
#include "util/IniFile.h"

using brellis::test::CliResult;
using brellis::test::RunCli;
using brellis::test::TempDir;

namespace {

// Each test gets its own temporary data folder, and Run puts "--data-dir" with that folder in
// front of the command.
class CliStore : public ::testing::Test {
protected:
    TempDir dir;

    // Takes the arguments by value so the data folder option can be inserted at the front without
    // touching the caller's list.
    CliResult Run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--data-dir", dir.path()});
        return RunCli(args);
    }
    // Checks the status and the exact stdout but not stderr; args[0] and args[1] label failures,
    // so each call must pass at least two words.
    void ExpectOut(const std::vector<std::string>& args, int status, const std::string& out) const {
        const CliResult r = Run(args);
        EXPECT_EQ(r.status, status) << args[0] << " " << args[1] << ": " << r.err;
        EXPECT_EQ(r.out, out) << args[0] << " " << args[1];
    }
};

TEST_F(CliStore, StationsAreAddedListedShownUpdatedAndDeleted) {
    // "add" takes a name then a terminal address and prints the new station's number, here 1, then
    // 2 for the next add.
    ExpectOut({"stations", "add", "东门", "5", "--phone", "13800000001"}, 0, "1\n");
    // Options may come before the positional name and address.
    ExpectOut({"stations", "add", "--comm-device", "1", "North", "6"}, 0, "2\n");
    ExpectOut({"stations", "list"}, 0, "1\t东门\n2\tNorth\n");
    // The same default loop names as a station added in the window.
    const brellis::IniFile stations(dir.File("StationsInfo.Ini"));
    // The register is read directly to check the default loop names written for loops 1 to 16, in
    // a section named by the station number.
    EXPECT_EQ(stations.ReadString("1", "LoopsName1", ""), "第1回路:");
    EXPECT_EQ(stations.ReadString("2", "LoopsName16", ""), "第16回路:");
    ExpectOut({"stations", "show", "1"}, 0,
              "Name=东门\nCommDevice=0\nRtuAddress=5\nPhoneNumber=13800000001\nLoopsAreStreetLamp=0\n"
              "IpAddress=\nIpPort=0\nAnswered=0\n");

    // The phone and comm device stay as registered unless given.
    ExpectOut({"stations", "update", "2", "北门", "7"}, 0, "");
    ExpectOut({"stations", "show", "2"}, 0,
              "Name=北门\nCommDevice=1\nRtuAddress=7\nPhoneNumber=\nLoopsAreStreetLamp=0\n"
              "IpAddress=\nIpPort=0\nAnswered=0\n");
    // Giving both options replaces both, as the show after the delete confirms.
    ExpectOut({"stations", "update", "2", "北门", "7", "--phone", "9", "--comm-device", "0"}, 0, "");
    // Deleting station 1 leaves station 2 under its own number.
    ExpectOut({"stations", "delete", "1"}, 0, "");
    ExpectOut({"stations", "list"}, 0, "2\t北门\n");
    ExpectOut({"stations", "show", "2"}, 0,
              "Name=北门\nCommDevice=0\nRtuAddress=7\nPhoneNumber=9\nLoopsAreStreetLamp=0\n"
              "IpAddress=\nIpPort=0\nAnswered=0\n");
}

// A refused change exits 1 and prints "refused". The rows are a repeated name, address 5 already
// used by Gate, a repeat of Gate's phone on comm device 1, a name with a newline, a rename of
// station 2 to Gate, a missing station and a missing theme.
TEST_F(CliStore, RefusalsExitWithOne) {
    ExpectOut({"stations", "add", "Gate", "5", "--phone", "1"}, 0, "1\n");
    ExpectOut({"stations", "add", "North", "6"}, 0, "2\n");
    const std::vector<std::vector<std::string>> refused{
        {"stations", "add", "Gate", "9"},
        {"stations", "add", "Other", "5"},
        {"stations", "add", "Other", "9", "--phone", "1", "--comm-device", "1"},
        {"stations", "add", "a\nb", "9"},
        {"stations", "update", "2", "Gate", "6"},
        {"stations", "show", "3"},
        {"themes", "show", "missing"},
    };
    for (const auto& args : refused)
        ExpectOut(args, 1, "refused\n");
    // Phone 1 without "--comm-device" is accepted where the comm device 1 row was refused. The new
    // station gets number 3, so none of the refused adds used up a number.
    ExpectOut({"stations", "add", "Other", "9", "--phone", "1"}, 0, "3\n");
    ExpectOut({"stations", "list"}, 0, "1\tGate\n2\tNorth\n3\tOther\n");
}

// A station held after a device-ID conflict is shown as held until the operator confirms its address;
// saving the station anew lifts the hold as well.
TEST_F(CliStore, AHeldTerminalAddressIsShownAndConfirmed) {
    ExpectOut({"stations", "add", "东门", "5", "--phone", "13800000001"}, 0, "1\n");
    {
        // The store exists only inside this block, so it is gone before the CLI reads the folder.
        brellis::TIDataTest store(dir.path());
        // An IP and port are stored so that show prints them in the held record.
        ASSERT_TRUE(store.SetStationIp(1, "10.0.0.7", 5001));
        store.FlushStationIps();
        ASSERT_TRUE(store.SetAddressHeld(1, true));
    }
    const std::string shown = "Name=东门\nCommDevice=0\nRtuAddress=5\nPhoneNumber=13800000001\n"
                              "LoopsAreStreetLamp=0\nIpAddress=10.0.0.7\nIpPort=5001\nAnswered=0\n";
    // A held station's show adds an AddressHeld=1 line after the usual fields; after confirmation
    // the line is left out entirely rather than printed as 0.
    ExpectOut({"stations", "show", "1"}, 0, shown + "AddressHeld=1\n");
    ExpectOut({"stations", "confirm-address", "1"}, 0, "控制点东门的地址10.0.0.7:5001已确认.\n");
    ExpectOut({"stations", "show", "1"}, 0, shown);
    // Station 2 does not exist, so confirming it is refused with status 1.
    ExpectOut({"stations", "confirm-address", "2"}, 1, "refused\n");

    // The hold is set again to check that an update with the same name and address also clears it,
    // read back through GetStation.
    ASSERT_TRUE(brellis::TIDataTest(dir.path()).SetAddressHeld(1, true));
    ExpectOut({"stations", "update", "1", "东门", "5"}, 0, "");
    brellis::TStationRecord record;
    ASSERT_TRUE(brellis::TIDataTest(dir.path()).GetStation(1, record));
    EXPECT_FALSE(record.AddressHeld);
}

// Two threads run 20 adds each at the same time; all 40 must succeed and the list must hold 40
// lines, so concurrent programs writing the register must not drop each other's stations.
TEST_F(CliStore, TwoProgramsAddingAtOnceLoseNoStation) {
    const int perLoop = 20;
    std::vector<int> failures(2, 0);
    std::vector<std::thread> loops;
    for (int loop = 0; loop < 2; ++loop)
        loops.emplace_back([&, loop] {
            for (int i = 0; i < perLoop; ++i) {
                // n = loop * 100 + i, so loop 1 round 3 gives name "S103" and address 103, and no
                // two adds share a name or an address.
                const std::string n = std::to_string(loop * 100 + i);
                if (Run({"stations", "add", "S" + n, n}).status != 0)
                    ++failures[loop];
            }
        });
    for (std::thread& t : loops)
        t.join();
    EXPECT_EQ(failures, (std::vector<int>{0, 0}));
    const CliResult list = Run({"stations", "list"});
    // The list prints one line per station, so counting newlines counts stations.
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 2 * perLoop) << list.out;
}

TEST_F(CliStore, UpdateWithoutPhoneNeverPutsBackAnOlderPhone) {
    // Each round one program sets a new phone while another renames the station without --phone; the
    // second must read the phone it keeps under the same lock as its write.
    ExpectOut({"stations", "add", "Gate", "5", "--phone", "100"}, 0, "1\n");
    const int rounds = 20;
    int reverted = 0;
    for (int round = 0; round < rounds; ++round) {
        // Each round uses a new phone, 200 plus the round, so a phone left from an earlier round
        // or the first 100 would be caught.
        const std::string phone = std::to_string(200 + round);
        // The rename's status is not checked; only whether the phone set at the same time
        // survives.
        std::thread rename([&] { Run({"stations", "update", "1", "Gate" + phone, "5"}); });
        const CliResult set = Run({"stations", "update", "1", "Gate", "5", "--phone", phone});
        rename.join();
        EXPECT_EQ(set.status, 0) << set.err;
        // After both programs end, show must still have the phone this round set.
        if (Run({"stations", "show", "1"}).out.find("PhoneNumber=" + phone + "\n") == std::string::npos)
            ++reverted;
    }
    EXPECT_EQ(reverted, 0);
}

// The register's lock file is replaced by a folder. Add, update and delete must then exit 2, name
// the lock file on stderr and leave the register exactly as it was.
TEST_F(CliStore, LockThatCannotBeTakenRefusesEveryChange) {
    ExpectOut({"stations", "add", "Gate", "5"}, 0, "1\n");
    // The register is captured before the commands so any write to it can be detected.
    const std::string before = dir.Read("StationsInfo.Ini");
    // The lock file the first writer left is replaced by a folder.
    unlink(dir.File(".StationsInfo.Ini.lock").c_str());
    ASSERT_EQ(mkdir(dir.File(".StationsInfo.Ini.lock").c_str(), 0755), 0);
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"stations", "add", "North", "6"},
                                               {"stations", "update", "1", "South", "5"},
                                               {"stations", "delete", "1"}}) {
        const CliResult r = Run(command);
        EXPECT_EQ(r.status, 2) << command[1];
        EXPECT_NE(r.err.find(".StationsInfo.Ini.lock"), std::string::npos) << r.err;
    }
    EXPECT_EQ(dir.Read("StationsInfo.Ini"), before);
}

// The register cannot be read as a file in four ways: the data folder is a plain file, or the
// register is a folder, a FIFO, or a link to /dev/zero. List, show and add must each exit 2 with
// the read-failure text, not report an empty register or hang.
TEST_F(CliStore, UnreadableRegisterIsAnErrorNeverAnEmptyList) {
    // Here what labels failures, make puts the obstacle under the given root, and dataDir picks
    // the folder passed to "--data-dir".
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
        std::string dataDir; // relative to the temporary folder
    };
    const std::vector<Case> cases{
        {"data folder is a file", [](const TempDir& d) { d.Write("plain", "x"); }, "plain"},
        {"register is a folder", [](const TempDir& d) { mkdir(d.File("f/StationsInfo.Ini").c_str(), 0755); },
         "f"},
        {"register is a FIFO", [](const TempDir& d) { mkfifo(d.File("f/StationsInfo.Ini").c_str(), 0644); },
         "f"},
        {"register links to an endless device",
         [](const TempDir& d) { symlink("/dev/zero", d.File("f/StationsInfo.Ini").c_str()); }, "f"},
    };
    for (const Case& c : cases) {
        // Each case gets a new root so obstacles do not carry over; "f" is created first so make
        // can put the register inside it, while the first case points at "plain" instead.
        TempDir root;
        mkdir(root.File("f").c_str(), 0755);
        c.make(root);
        for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
                 {"stations", "list"}, {"stations", "show", "1"}, {"stations", "add", "A", "1"}}) {
            std::vector<std::string> args{"--data-dir", root.File(c.dataDir)};
            args.insert(args.end(), command.begin(), command.end());
            const CliResult r = RunCli(args);
            EXPECT_EQ(r.status, 2) << c.what << ": " << command[1];
            EXPECT_EQ(r.out, "") << c.what << ": " << command[1];
            EXPECT_NE(r.err.find("无法读取文件"), std::string::npos) << c.what << ": " << r.err;
        }
    }
}

TEST_F(CliStore, DataFolderThatCannotBeReadIsAnError) {
    // Permissions bind only without root: as root the program runs as "nobody".
    const bool root = geteuid() == 0;
    if (root && access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "running as root without setpriv";
    // The parent stays traversable; only "data" is made unreadable, after its register is written.
    chmod(dir.path().c_str(), 0755);
    mkdir(dir.File("data").c_str(), 0755);
    dir.Write("data/StationsInfo.Ini", "[1]\r\nName=A\r\n");
    chmod(dir.File("data").c_str(), 0);
    std::vector<std::string> args{"--data-dir", dir.File("data"), "stations", "list"};
    // As root, setpriv runs the CLI as user and group 65534 with no extra groups, so mode 0 on the
    // folder takes effect.
    if (root)
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", BRELLIS_CLI_PATH});
    const CliResult r = brellis::test::RunProgram(root ? "/usr/bin/setpriv" : BRELLIS_CLI_PATH, args, 20000);
    // Permissions are restored before the checks so the folder is readable again whatever the
    // outcome.
    chmod(dir.File("data").c_str(), 0755);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("无法读取文件"), std::string::npos) << r.err;
}

// For an emoji name and a name given as raw bytes, add and update each exit 2, and add's stderr
// contains the unsaved message. The list then still holds only the first station.
TEST_F(CliStore, NameGbkCannotHoldIsRefusedWithTheReason) {
    ExpectOut({"stations", "add", "东门", "1"}, 0, "1\n");
    for (const std::string& bad : {std::string("西门😀"), std::string("\xCE\xF7\xC3\xC5")}) {
        const CliResult r = Run({"stations", "add", bad, "2"});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("未保存."), std::string::npos) << r.err;
        EXPECT_EQ(Run({"stations", "update", "1", bad, "1"}).status, 2);
    }
    ExpectOut({"stations", "list"}, 0, "1\t东门\n");
}

// Each row exits 2 with an empty stdout and a non-empty stderr. They cover missing or extra words,
// unknown subcommands, a negative address, 2147483648 (one past the largest 32-bit int), comm
// device 256, a repeated or dangling option, station 0, and dates with month 13, no zero padding
// or slashes.
TEST_F(CliStore, BadInputIsAUsageError) {
    const std::vector<std::vector<std::string>> bad{
        {"stations"},
        {"stations", "frob"},
        {"stations", "list", "extra"},
        {"stations", "add", "x"},
        {"stations", "add", "x", "abc"},
        {"stations", "add", "x", "-1"},
        {"stations", "add", "x", "2147483648"},
        {"stations", "add", "x", "1", "--comm-device", "256"},
        {"stations", "add", "x", "1", "--comm-device", "one"},
        {"stations", "add", "x", "1", "--phone"},
        {"stations", "add", "x", "1", "--phone", "1", "--phone", "2"},
        {"stations", "update", "0", "x", "1"},
        {"stations", "update", "1", "x"},
        {"stations", "delete", "x"},
        {"stations", "show", "1", "2"},
        {"stations", "show", "1", "--phone", "2"},
        {"themes"},
        {"themes", "show"},
        {"themes", "list", "x"},
        {"user-times"},
        {"user-times", "2024-13-01"},
        {"user-times", "2024-3-1"},
        {"user-times", "2024/03/01"},
    };
    for (const auto& args : bad) {
        const CliResult r = Run(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.out, "") << args.back();
        EXPECT_NE(r.err, "") << args.back();
    }
    // None of the rejected commands wrote anything to the register.
    EXPECT_EQ(dir.Read("StationsInfo.Ini"), "");
}

TEST_F(CliStore, ThemesAreListedAndDescribedLoopByLoop) {
    // GBK, as the Windows tool writes the library: theme "方案一" with loop 1 from 18:30 to 06:00 and loop
    // 16 from sunset to sunrise.
    dir.Write("ThemesInfo.Ini",
              "[Names]\r\n\xB7\xBD\xB0\xB8\xD2\xBB=2024-01-01 12:00:00\r\nSpare=2024-01-02 12:00:00\r\n"
              "[\xB7\xBD\xB0\xB8\xD2\xBB_1]\r\nIsUsed1=1\r\nOnTime1=18:30:00\r\nOnTimeMode1=1\r\n"
              "OffTime1=06:00:00\r\nOffTimeMode1=1\r\n"
              "[\xB7\xBD\xB0\xB8\xD2\xBB_16]\r\nIsUsed1=1\r\n");
    // Names are listed in their [Names] order and printed as UTF-8 though stored in GBK.
    ExpectOut({"themes", "list"}, 0, "方案一\nSpare\n");
    const CliResult r = Run({"themes", "show", "方案一"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Loops print as two-digit numbers; a loop with no used pair prints the "no light" line, and
    // loop 16, used with its times and modes left out, reads as sunset to sunrise.
    std::string expected = "01\t18:30开灯, 凌晨06:00关闭. \n";
    for (int n = 2; n <= 15; ++n) {
        if (n < 10)
            expected += '0';
        expected += std::to_string(n);
        expected += "\t不开灯. \n";
    }
    expected += "16\t日落开灯, 日出关闭. \n";
    EXPECT_EQ(r.out, expected);
}

TEST_F(CliStore, UserTimesOfADay) {
    // The header line carries trailing text after "[Items]", and entries are keyed by month and
    // day only.
    dir.Write("CustomStd.Ini", "[Items]  //\r\n03-21=18:30-06:00\r\n03-22=18:30\r\n");
    ExpectOut({"user-times", "2024-03-21"}, 0, "on=18:30 off=06:00\n");
    // A different year gives the same times, since the key has no year.
    ExpectOut({"user-times", "2023-03-21"}, 0, "on=18:30 off=06:00\n");
    // An entry with only an on time and a day with no entry both exit 1 and print "none".
    ExpectOut({"user-times", "2024-03-22"}, 1, "none\n");
    ExpectOut({"user-times", "2024-03-23"}, 1, "none\n");
}

} // namespace
