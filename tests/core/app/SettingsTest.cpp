// The "System" settings: defaults, reading rules and the rewrite that leaves every key in the file.
#include <gtest/gtest.h>

#include "app/Editions.h"
#include "app/Settings.h"
#include "protocol/Framing.h"
#include "protocol/Scramble.h"
#include "support/TempDir.h"
#include "util/IniFile.h"

using namespace brellis;
using brellis::test::TempDir;

// Starting with no file writes the whole System section, with defaults in this key order. Loading
// the file again gives the same defaults, for example AutoRunTime 12:00:00, read as 0.5 of a day.
TEST(Settings, MissingFileGivesDefaultsAndTheRewriteHoldsEveryKey) {
    TempDir dir;
    const std::string file = dir.File("brellis-serial.Ini");
    StartUpSettings(file);

    IniFile ini(file);
    const std::vector<std::string> keys = {
        "ControlMode", "AutoRun",    "AutoRunTimeMode",   "AutoRunTime", "PortName",
        "BaudRate",    "ByteSize",   "StopBits",          "Parity",      "ServerPort",
        "Longitude",   "Latitude",   "TimeZone",          "RtuAddress",  "DefaultCommDevice",
        "ScrambleKey", "AccessCode", "MonitorTimeStamps", "TrafficLog",  "AllowedNetworks"};
    EXPECT_EQ(ini.ReadSection("System"), keys);
    EXPECT_EQ(ini.ReadString("System", "PortName", ""), "COM1:");
    EXPECT_EQ(ini.ReadString("System", "AutoRunTime", ""), "12:00:00");
    EXPECT_EQ(ini.ReadString("System", "Longitude", ""), "103.39");
    EXPECT_EQ(ini.ReadString("System", "TimeZone", ""), "8");
    EXPECT_EQ(ini.ReadString("System", "BaudRate", ""), "9600");
    EXPECT_EQ(ini.ReadString("System", "ScrambleKey", ""), std::to_string(kDefaultScrambleKey));

    const SystemSettings again = LoadSystemSettings(file);
    EXPECT_EQ(again.Longitude, 103.39);
    EXPECT_EQ(again.Latitude, 23.37);
    EXPECT_EQ(again.AutoRunTime, 0.5);
    EXPECT_EQ(again.ServerPort, 1024);
    EXPECT_EQ(again.ByteSize, 8);
    EXPECT_FALSE(again.MonitorTimeStamps);
    EXPECT_FALSE(again.TrafficLog);
}

// A stored 1 is read as true. After saving, only the switch that was changed reads differently.
TEST(Settings, MonitorSwitchesSurviveARewrite) {
    TempDir dir;
    dir.Write("s.Ini", "[System]\nMonitorTimeStamps=1\nTrafficLog=1\n");
    SystemSettings s = StartUpSettings(dir.File("s.Ini"));
    EXPECT_TRUE(s.MonitorTimeStamps);
    EXPECT_TRUE(s.TrafficLog);
    s.MonitorTimeStamps = false;
    SaveSystemSettings(s, dir.File("s.Ini"));
    EXPECT_FALSE(LoadSystemSettings(dir.File("s.Ini")).MonitorTimeStamps);
    EXPECT_TRUE(LoadSystemSettings(dir.File("s.Ini")).TrafficLog);
}

// Start-up passes the stored key on to the framing, so ScrambleKey() then returns 17. keep is
// built with the key in force before the test. Start-up also fills missing keys, here the default
// PortName.
TEST(Settings, StartUpHandsTheScrambleKeyToTheFraming) {
    TempDir dir;
    dir.Write("s.Ini", "[System]\nScrambleKey=17\n");
    ScopedScrambleKey keep(ScrambleKey());
    StartUpSettings(dir.File("s.Ini"));
    EXPECT_EQ(ScrambleKey(), 17);
    EXPECT_EQ(IniFile(dir.File("s.Ini")).ReadString("System", "PortName", ""), "COM1:");
}

// Values that cannot be read fall back to their defaults: "x", 25:00, an empty port, "19200abc"
// and "abc" all do. The trailing text in "19200abc" throws out the whole number rather than
// keeping 19200. Spaces around 30.5 are accepted, and ScrambleKey 513 = 0x201 keeps its low byte,
// 1.
TEST(Settings, ReadingRules) {
    TempDir dir;
    dir.Write("s.Ini", "[System]\r\n"
                       "ControlMode=1\r\n"
                       "AutoRun=1\r\n"
                       "AutoRunTimeMode=x\r\n"
                       "AutoRunTime=25:00\r\n"
                       "PortName=\r\n"
                       "BaudRate=19200abc\r\n"
                       "ByteSize=263\r\n"
                       "Parity=2\r\n"
                       "ServerPort=5000\r\n"
                       "Longitude=abc\r\n"
                       "Latitude= 30.5 \r\n"
                       "TimeZone=7\r\n"
                       "RtuAddress=300\r\n"
                       "DefaultCommDevice=2\r\n"
                       "ScrambleKey=513\r\n");
    const SystemSettings s = LoadSystemSettings(dir.File("s.Ini"));
    EXPECT_EQ(s.ControlMode, 1); // read as stored; the start-up sets direct cable itself
    EXPECT_FALSE(s.AutoRun);     // never read back
    EXPECT_EQ(s.AutoRunTimeMode, 0);
    EXPECT_EQ(s.AutoRunTime, 0.5);
    EXPECT_EQ(s.PortName, "COM1:");
    EXPECT_EQ(s.BaudRate, 9600);
    EXPECT_EQ(s.ByteSize, 7); // low 8 bits of 263
    EXPECT_EQ(s.StopBits, 0);
    EXPECT_EQ(s.Parity, 2);
    EXPECT_EQ(s.ServerPort, 5000);
    EXPECT_EQ(s.Longitude, 103.39);
    EXPECT_EQ(s.Latitude, 30.5);
    EXPECT_EQ(s.TimeZone, 7.0);
    EXPECT_EQ(s.RtuAddress, 0);
    EXPECT_EQ(s.DefaultCommDevice, 2);
    EXPECT_EQ(s.ScrambleKey, 1);
}

// Only 0 to 255 is kept. 4294967297 is 2^32 + 1, which would read as 1 in 32 bits, but it still
// becomes 0.
TEST(Settings, RtuAddressOutsideAByteBecomesZero) {
    TempDir dir;
    const struct {
        const char* stored;
        int loaded;
    } cases[] = {{"300", 0}, {"-1", 0}, {"256", 0}, {"255", 255}, {"0", 0}, {"17", 17}, {"4294967297", 0}};
    for (const auto& c : cases) {
        dir.Write("s.Ini", std::string("[System]\nRtuAddress=") + c.stored + "\n");
        EXPECT_EQ(LoadSystemSettings(dir.File("s.Ini")).RtuAddress, c.loaded) << c.stored;
    }
}

// The lanes' two keys: a missing or unreadable ParallelTerminals is not set (each program has its own
// default), one above the bound is the bound; a rate that is not a positive number is the default.
TEST(Settings, LaneSettingsReadingRules) {
    // A ParallelTerminals value of zero is treated as not set, just like one that is missing.
    // MaxDatagramsPerSecond falls back to 2000 when it is zero, negative or missing.
    TempDir dir;
    const struct {
        const char* stored;
        std::optional<int> parallel;
        int rate;
    } cases[] = {{"", std::nullopt, 2000},
                 {"ParallelTerminals=500\nMaxDatagramsPerSecond=300\n", 500, 300},
                 {"ParallelTerminals=0\nMaxDatagramsPerSecond=0\n", std::nullopt, 2000},
                 {"ParallelTerminals=abc\nMaxDatagramsPerSecond=-5\n", std::nullopt, 2000},
                 {"ParallelTerminals=999999\n", kMaxParallelTerminals, 2000},
                 {"ParallelTerminals=1\n", 1, 2000}};
    for (const auto& c : cases) {
        dir.Write("s.Ini", std::string("[System]\n") + c.stored);
        const LaneSettings loaded = LoadLaneSettings(dir.File("s.Ini"));
        EXPECT_EQ(loaded.ParallelTerminals, c.parallel) << c.stored;
        EXPECT_EQ(loaded.MaxDatagramsPerSecond, c.rate) << c.stored;
    }
    EXPECT_FALSE(LoadLaneSettings(dir.File("missing.Ini")).ParallelTerminals.has_value());
}

// Other sections, such as frmTest, survive the rewrite of System. An empty file name neither
// writes nor throws.
TEST(Settings, SaveKeepsOtherSectionsAndEmptyNameWritesNothing) {
    TempDir dir;
    dir.Write("s.Ini", "[frmTest]\r\nLeft=10\r\n[System]\r\nPortName=/dev/ttyUSB0\r\n");
    SystemSettings s = LoadSystemSettings(dir.File("s.Ini"));
    EXPECT_EQ(s.PortName, "/dev/ttyUSB0");
    s.RtuAddress = 12;
    SaveSystemSettings(s, dir.File("s.Ini"));
    IniFile ini(dir.File("s.Ini"));
    EXPECT_EQ(ini.ReadString("frmTest", "Left", ""), "10");
    EXPECT_EQ(ini.ReadInteger("System", "RtuAddress", -1), 12);
    SaveSystemSettings(s, ""); // no settings file: nothing happens
}

// Four editions exist, and FindEdition returns null for a program name it does not list. The
// internal Modbus edition has no single-instance check and does not ask before closing. The public
// Modbus edition has the check.
TEST(Editions, FourProgramsWithTheirTitlesAndSwitches) {
    ASSERT_EQ(Editions().size(), 4u);
    const Edition* gprs = FindEdition("brellis-gprs");
    ASSERT_NE(gprs, nullptr);
    EXPECT_TRUE(gprs->GprsChannel);
    EXPECT_FALSE(gprs->ModbusFrames);
    EXPECT_STREQ(gprs->title, "Orvane可编程照明智能控制器实用工具(Kestro系列16Bit-GPRS) 14.07.31");
    EXPECT_STREQ(gprs->phoneLabel, "设备ID :");

    const Edition* internal = FindEdition("modbus-internal");
    ASSERT_NE(internal, nullptr);
    EXPECT_TRUE(internal->ModbusFrames && internal->InternalUse && !internal->GprsChannel);
    EXPECT_STREQ(internal->title, "Orvane可编程照明智能控制器实用工具(Kestro系列16Bit-Modbus协议) 14.07.31");
    EXPECT_STREQ(internal->windowCaption,
                 "Orvane可编程照明智能控制器实用工具(Kestro系列16Bit-Modbus协议) 14.07.31(内部使用版)");
    EXPECT_FALSE(HasSingleInstanceCheck(*internal));
    EXPECT_FALSE(AsksBeforeClosing(*internal));

    const Edition* modbus = FindEdition("brellis-modbus");
    ASSERT_NE(modbus, nullptr);
    EXPECT_TRUE(modbus->ModbusFrames && !modbus->InternalUse);
    EXPECT_TRUE(HasSingleInstanceCheck(*modbus));
    EXPECT_STREQ(modbus->phoneLabel, "SIM卡号:");

    const Edition* serial = FindEdition("serial");
    ASSERT_NE(serial, nullptr);
    EXPECT_FALSE(serial->ModbusFrames || serial->GprsChannel || serial->InternalUse);
    EXPECT_STREQ(serial->windowCaption,
                 "Orvane可编程照明智能控制器实用工具(Kestro系列16Bit-串口遥控) 14.07.31");
    EXPECT_EQ(FindEdition("wifi"), nullptr);
}

// Applying an edition sets the global framing: the Modbus edition gives Modbus frames and the GPRS
// edition gives Native frames. CurrentEdition then reports the edition applied last. keep is built
// with the framing kind in force before the test.
TEST(Editions, ApplyingAnEditionChoosesItsFraming) {
    ScopedFraming keep(CurrentFramingKind());
    ApplyEdition(*FindEdition("brellis-modbus"));
    EXPECT_EQ(CurrentFramingKind(), FramingKind::Modbus);
    ApplyEdition(*FindEdition("brellis-gprs"));
    EXPECT_EQ(CurrentFramingKind(), FramingKind::Native);
    EXPECT_STREQ(CurrentEdition().program, "brellis-gprs");
    ApplyEdition(*FindEdition("brellis-serial"));
}
