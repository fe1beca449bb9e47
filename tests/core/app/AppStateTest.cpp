// The shared run-time state: the settings file rewritten at start and saved at the end, TestStation as the
// start builds it, and a data folder that cannot hold the store.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppState.h"
#include "comm/Connection.h"
#include "schedule/SunTable.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "support/TempDir.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Error.h"
#include "util/IniFile.h"

using namespace brellis;
using brellis::test::TempDir;

// Start-up overrides the stored values rather than keeping them: RtuAddress 300 comes back as 0
// and the empty PortName as "COM1:", while BaudRate 4800 is kept. The new address and a TimeZone
// of 8 are already in the file before shutdown.
TEST(AppState, StartRewritesTheSettingsAndBuildsTheTestStation) {
    TempDir dir;
    const std::string file = dir.File("brellis-serial.Ini");
    dir.Write("brellis-serial.Ini", "[System]\nRtuAddress=300\nPortName=\nControlMode=1\nBaudRate=4800\n");
    // Both timings are set away from the values expected later, so finding 5000 and 0 shows that
    // start-up set them and did not just leave them as they were.
    Connection().ReplyTimeout = 8000;
    Connection().MinSendGap = 3000;

    // Set only by the callback handed to DoneGlobals, so checking it after the block shows that
    // shutdown called it.
    bool closed = false;
    {
        std::unique_ptr<AppState> state = InitGlobals(file, dir.path());
        EXPECT_EQ(state->Settings.RtuAddress, 0);
        EXPECT_EQ(state->Settings.PortName, "COM1:");
        EXPECT_EQ(state->Settings.BaudRate, 4800);
        EXPECT_EQ(IniFile(file).ReadString("System", "RtuAddress", ""), "0");
        EXPECT_EQ(IniFile(file).ReadString("System", "TimeZone", ""), "8");

        // The test station has fixed values: number 1, the fixed name, RTU addresses 1 and 0, comm
        // type 0 and feature byte 4.
        const TStation42Test& station = *state->TestStation;
        EXPECT_EQ(station.StationNumber(), 1);
        EXPECT_EQ(station.Name(), kTestStationName);
        EXPECT_EQ(station.RtuAddress1(), 1);
        EXPECT_EQ(station.RtuAddress2(), 0);
        EXPECT_EQ(station.CommType(), 0);
        EXPECT_EQ(station.FeatureByte(), 4);
        // Start-up leaves the direct-cable timings, 5000 and 0, even though the file holds
        // ControlMode=1.
        EXPECT_EQ(Connection().ReplyTimeout.load(), 5000);
        EXPECT_EQ(Connection().MinSendGap.load(), 0);
        // Start-up has already worked out the day's sun times, and sunset is later than sunrise as
        // a time of day.
        EXPECT_GT(SunsetTime(), SunriseTime());
        EXPECT_FALSE(state->PortOpen);

        // These are the only values the window itself changes, so they are the ones shutdown
        // should save.
        state->Settings.RtuAddress = 20;
        state->Settings.PortName = "/dev/ttyUSB0";
        // Another program sets the access code and the baud rate while the window runs: the window's
        // shutdown writes what it changed and leaves those alone.
        IniFile(file).WriteString("System", "AccessCode", "set-meanwhile");
        IniFile(file).WriteString("System", "BaudRate", "19200");
        DoneGlobals(std::move(state), [&] { closed = true; });
    }
    EXPECT_TRUE(closed);
    // After shutdown the file holds the window's two changes next to the other program's two
    // writes, none of them lost.
    EXPECT_EQ(IniFile(file).ReadString("System", "RtuAddress", ""), "20");
    EXPECT_EQ(IniFile(file).ReadString("System", "PortName", ""), "/dev/ttyUSB0");
    EXPECT_EQ(IniFile(file).ReadString("System", "AccessCode", ""), "set-meanwhile");
    EXPECT_EQ(IniFile(file).ReadString("System", "BaudRate", ""), "19200");
}

TEST(AppState, AFolderThatCannotHoldTheStoreIsRefusedWithTheOperatorsMessage) {
    TempDir dir;
    const std::string missing = dir.File("not-there");
    try {
        // The settings file is never written and the folder does not exist, so only the folder can
        // cause the refusal.
        InitGlobals(dir.File("x.Ini"), missing);
        FAIL() << "the store opened in a missing folder";
    } catch (const GeneralError& e) {
        EXPECT_STREQ(e.what(), "无法连接到数据库, 请检查后再试.");
    }
}

TEST(AppState, StartUpComputesTheSunTimesOfTheWorkingDateInTheStoredZoneAndRemembersThem) {
    TempDir dir;
    const std::string file = dir.File("brellis-serial.Ini");
    dir.Write("brellis-serial.Ini", "[System]\nLongitude=116.4\nLatitude=39.9\nTimeZone=7\n");
    // The fixed clock reads 09:00 on 2024-06-21, and ForgetSunTimes runs first so that no day
    // remembered by an earlier test can satisfy the checks.
    ManualClock clock(EncodeDate(2024, 6, 21) + EncodeTime(9, 0));
    SetClock(&clock);
    ForgetSunTimes();
    {
        std::unique_ptr<AppState> state = InitGlobals(file, dir.path());
        const SunDay day = RememberedSunDay();
        EXPECT_TRUE(day.Known);
        EXPECT_EQ(day.Date, EncodeDate(2024, 6, 20)); // before noon the night of the day before runs
        EXPECT_EQ(day.TimeZone, 7);
        TDateTime sunset = 0, sunrise = 0;
        // The sun times are worked out again from the file's longitude, latitude and zone for the
        // day before. The stored times must match them exactly.
        ASSERT_TRUE(CalcSunTimes(sunset, sunrise, 116.4, 39.9, EncodeDate(2024, 6, 20), 7));
        EXPECT_EQ(SunsetTime(), sunset);
        EXPECT_EQ(SunriseTime(), sunrise);
        DoneGlobals(std::move(state), {});
    }
    // Clearing the remembered day again means no later test starts with 2024-06-20 already known.
    ForgetSunTimes();
    SetClock(nullptr);
}
