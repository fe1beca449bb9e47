// The program settings: section "System" of the settings file, read once at start-up (and at once written
// back, so the file always holds every key) and written again at shutdown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/Scramble.h"
#include "util/AccessCode.h"
#include "util/DateTime.h"

namespace brellis {

inline constexpr const char* kSystemSection = "System";

struct SystemSettings {
    std::uint8_t ControlMode = 0; // 0 direct cable, 1 remote control
    bool AutoRun = false;
    std::uint8_t AutoRunTimeMode = 0; // 0 every day, 1..7 Monday..Sunday
    TDateTime AutoRunTime = 0.5;      // 12:00
    std::string PortName = "COM1:";
    int BaudRate = 9600;
    std::uint8_t ByteSize = 8;
    std::uint8_t StopBits = 0; // 0 one, 1 one and a half, 2 two
    std::uint8_t Parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int ServerPort = 1024;
    double Longitude = 103.39;
    double Latitude = 23.37;
    double TimeZone = 8.0;
    int RtuAddress = 0;
    std::uint8_t DefaultCommDevice = 0;             // 0 serial, 2 GPRS
    std::uint8_t ScrambleKey = kDefaultScrambleKey; // shared with the controllers' firmware
    // The salted hash of the code that guards clearing a controller's data area (util/AccessCode).
    std::string AccessCode = kDefaultAccessCodeHash;
    // The data monitor starts each new line with its time of day.
    bool MonitorTimeStamps = false;
    // Every data monitor line also goes to the daily traffic log beside the day log.
    bool TrafficLog = false;
    // The networks GPRS terminals may send from ("10.64.0.0/10, 100.96.0.0/12": the operator's APN
    // ranges); empty: any. Datagrams from elsewhere are counted and dropped.
    std::string AllowedNetworks;
};

// Every key: a missing key, or one that does not read as a number (a time for AutoRunTime), gives the
// default; byte settings keep the low 8 bits; an RtuAddress above 255 (or negative) becomes 0. AutoRun is
// never read back: every start begins with automatic sending off.
SystemSettings LoadSystemSettings(const std::string& settingsFile);
// Writes every key in one atomic rewrite; does nothing when the file name is empty.
void SaveSystemSettings(const SystemSettings& settings, const std::string& settingsFile);
// At shutdown: writes only the keys whose value changed from `before` (the settings as the run started) to
// `now`, so that a value another program set meanwhile ("brellis-cli access-code set") is not undone.
void SaveChangedSettings(const SystemSettings& before, const SystemSettings& now,
                         const std::string& settingsFile);

// At start-up: read the settings, write them straight back (so the file always holds every key, a missing
// file is created with the defaults) and give the frame scrambling its key.
SystemSettings StartUpSettings(const std::string& settingsFile);

// How many GPRS terminals are served at once: `[System] ParallelTerminals` (commands in flight at once,
// 1..kMaxParallelTerminals; 1 is one command at a time as ever) and `[System] MaxDatagramsPerSecond` (the
// send rate over all terminals, so that a city's mobile cells are not flooded). Read only: each program
// keeps its own default for a key that is missing or does not read.
inline constexpr int kMaxParallelTerminals = 5000;
inline constexpr int kDefaultDatagramsPerSecond = 2000;
struct LaneSettings {
    std::optional<int> ParallelTerminals; // missing or unreadable: not set
    int MaxDatagramsPerSecond = kDefaultDatagramsPerSecond;
};
LaneSettings LoadLaneSettings(const std::string& settingsFile);

} // namespace brellis
