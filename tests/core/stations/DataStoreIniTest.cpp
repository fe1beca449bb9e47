// The INI store: the station register with its numbering and uniqueness rules, the theme library, the
// operator's on/off times, the region table, files written in GBK by the Windows tool, names that would
// break a file's lines, and the hand-over of commands to the sender.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "stations/DataStoreIni.h"
#include "support/TempDir.h"
#include "util/Clock.h"
#include "util/Error.h"
#include "util/Gbk.h"

namespace brellis {
namespace {

using test::TempDir;

// Members are built in declaration order, so dir exists before store is constructed on its path.
// Stations() and Themes() return the raw file bytes, so tests can compare encoding and CR LF
// exactly.
class StoreTest : public ::testing::Test {
protected:
    TempDir dir;
    TIDataTest store{dir.path()};

    std::string Stations() const { return dir.Read(kStationsFileName); }
    std::string Themes() const { return dir.Read(kThemesFileName); }
};

// A register as the Windows tool writes it: GBK, CR LF.
std::string GbkRegister() {
    // Station 2 has no CommDevice, LoopsAreStreetLamp, IpPort or Answered keys, so reading it
    // shows the defaults the store uses. Because Answered is missing, setting it appends the key
    // at the very end of the file, after IpAddress.
    return "[1]\r\nName=\xB6\xAB\xC3\xC5\r\nCommDevice=0\r\nRtuAddress=5\r\nPhoneNumber=13800000001\r\n"
           "LoopsAreStreetLamp=5\r\nIpAddress=10.0.0.1\r\nIpPort=6000\r\nAnswered=1\r\n"
           "LoopsName1=\xB5\xDA\x31\xBB\xD8\xC2\xB7\r\n"
           "[2]\r\nName=North\r\nRtuAddress=6\r\nPhoneNumber=13800000002\r\nIpAddress=10.0.0.2\r\n";
}

TEST_F(StoreTest, NewStationTakesTheSmallestFreeNumber) {
    // Numbers 1, 2 and 4 are taken. The last AddStation argument is the RTU address, not the
    // number. The gap at 3 is filled first, and then 5 is used. After station 1 is deleted, "f"
    // gets number 1 even though its address is 6.
    dir.Write(kStationsFileName, "[1]\r\nName=a\r\nRtuAddress=1\r\n[2]\r\nName=b\r\nRtuAddress=2\r\n"
                                 "[4]\r\nName=d\r\nRtuAddress=4\r\n");
    EXPECT_EQ(store.AddStation("c", 0, 0, "", 3), 3);
    EXPECT_EQ(store.AddStation("e", 0, 0, "", 5), 5);
    EXPECT_TRUE(store.DeleteStation(1));
    EXPECT_EQ(store.AddStation("f", 0, 0, "", 6), 1);

    // The list follows file order, not number order. New sections are appended, so the reused
    // number 1 comes after 5 rather than back at the top.
    std::vector<TStationEntry> list;
    store.ListStations(list);
    const std::vector<TStationEntry> expected{{"b", 2}, {"d", 4}, {"c", 3}, {"e", 5}, {"f", 1}};
    EXPECT_EQ(list, expected);
}

// Arguments are name, comm device, loops mask, phone and RTU address. The mask 0x8005 is written
// in decimal as 32773. The IP address, port and Answered keys are written empty or zero. The UTF-8
// name is stored as GBK, because the expected text goes through Utf8ToGbk.
TEST_F(StoreTest, NewStationWritesItsEightKeysInRegisterOrder) {
    EXPECT_EQ(store.AddStation("东门", 1, 0x8005, "13800000001", 7), 1);
    EXPECT_EQ(Stations(),
              Utf8ToGbk("[1]\r\nName=东门\r\nCommDevice=1\r\nRtuAddress=7\r\nPhoneNumber=13800000001\r\n"
                        "LoopsAreStreetLamp=32773\r\nIpAddress=\r\nIpPort=0\r\nAnswered=0\r\n"));
}

// Every case starts from the same one-station register, so a refused add returns 0 and must leave
// the file byte for byte, while an accepted one gets number 2. The phone only clashes for comm
// device 1. Comm device 3 is accepted even with the same name, address and phone. Names are
// compared as given, without trimming or case folding.
TEST_F(StoreTest, DuplicatesAreRefusedByNameAddressAndForCommDeviceOneThePhone) {
    const std::string registered = "[1]\r\nName=Gate\r\nRtuAddress=5\r\nPhoneNumber=13800000001\r\n";
    struct Case {
        std::string name;
        std::int32_t address;
        std::string phone;
        std::uint8_t commDevice;
        bool added;
    };
    const Case cases[] = {
        {"Gate", 6, "", 0, false},
        {"Other", 5, "", 0, false},
        {"Other", 6, "13800000001", 0, true},
        {"Other", 6, "13800000001", 1, false},
        {"Other", 6, "13800000001", 2, true},
        {"Gate", 6, "", 2, false},
        {"Gate", 5, "13800000001", 3, true},
        {"gate", 6, "", 1, true}, // names compare with case
        {"Gate ", 6, "", 0, true},
    };
    // The register is rewritten before each case, so an accepted station from one case cannot
    // cause a duplicate in the next.
    for (const Case& c : cases) {
        dir.Write(kStationsFileName, registered);
        EXPECT_EQ(store.AddStation(c.name, c.commDevice, 0, c.phone, c.address), c.added ? 2 : 0)
            << c.name << " " << c.address << " " << int(c.commDevice);
        if (!c.added) {
            EXPECT_EQ(Stations(), registered);
        }
    }
}

// Station 2 starts with an IP address, port, Answered flag and a loop name. The first two updates
// take station 1's name and then its address, so both are refused and the file stays as it was.
TEST_F(StoreTest, UpdateComparesWithTheOtherStationsAndResetsTheLinkState) {
    dir.Write(kStationsFileName,
              "[1]\r\nName=Gate\r\nRtuAddress=5\r\n"
              "[2]\r\nName=North\r\nRtuAddress=6\r\nPhoneNumber=1\r\nIpAddress=10.0.0.2\r\n"
              "IpPort=6000\r\nAnswered=1\r\nLoopsName3=Lane\r\n");
    const std::string before = Stations();
    EXPECT_FALSE(store.UpdateStation(2, "Gate", 0, "1", 6, 0));
    EXPECT_FALSE(store.UpdateStation(2, "North", 0, "1", 5, 0));
    EXPECT_EQ(Stations(), before);

    // UpdateStation takes number, name, loops mask, phone, address and comm device. A successful
    // update clears IpAddress, IpPort and Answered but keeps LoopsName3. That name loads into
    // index 2, so loop n is LoopNames()[n-1].
    ASSERT_TRUE(store.UpdateStation(2, "North", 3, "2", 6, 0));
    TStationRecord station;
    ASSERT_TRUE(store.GetStation(2, station));
    const TStationRecord expected{2, "North", 0, 6, "2", 3, "", 0, false};
    EXPECT_EQ(station, expected);
    store.LoadLoopNames(2);
    EXPECT_EQ(store.LoopNames()[2], "Lane");

    // A station that is not registered is written all the same.
    ASSERT_TRUE(store.UpdateStation(9, "West", 0, "", 9, 0));
    EXPECT_TRUE(store.GetStation(9, station));
    EXPECT_EQ(station.Name, "West");
}

TEST_F(StoreTest, RegisterWrittenByTheWindowsToolReadsWithItsChineseNames) {
    // Both stations are decoded from the GBK file. The keys missing from station 2 read as 0,
    // empty or false.
    dir.Write(kStationsFileName, GbkRegister());
    TStationRecord station;
    ASSERT_TRUE(store.GetStation(1, station));
    const TStationRecord first{1, "东门", 0, 5, "13800000001", 5, "10.0.0.1", 6000, true};
    EXPECT_EQ(station, first);
    ASSERT_TRUE(store.GetStation(2, station));
    const TStationRecord second{2, "North", 0, 6, "13800000002", 0, "10.0.0.2", 0, false};
    EXPECT_EQ(station, second);
    // A failed lookup resets the output record to its default rather than leaving station 2's
    // values in it.
    EXPECT_FALSE(store.GetStation(3, station));
    EXPECT_EQ(station, TStationRecord());

    // LoadLoopNames(1) overwrites every slot, so loop 2, which has no key, becomes empty and
    // replaces "keep". For an unregistered station (3), the array is left untouched.
    store.LoopNames()[1] = "keep";
    store.LoadLoopNames(1);
    EXPECT_EQ(store.LoopNames()[0], "第1回路");
    EXPECT_EQ(store.LoopNames()[1], "");
    store.LoopNames()[1] = "keep";
    store.LoadLoopNames(3);
    EXPECT_EQ(store.LoopNames()[1], "keep");

    // A change keeps the file GBK and every other line as it was.
    ASSERT_TRUE(store.SetAnswered(2, true));
    EXPECT_EQ(Stations(), GbkRegister() + "Answered=1\r\n");
}

// 学校 and 医院 in GBK (D1 A7 D0 A3, D2 BD D4 BA) are also well-formed UTF-8 ("ѧУ", "ҽԺ"); files made by
// any GBK program must still read as GBK.
const std::string kSchoolGbk = "\xD1\xA7\xD0\xA3";
const std::string kHospitalGbk = "\xD2\xBD\xD4\xBA";

// Each of the three files (stations, themes, regions) must be decoded as GBK, even though these
// bytes would also pass as UTF-8.
TEST_F(StoreTest, GbkNamesThatAlsoFormUtf8ReadAsGbkInEveryFile) {
    const std::string reg = "[1]\r\nName=" + kSchoolGbk + "\r\nRtuAddress=5\r\n";
    dir.Write(kStationsFileName, reg);
    std::vector<TStationEntry> list;
    store.ListStations(list);
    EXPECT_EQ(list, (std::vector<TStationEntry>{{"学校", 1}}));
    EXPECT_EQ(store.AddStation("学校", 0, 0, "", 6), 0); // the duplicate-name rule sees it
    // The new station is written in GBK, matching the file it joins.
    ASSERT_EQ(store.AddStation("医院", 0, 0, "", 6), 2);
    EXPECT_EQ(Stations(), reg + "[2]\r\nName=" + kHospitalGbk +
                              "\r\nCommDevice=0\r\nRtuAddress=6\r\nPhoneNumber=\r\nLoopsAreStreetLamp=0\r\n"
                              "IpAddress=\r\nIpPort=0\r\nAnswered=0\r\n");

    // The [Names] value is the save time. The section suffix _2 is loop number 2, which loads into
    // theme[1].
    dir.Write(kThemesFileName, "[Names]\r\n" + kSchoolGbk + "=2024-01-02 03:04:05\r\n[" + kSchoolGbk +
                                   "_2]\r\nIsUsed1=1\r\nOnTime1=18:00:00\r\n");
    std::vector<std::string> names;
    store.ListThemes(names);
    EXPECT_EQ(names, std::vector<std::string>{"学校"});
    TTheme theme{};
    TDateTime savedAt = 0;
    ASSERT_TRUE(store.LoadTheme("学校", savedAt, theme));
    EXPECT_TRUE(theme[1].Pairs[0].IsUsed);
    EXPECT_EQ(theme[1].Pairs[0].OnTime, EncodeTime(18, 0));

    // Region lines are returned whole, converted to UTF-8, with the key kept.
    dir.Write(kRegionsFileName, "[Items]\r\n7=7," + kHospitalGbk + "," + kSchoolGbk + ",116.5,39.5\r\n");
    std::vector<std::string> regions;
    store.ListRegions(regions);
    EXPECT_EQ(regions, std::vector<std::string>{"7=7,医院,学校,116.5,39.5"});
}

// A leading UTF-8 byte order mark keeps the register UTF-8. Names are written unconverted,
// including a character GBK has no code for, and the mark stays at the start of the file.
TEST_F(StoreTest, RegisterWithAUtf8ByteOrderMarkStaysUtf8) {
    const std::string bom = "\xEF\xBB\xBF";
    dir.Write(kStationsFileName, bom + "[1]\r\nName=学校\r\nRtuAddress=5\r\n");
    EXPECT_EQ(store.AddStation("学校", 0, 0, "", 6), 0);
    ASSERT_EQ(store.AddStation("医院😀", 0, 0, "", 6), 2); // UTF-8 holds any character
    TStationRecord station;
    ASSERT_TRUE(store.GetStation(1, station));
    EXPECT_EQ(station.Name, "学校");
    EXPECT_TRUE(Stations().starts_with(bom + "[1]\r\nName=学校\r\nRtuAddress=5\r\n[2]\r\nName=医院😀\r\n"));
}

// One value holds a character outside GBK, and the other is raw bytes given where UTF-8 text is
// expected. Each of the five writers throws GeneralError for these, whether the bad text is a
// name, phone, loop name or theme name. It neither returns false nor writes anything.
TEST_F(StoreTest, NamesGbkCannotHoldAreRefusedWithTheReasonAndNothingIsWritten) {
    ASSERT_EQ(store.AddStation("东门", 0, 0, "", 1), 1);
    const std::string before = Stations();
    for (const std::string& bad : {std::string("路灯😀"), std::string("\xB6\xAB\xC3\xC5")}) {
        EXPECT_THROW(store.AddStation(bad, 0, 0, "", 2), GeneralError) << bad;
        EXPECT_THROW(store.AddStation("西门", 0, 0, bad, 2), GeneralError) << bad;
        EXPECT_THROW(store.UpdateStation(1, bad, 0, "", 1, 0), GeneralError) << bad;
        store.LoopNames()[0] = bad;
        EXPECT_THROW(store.SaveLoopName(1, 1), GeneralError) << bad;
        TTheme theme{};
        theme[0].Pairs[0].IsUsed = true;
        EXPECT_THROW(store.SaveTheme(bad, theme), GeneralError) << bad;
    }
    // The register keeps only the first station, and the theme library stays empty.
    EXPECT_EQ(Stations(), before);
    EXPECT_EQ(Themes(), "");
}

// The [x] section at the top holds the searched values but is not a numbered station. The search
// skips it and goes on to the numbered sections. Stations 1 and 3 share values, and the first
// match in file order wins.
TEST_F(StoreTest, FindsTheFirstStationWithAnExactValue) {
    dir.Write(kStationsFileName, "[x]\r\nIpAddress=10.0.0.1\r\nPhoneNumber=7\r\nRtuAddress=5\r\n" +
                                     GbkRegister() +
                                     "[3]\r\nName=Copy\r\nRtuAddress=5\r\nPhoneNumber=13800000001\r\n"
                                     "IpAddress=10.0.0.1\r\n");
    std::int32_t number = -1;
    EXPECT_TRUE(store.FindStationByIp("10.0.0.1", number));
    EXPECT_EQ(number, 1);
    // A prefix of an address does not match, and on failure the number is set to 0.
    EXPECT_FALSE(store.FindStationByIp("10.0.0", number));
    EXPECT_EQ(number, 0);

    TStationRecord station;
    ASSERT_TRUE(store.FindStationByPhone("13800000001", station));
    EXPECT_EQ(station.Number, 1);
    EXPECT_EQ(station.Name, "东门");
    EXPECT_TRUE(station.Answered);
    // Phone 7 exists only in the [x] section, so it is not found and the record is reset.
    EXPECT_FALSE(store.FindStationByPhone("7", station));
    EXPECT_EQ(station, TStationRecord());

    ASSERT_TRUE(store.FindStationByAddress(6, station));
    EXPECT_EQ(station.Number, 2);
    EXPECT_EQ(station.PhoneNumber, "13800000002");
    EXPECT_FALSE(store.FindStationByAddress(8, station));
}

// The list passed in is cleared first. Listing stops at [notes], so [3] after it never appears. A
// section number too large for int32 ends the list the same way.
TEST_F(StoreTest, StationListEndsAtASectionThatIsNotANumber) {
    dir.Write(kStationsFileName, "[1]\r\nName=a\r\n[2]\r\nName=b\r\n[notes]\r\nName=n\r\n[3]\r\nName=c\r\n");
    std::vector<TStationEntry> list{{"stale", 9}};
    store.ListStations(list);
    const std::vector<TStationEntry> expected{{"a", 1}, {"b", 2}};
    EXPECT_EQ(list, expected);

    dir.Write(kStationsFileName, "[1]\r\nName=a\r\n[99999999999]\r\nName=b\r\n");
    store.ListStations(list);
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(StoreTest, PerStationWritesNeedARegisteredStation) {
    dir.Write(kStationsFileName, "[1]\r\nName=a\r\nIpAddress=10.0.0.9\r\nIpPort=1\r\n");
    // Index 15 holds the name for loop 16.
    store.LoopNames()[15] = "十六";
    // Writes for the unregistered station 2 fail, and so do loop numbers outside 1..16. The file
    // must stay exactly as written.
    EXPECT_FALSE(store.SaveLoopName(2, 16));
    EXPECT_FALSE(store.SetAnswered(2, true));
    EXPECT_FALSE(store.SetStationIp(2, "10.0.0.1", 5));
    EXPECT_FALSE(store.SaveLoopName(1, 0));
    EXPECT_FALSE(store.SaveLoopName(1, 17));
    EXPECT_EQ(Stations(), "[1]\r\nName=a\r\nIpAddress=10.0.0.9\r\nIpPort=1\r\n");

    EXPECT_TRUE(store.SaveLoopName(1, 16));
    // An empty address with port 0 clears both values.
    EXPECT_TRUE(store.SetStationIp(1, "", 0));
    EXPECT_TRUE(store.SetAnswered(1, true));
    store.LoopNames()[15].clear();
    store.LoadLoopNames(1);
    EXPECT_EQ(store.LoopNames()[15], "十六");
    TStationRecord station;
    ASSERT_TRUE(store.GetStation(1, station));
    EXPECT_EQ(station.IpAddress, "");
    EXPECT_EQ(station.IpPort, 0);
    EXPECT_TRUE(station.Answered);
}

// Terminal addresses come in bursts: the store keeps them in memory, where its readers see them at once,
// and writes them together a short while later.
TEST_F(StoreTest, LearnedAddressesAreSeenAtOnceAndReachTheFileTogetherSoonAfter) {
    // IP addresses are kept in memory first. GetStation and each Find method see them at once, and
    // only the newest address per station is kept.
    dir.Write(kStationsFileName, "[1]\r\nName=a\r\nRtuAddress=1\r\nPhoneNumber=13800000001\r\n"
                                 "[2]\r\nName=b\r\nRtuAddress=2\r\nPhoneNumber=13800000002\r\n");
    ASSERT_TRUE(store.SetStationIp(1, "10.0.0.1", 6001));
    ASSERT_TRUE(store.SetStationIp(2, "10.0.0.2", 6002));
    ASSERT_TRUE(store.SetStationIp(1, "10.0.0.3", 6003)); // the newest address of a station counts

    TStationRecord station;
    ASSERT_TRUE(store.GetStation(1, station));
    EXPECT_EQ(station.IpAddress, "10.0.0.3");
    EXPECT_EQ(station.IpPort, 6003);
    ASSERT_TRUE(store.FindStationByPhone("13800000002", station));
    EXPECT_EQ(station.IpAddress, "10.0.0.2");
    ASSERT_TRUE(store.FindStationByAddress(1, station));
    EXPECT_EQ(station.IpPort, 6003);
    std::int32_t number = 0;
    EXPECT_TRUE(store.FindStationByIp("10.0.0.2", number));
    EXPECT_EQ(number, 2);
    EXPECT_FALSE(store.FindStationByIp("10.0.0.1", number)); // replaced before it was written

    // Waits at most five seconds for the delayed write, checking every 20 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Stations().find("10.0.0.3") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A second store has no memory of the pending addresses, so what it reads proves that both
    // stations' addresses reached the file.
    TIDataTest other(dir.path());
    ASSERT_TRUE(other.GetStation(1, station));
    EXPECT_EQ(station.IpAddress, "10.0.0.3");
    EXPECT_EQ(station.IpPort, 6003);
    ASSERT_TRUE(other.GetStation(2, station));
    EXPECT_EQ(station.IpAddress, "10.0.0.2");
}

// Pending addresses are written before any other change to the register. Updating station 2 clears
// its address, and the learned value must not be written over it later. Deleting a station
// discards its pending address, so a station that reuses the number starts empty.
TEST_F(StoreTest, LearnedAddressesGoToTheFileBeforeAnyOtherChangeAndWhenTheStoreGoes) {
    dir.Write(kStationsFileName, "[1]\r\nName=a\r\nRtuAddress=1\r\n[2]\r\nName=b\r\nRtuAddress=2\r\n");
    {
        TIDataTest learning(dir.path());
        ASSERT_TRUE(learning.SetStationIp(1, "10.0.0.1", 6001));
        ASSERT_TRUE(learning.SetStationIp(2, "10.0.0.2", 6002));
        // Updating a station resets its address: the learned one must not come back over it afterwards.
        ASSERT_TRUE(learning.UpdateStation(2, "b", 0, "", 2, 0));
        TStationRecord station;
        ASSERT_TRUE(learning.GetStation(2, station));
        EXPECT_EQ(station.IpAddress, "");
        // A deleted station's number taken again starts without the old address.
        ASSERT_TRUE(learning.SetStationIp(2, "10.0.0.2", 6002));
        ASSERT_TRUE(learning.DeleteStation(2));
        ASSERT_EQ(learning.AddStation("c", 0, 0, "", 3), 2);
        ASSERT_TRUE(learning.GetStation(2, station));
        EXPECT_EQ(station.IpAddress, "");
        ASSERT_TRUE(learning.SetStationIp(1, "10.0.0.9", 6009)); // left for the store's end
    }
    TIDataTest reader(dir.path());
    TStationRecord station;
    ASSERT_TRUE(reader.GetStation(1, station));
    EXPECT_EQ(station.IpAddress, "10.0.0.9");
    EXPECT_EQ(station.IpPort, 6009);
    ASSERT_TRUE(reader.GetStation(2, station));
    EXPECT_EQ(station.Name, "c");
    EXPECT_EQ(station.IpAddress, "");
}

// Station 1 is removed by hand before the flush. Its pending address is dropped rather than
// written, and no section is recreated for it.
TEST_F(StoreTest, LearnedAddressesOfAStationRemovedByHandAreDropped) {
    dir.Write(kStationsFileName, "[1]\r\nName=a\r\nRtuAddress=1\r\n");
    ASSERT_TRUE(store.SetStationIp(1, "10.0.0.1", 6001));
    dir.Write(kStationsFileName, "[3]\r\nName=c\r\nRtuAddress=3\r\n");
    store.FlushStationIps();
    EXPECT_EQ(Stations(), "[3]\r\nName=c\r\nRtuAddress=3\r\n");
}

TEST_F(StoreTest, RegisterReadsBackWhatTheStoreWrote) {
    // Each name would be misread by a naive INI parser: leading blanks, quotes, '=', ';', brackets
    // and a tab. The test checks that the name, the phone ("p" + name) and the loops mask (equal
    // to the index) all read back unchanged.
    const std::vector<std::string> names{"东门",           "  leading blanks", "\"quoted\"", "a=b",
                                         ";not a comment", "[not a header]",   "tab\there"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto address = static_cast<std::int32_t>(i + 1);
        ASSERT_EQ(store.AddStation(names[i], 0, static_cast<std::uint16_t>(i), "p" + names[i], address),
                  address);
    }
    std::vector<TStationEntry> list;
    store.ListStations(list);
    ASSERT_EQ(list.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(list[i].Name, names[i]);
        TStationRecord station;
        ASSERT_TRUE(store.GetStation(list[i].Number, station));
        EXPECT_EQ(station.Name, names[i]);
        EXPECT_EQ(station.PhoneNumber, "p" + names[i]);
        EXPECT_EQ(station.LoopsMask, i);
    }
    // A name is found again for the uniqueness rule exactly as written.
    EXPECT_EQ(store.AddStation("  leading blanks", 0, 0, "", 100), 0);
}

TEST_F(StoreTest, TextsWithLineBreaksAreRefusedAndNothingIsWritten) {
    // A line break in a name or phone is refused by returning 0 or false, not by throwing as the
    // GBK check does.
    for (const std::string bad : {"a\nb", "a\r\n[9]", "\r"}) {
        EXPECT_EQ(store.AddStation(bad, 0, 0, "", 1), 0);
        EXPECT_EQ(store.AddStation("ok", 0, 0, bad, 1), 0);
        EXPECT_FALSE(store.UpdateStation(1, bad, 0, "", 1, 0));
        EXPECT_FALSE(store.UpdateStation(1, "ok", 0, bad, 1, 0));
    }
    // None of the attempts wrote anything, so the register is still empty.
    EXPECT_EQ(Stations(), "");
    ASSERT_EQ(store.AddStation("ok", 0, 0, "", 1), 1);
    const std::string before = Stations();
    // A loop name or IP address with a line break is refused the same way, and the one valid
    // station stays unchanged.
    store.LoopNames()[0] = "x\ny=z";
    EXPECT_FALSE(store.SaveLoopName(1, 1));
    EXPECT_FALSE(store.SetStationIp(1, "1\n[2]", 5));
    EXPECT_EQ(Stations(), before);
}

// The store does not cache the file: an edit made outside it shows up at the next read.
TEST_F(StoreTest, HandEditsAreSeenAtOnce) {
    ASSERT_EQ(store.AddStation("a", 0, 0, "", 1), 1);
    TStationRecord station;
    ASSERT_TRUE(store.GetStation(1, station));
    dir.Write(kStationsFileName, "[1]\r\nName=edited\r\n");
    ASSERT_TRUE(store.GetStation(1, station));
    EXPECT_EQ(station.Name, "edited");
}

// ---- Themes ------------------------------------------------------------------------------------------

TEST_F(StoreTest, ThemeRoundTripKeepsTheRecordsToTheMinute) {
    // The manual clock fixes the save time that LoadTheme reports back. Seconds are dropped on
    // save: 18:30:45 loads as 18:30, 06:00:59 as 06:00 and 23:59:01 as 23:59. Loop 8 has
    // IsStreetLamp set but no used pair, so it is not written and loads as a default loop.
    ManualClock clock(EncodeDate(2024, 5, 6) + EncodeTime(7, 8, 9));
    SetClock(&clock);
    TTheme theme{};
    theme[0].Pairs[0] = {true, EncodeTime(18, 30, 45), kModeClock, EncodeTime(6, 0, 59), kModeSun, 3, "",
                         true};
    theme[0].Pairs[1] = {true, EncodeTime(0, 30), kModeRelative, EncodeTime(1, 0), kModeAfterSunset, 15, "",
                         false};
    theme[0].Pairs[3] = {false, EncodeTime(2, 0), 5, EncodeTime(3, 0), 6, 0, "", true}; // after the used run
    theme[15].IsStreetLamp = true;
    theme[15].Pairs[0] = {
        true, EncodeTime(19, 0), kModeBeforeSunset, EncodeTime(23, 59, 1), kModeBeforeSunrise, 30, "", false};
    theme[7].IsStreetLamp = true; // pair 1 unused: the loop is not kept
    ASSERT_TRUE(store.SaveTheme("方案一", theme));

    TTheme expected = theme;
    expected[0].Pairs[0].OnTime = EncodeTime(18, 30);
    expected[0].Pairs[0].OffTime = EncodeTime(6, 0);
    expected[15].Pairs[0].OffTime = EncodeTime(23, 59);
    expected[7] = TOnOffInfo();
    TTheme loaded{};
    TDateTime savedAt = 0;
    ASSERT_TRUE(store.LoadTheme("方案一", savedAt, loaded));
    // Restores the normal clock before the comparisons, so a failing assertion cannot leave the
    // manual clock installed.
    SetClock(nullptr);
    EXPECT_EQ(savedAt, clock.Now());
    for (int n = 0; n < kLoopsPerTheme; ++n)
        EXPECT_EQ(loaded[n], expected[n]) << "loop " << n + 1;

    // The file is GBK. Each loop section starts with IsStreetLamp, followed by the pair keys with
    // the pair number as suffix. kModeClock is written as 1 and kModeSun as 0, and the last field
    // of a pair becomes Saving.
    const std::string file = GbkToUtf8(Themes());
    EXPECT_TRUE(file.starts_with("[Names]\r\n方案一=2024-05-06 07:08:09\r\n[方案一_1]\r\nIsStreetLamp=0\r\n"
                                 "IsUsed1=1\r\nOnTime1=18:30:00\r\nOnTimeMode1=1\r\nOffTime1=06:00:00\r\n"
                                 "OffTimeMode1=0\r\nLampsMode1=3\r\nSaving1=1\r\nIsUsed2=1\r\n"))
        << file;
    EXPECT_EQ(file.find("方案一_8"), std::string::npos);
}

// A theme with no used pair is not saved, and SaveTheme returns false. Its [Names] entry still
// remains. Every Empty_ section is removed, including Empty_16, while Other's section survives.
// Loading then succeeds with a save time, and every loop is reset to its default, including
// loaded[0].IsStreetLamp.
TEST_F(StoreTest, ThemeWithoutUsedLoopsKeepsOnlyItsNameAndLoadsAsDefaults) {
    dir.Write(kThemesFileName, "[Names]\r\nEmpty=2024-01-01 00:00:00\r\n[Empty_1]\r\nIsUsed1=1\r\n"
                               "[Other_1]\r\nIsUsed1=1\r\n[Empty_16]\r\nIsUsed1=1\r\n");
    TTheme theme{};
    theme[2].IsStreetLamp = true;
    theme[2].Pairs[1].IsUsed = true;
    EXPECT_FALSE(store.SaveTheme("Empty", theme));
    const std::string file = Themes();
    EXPECT_TRUE(file.starts_with("[Names]\r\nEmpty=")) << file;
    EXPECT_TRUE(file.ends_with("\r\n[Other_1]\r\nIsUsed1=1\r\n")) << file;
    EXPECT_EQ(file.find("Empty_"), std::string::npos);

    TTheme loaded{};
    loaded[0].IsStreetLamp = true;
    TDateTime savedAt = 0;
    EXPECT_TRUE(store.LoadTheme("Empty", savedAt, loaded));
    EXPECT_GT(savedAt, 0);
    for (const TOnOffInfo& loop : loaded)
        EXPECT_EQ(loop, TOnOffInfo());
}

// An unreadable date in [Names] falls back to the clock's now. In a section, missing keys default
// to kModeSun and lamps mode 1, a bad time reads as 0, and seconds are dropped (19:45:30 becomes
// 19:45). A_3 has no used pair, so it loads as a default loop despite IsStreetLamp=1.
TEST_F(StoreTest, LoadThemeReadsHandWrittenSectionsWithTheStoresDefaults) {
    dir.Write(kThemesFileName, "[Names]\r\nA=not a date\r\nB=2023-02-03 04:05:06\r\n"
                               "[A_2]\r\nIsUsed1=1\r\nOnTime1=19:45:30\r\nOffTime1=bad\r\n"
                               "[A_3]\r\nIsUsed1=0\r\nIsStreetLamp=1\r\n");
    ManualClock clock(EncodeDate(2024, 5, 6));
    SetClock(&clock);
    TTheme theme{};
    TDateTime savedAt = 0;
    ASSERT_TRUE(store.LoadTheme("a", savedAt, theme)); // names compare without case, as INI names do
    SetClock(nullptr);
    EXPECT_EQ(savedAt, clock.Now());
    TOnOffInfo expected;
    expected.Pairs[0] = {true, EncodeTime(19, 45), kModeSun, 0, kModeSun, 1, "", false};
    for (int k = 1; k < kPairsPerLoop; ++k)
        expected.Pairs[k] = {false, 0, kModeSun, 0, kModeSun, 1, "", false};
    EXPECT_EQ(theme[1], expected);
    EXPECT_EQ(theme[2], TOnOffInfo());

    ASSERT_TRUE(store.LoadTheme("B", savedAt, theme));
    EXPECT_EQ(savedAt, EncodeDate(2023, 2, 3) + EncodeTime(4, 5, 6));

    theme[0].IsStreetLamp = true;
    // For an unknown theme, the output is reset: savedAt becomes 0 and loops return to their
    // defaults.
    EXPECT_FALSE(store.LoadTheme("C", savedAt, theme));
    EXPECT_EQ(savedAt, 0);
    EXPECT_EQ(theme[0], TOnOffInfo());
}

TEST_F(StoreTest, ThemeLibraryListsAndDeletesByName) {
    TTheme theme{};
    theme[0].Pairs[0].IsUsed = true;
    theme[4].Pairs[0].IsUsed = true;
    // Loops 1 and 5 are used, so each theme gets sections _1 and _5.
    for (const char* name : {"Summer", "冬季", "Spare"})
        ASSERT_TRUE(store.SaveTheme(name, theme));
    // Saving a name again keeps its place in [Names].
    ASSERT_TRUE(store.SaveTheme("Summer", theme)); // saved again: stays in its place
    std::vector<std::string> names;
    store.ListThemes(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Summer", "冬季", "Spare"}));

    EXPECT_TRUE(store.DeleteTheme("冬季"));
    // Deleting a name that is not there still returns true.
    EXPECT_TRUE(store.DeleteTheme("missing"));
    store.ListThemes(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Summer", "Spare"}));
    const std::string file = GbkToUtf8(Themes());
    EXPECT_EQ(file.find("冬季"), std::string::npos);
    EXPECT_NE(file.find("[Spare_5]"), std::string::npos);
}

// Blanks at either end are trimmed on save, load and delete, so "  夏季 ", "\t夏季  " and " 夏季" all
// name the same theme.
TEST_F(StoreTest, ThemeNameWithBlanksAtEitherEndIsOneNameForSaveLoadAndDelete) {
    TTheme theme{};
    theme[2].Pairs[0] = {true, EncodeTime(18, 30), kModeClock, EncodeTime(6, 0), kModeClock, 1, "", false};
    ASSERT_TRUE(store.SaveTheme("  夏季 ", theme));
    std::vector<std::string> names;
    store.ListThemes(names);
    EXPECT_EQ(names, std::vector<std::string>{"夏季"});
    EXPECT_NE(GbkToUtf8(Themes()).find("[夏季_3]"), std::string::npos);
    for (const std::string given : {"夏季", "\t夏季  "}) {
        TTheme loaded{};
        TDateTime savedAt = 0;
        ASSERT_TRUE(store.LoadTheme(given, savedAt, loaded));
        EXPECT_EQ(loaded[2], theme[2]) << given;
    }
    EXPECT_TRUE(store.DeleteTheme(" 夏季"));
    // After the only theme is deleted, just the [Names] header is left.
    EXPECT_EQ(GbkToUtf8(Themes()), "[Names]\r\n");
}

TEST_F(StoreTest, ThemeNamesThatWouldBreakTheFileAreRefused) {
    TTheme theme{};
    theme[0].Pairs[0].IsUsed = true;
    // Each refused name would break a line or a section header, or would read as a comment even
    // after blanks. Empty and all-blank names are refused too. Nothing reaches the file.
    for (const std::string bad : {"a\nb", "a\r", "[x", "x]", "a=b", ";x", "  ;x", "", "   "})
        EXPECT_FALSE(store.SaveTheme(bad, theme)) << bad;
    EXPECT_EQ(Themes(), "");
    // A ';' inside the name, an underscore with a digit and an inner blank are all accepted.
    for (const std::string fine : {"a;b", "x_1", "冬季 2"})
        EXPECT_TRUE(store.SaveTheme(fine, theme)) << fine;
}

// ---- User times and regions --------------------------------------------------------------------------

TEST_F(StoreTest, UserTimesAreReadByMonthAndDay) {
    // Keys are MM-DD, so the year plays no part, and blanks around the times are allowed. Without
    // a hyphen, the on time is still set but the off time is 0, and the call returns false. A
    // third time is ignored. An unreadable on time gives 0 for both. The outputs start at 9 to
    // show they are always overwritten, and the 0.75 day fraction shows the time of day is
    // ignored.
    dir.Write(
        kUserTimesFileName,
        "[Items]  //\xB5\xDA\x31\xD0\xD0\r\n03-21=18:30-06:00\r\n03-22= 19:00 - 05:30 \r\n03-23=18:30\r\n"
        "03-24=18:30-xx\r\n03-25=18:30-06:00-07:00\r\n03-26=aa-06:00\r\n");
    struct Case {
        int year, month, day;
        bool found;
        TDateTime on, off;
    };
    const Case cases[] = {
        {2023, 3, 21, true, EncodeTime(18, 30), EncodeTime(6, 0)},
        {2024, 3, 21, true, EncodeTime(18, 30), EncodeTime(6, 0)},
        {2024, 3, 22, true, EncodeTime(19, 0), EncodeTime(5, 30)},
        {2024, 3, 23, false, EncodeTime(18, 30), 0}, // no hyphen
        {2024, 3, 24, false, EncodeTime(18, 30), 0},
        {2024, 3, 25, true, EncodeTime(18, 30), EncodeTime(6, 0)},
        {2024, 3, 26, false, 0, 0},
        {2024, 3, 27, false, 0, 0},
    };
    for (const Case& c : cases) {
        TDateTime on = 9, off = 9;
        EXPECT_EQ(store.GetUserOnOffTimes(EncodeDate(c.year, c.month, c.day) + 0.75, on, off), c.found)
            << c.day;
        EXPECT_EQ(on, c.on) << c.day;
        EXPECT_EQ(off, c.off) << c.day;
    }
    EXPECT_EQ(store.UserTimesPath(), dir.File("CustomStd.Ini"));
}

TEST_F(StoreTest, RegionsListInFileOrderAndGiveLongitudeAndLatitude) {
    // Every line is listed raw in file order, including malformed ones. The fourth and fifth
    // fields are longitude and latitude. A field that does not parse reads as 0, and missing
    // fields give 0 but still count as found. An unknown number returns false with both outputs 0.
    dir.Write(kRegionsFileName,
              Utf8ToGbk("[Items]\r\n1=1,北京,朝阳区,116.43,39.92\r\n2=2,北京,海淀区,116.30,39.96\r\n"
                        "10=10,x,y,bad,30.5\r\n11=11,x,y,120.5,bad\r\n12=12,x\r\n"));
    std::vector<std::string> lines;
    store.ListRegions(lines);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "1=1,北京,朝阳区,116.43,39.92");
    EXPECT_EQ(lines[4], "12=12,x");

    struct Case {
        std::int32_t number;
        bool found;
        double longitude, latitude;
    };
    const Case cases[] = {{1, true, 116.43, 39.92}, {2, true, 116.30, 39.96}, {10, true, 0, 0},
                          {11, true, 120.5, 0},     {12, true, 0, 0},         {3, false, 0, 0}};
    for (const Case& c : cases) {
        double longitude = 9, latitude = 9;
        EXPECT_EQ(store.GetRegionLongLat(c.number, longitude, latitude), c.found) << c.number;
        EXPECT_DOUBLE_EQ(longitude, c.longitude) << c.number;
        EXPECT_DOUBLE_EQ(latitude, c.latitude) << c.number;
    }
}

// ---- Store interface and commands --------------------------------------------------------------------

TEST_F(StoreTest, ConnectedWhileTheDataFolderIsThere) {
    // Whether the store counts as connected depends only on its data folder existing. OpenDataSet
    // gives no data set, and ExecStatement returns 0.
    EXPECT_TRUE(store.IsConnected());
    EXPECT_EQ(store.OpenDataSet(), nullptr);
    EXPECT_EQ(store.ExecStatement("insert"), 0);
    TIDataTest missing(dir.File("no-such-folder"));
    EXPECT_FALSE(missing.IsConnected());
}

// Records each busy-window call in order, so the sink can add its own marker between them.
class RecordingBusy : public BusyIndicator {
public:
    void Show(const std::string& text) override { events.push_back("show " + text); }
    void Hide() override { events.push_back("hide"); }
    std::vector<std::string> events;
};

// With no sink, SendCommand returns at once and never shows the busy window.
TEST_F(StoreTest, CommandWithoutASenderDoesNothing) {
    RecordingBusy busy;
    store.SetBusyIndicator(&busy);
    const auto start = std::chrono::steady_clock::now();
    store.SendCommand(kCommandRead, 1, 0, 0, 82, false, "frame", true, "caption");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_TRUE(busy.events.empty());
}

// SendCommand takes the kind, three numbers, the item, isWrite, the frame, wait and the caption.
// The sink receives the item, caption and frame, with the embedded NUL intact, along with isWrite
// 1 and wait 0. The call takes at least 150 ms, and the sink runs while the busy window is shown.
TEST_F(StoreTest, CommandGoesToTheSinkWhileTheBusyWindowShows) {
    RecordingBusy busy;
    store.SetBusyIndicator(&busy);
    std::vector<std::string> handed;
    store.SetCommandSink(
        [&](int item, const std::string& caption, const Bytes& frame, bool isWrite, bool wait) {
            busy.events.push_back("sink");
            handed.push_back(std::to_string(item) + "|" + caption + "|" + frame + "|" +
                             std::to_string(isWrite) + std::to_string(wait));
        });
    const auto start = std::chrono::steady_clock::now();
    store.SendCommand(kCommandWrite, 1, 0, 0, 160, true, std::string("FA\0x", 4), false, "写地址");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], "160|写地址|" + std::string("FA\0x", 4) + "|10");
    EXPECT_EQ(busy.events, (std::vector<std::string>{"show 正在发送命令, 请稍候...", "sink", "hide"}));

    // A sink that raises: the busy window goes away and the error reaches the caller.
    busy.events.clear();
    // Hide is still called when the sink throws, and the exception reaches the caller.
    store.SetCommandSink(
        [](int, const std::string&, const Bytes&, bool, bool) { throw std::runtime_error("full"); });
    EXPECT_THROW(store.SendCommand(kCommandRead, 1, 0, 0, 82, false, "f", true, "c"), std::runtime_error);
    EXPECT_EQ(busy.events, (std::vector<std::string>{"show 正在发送命令, 请稍候...", "hide"}));

    // Removing the sink stops the hand-over again.
    busy.events.clear();
    // A null sink returns SendCommand to doing nothing, without the busy window.
    store.SetCommandSink(nullptr);
    store.SendCommand(kCommandRead, 1, 0, 0, 82, false, "f", true, "c");
    EXPECT_TRUE(busy.events.empty());
}

} // namespace
} // namespace brellis
