/*
 * Reads and writes section kSystemSection of the settings file through IniFile. Loading reads
 * every key as text and falls back to a default-built SystemSettings where the text does not
 * parse, while Entries gives the key and value pairs in one fixed order that both the full save
 * and the changed-only save use. StartUpSettings runs the start-up order: load, write everything
 * back, then hand the scramble key to SetScrambleKey. LoadLaneSettings reads its own two keys from
 * the same section and writes nothing.
 */
#include "app/Settings.h"

#include <algorithm>

#include <climits>
#include <utility>
#include <vector>

#include "util/IniFile.h"
#include "util/Strings.h"

namespace brellis {

namespace {

// An integer as the platform reads one: 32 bits, else the default.
long long ReadInt32(const IniDocument& doc, const char* key, long long def) {
    // Text that does not parse, or lies outside int range, gives def: "4294967296" gives def.
    long long v = 0;
    if (!TryParseInt(doc.ReadString(kSystemSection, key, ""), v) || v < INT_MIN || v > INT_MAX)
        return def;
    return v;
}

std::uint8_t ReadByte(const IniDocument& doc, const char* key, std::uint8_t def) {
    // Keeps the low 8 bits: 300 becomes 44 and -1 becomes 255.
    return static_cast<std::uint8_t>(static_cast<unsigned long long>(ReadInt32(doc, key, def)) & 0xFF);
}

// The three settings read inside a guard of their own: whatever goes wrong gives 0, and the rest is
// still read.
std::uint8_t ReadGuardedByte(const IniDocument& doc, const char* key) {
    try {
        return ReadByte(doc, key, 0);
    } catch (...) {
        return 0;
    }
}

double ReadFloat(const IniDocument& doc, const char* key, double def) {
    double v = 0;
    // No range check: any value that parses is taken.
    return TryParseDouble(doc.ReadString(kSystemSection, key, ""), v) ? v : def;
}

} // namespace

SystemSettings LoadSystemSettings(const std::string& settingsFile) {
    SystemSettings s;
    // d holds the defaults each fallback below takes its value from.
    const SystemSettings d;
    const IniDocument doc = IniFile(settingsFile).Load();

    // ControlMode, AutoRunTimeMode and DefaultCommDevice fall back to 0 rather than to d, whatever
    // fails.
    s.ControlMode = ReadGuardedByte(doc, "ControlMode");
    s.AutoRun = false;
    s.AutoRunTimeMode = ReadGuardedByte(doc, "AutoRunTimeMode");
    TDateTime t = 0;
    s.AutoRunTime = TryParseTime(doc.ReadString(kSystemSection, "AutoRunTime", ""), t) ? t : d.AutoRunTime;
    // A blank or all-whitespace port name gives the default.
    s.PortName = Trim(doc.ReadString(kSystemSection, "PortName", ""));
    if (s.PortName.empty())
        s.PortName = d.PortName;
    s.BaudRate = static_cast<int>(ReadInt32(doc, "BaudRate", d.BaudRate));
    s.ByteSize = ReadByte(doc, "ByteSize", d.ByteSize);
    s.StopBits = ReadByte(doc, "StopBits", d.StopBits);
    s.Parity = ReadByte(doc, "Parity", d.Parity);
    s.ServerPort = static_cast<int>(ReadInt32(doc, "ServerPort", d.ServerPort));
    s.Longitude = ReadFloat(doc, "Longitude", d.Longitude);
    s.Latitude = ReadFloat(doc, "Latitude", d.Latitude);
    s.TimeZone = ReadFloat(doc, "TimeZone", d.TimeZone);
    const long long address = ReadInt32(doc, "RtuAddress", d.RtuAddress);
    // Compared unsigned, so a negative address is out of range too.
    s.RtuAddress = static_cast<unsigned long long>(address) > 255 ? 0 : static_cast<int>(address);
    s.DefaultCommDevice = ReadGuardedByte(doc, "DefaultCommDevice");
    s.ScrambleKey = ReadByte(doc, "ScrambleKey", d.ScrambleKey);
    // The stored hash is trimmed; a blank value gives the default hash.
    s.AccessCode = Trim(doc.ReadString(kSystemSection, "AccessCode", ""));
    if (s.AccessCode.empty())
        s.AccessCode = d.AccessCode;
    // Any non-zero integer reads as true; text that is not a number gives 0 and so false.
    s.MonitorTimeStamps = ReadInt32(doc, "MonitorTimeStamps", 0) != 0;
    s.TrafficLog = ReadInt32(doc, "TrafficLog", 0) != 0;
    s.AllowedNetworks = Trim(doc.ReadString(kSystemSection, "AllowedNetworks", ""));
    return s;
}

LaneSettings LoadLaneSettings(const std::string& settingsFile) {
    LaneSettings s;
    const IniDocument doc = IniFile(settingsFile).Load();
    const long long parallel = ReadInt32(doc, "ParallelTerminals", 0);
    // Missing, unreadable or below 1 leaves ParallelTerminals unset; 9000 is capped to
    // kMaxParallelTerminals.
    if (parallel >= 1)
        s.ParallelTerminals = static_cast<int>(std::min<long long>(parallel, kMaxParallelTerminals));
    const long long rate = ReadInt32(doc, "MaxDatagramsPerSecond", kDefaultDatagramsPerSecond);
    // A rate below 1 falls back to the default, with no upper limit.
    s.MaxDatagramsPerSecond = rate >= 1 ? static_cast<int>(rate) : kDefaultDatagramsPerSecond;
    return s;
}

namespace {

// Every key with its value as written, in the file's order.
std::vector<std::pair<const char*, std::string>> Entries(const SystemSettings& s) {
    // SaveChangedSettings pairs two of these lists by index, so both must come from this function
    // in this order.
    return {
        {"ControlMode", std::to_string(s.ControlMode)},
        {"AutoRun", s.AutoRun ? "1" : "0"},
        {"AutoRunTimeMode", std::to_string(s.AutoRunTimeMode)},
        {"AutoRunTime", FormatTime(s.AutoRunTime)},
        {"PortName", s.PortName},
        {"BaudRate", std::to_string(s.BaudRate)},
        {"ByteSize", std::to_string(s.ByteSize)},
        {"StopBits", std::to_string(s.StopBits)},
        {"Parity", std::to_string(s.Parity)},
        {"ServerPort", std::to_string(s.ServerPort)},
        {"Longitude", FormatShortest(s.Longitude)},
        {"Latitude", FormatShortest(s.Latitude)},
        {"TimeZone", FormatShortest(s.TimeZone)},
        {"RtuAddress", std::to_string(s.RtuAddress)},
        {"DefaultCommDevice", std::to_string(s.DefaultCommDevice)},
        {"ScrambleKey", std::to_string(s.ScrambleKey)},
        {"AccessCode", s.AccessCode},
        {"MonitorTimeStamps", s.MonitorTimeStamps ? "1" : "0"},
        {"TrafficLog", s.TrafficLog ? "1" : "0"},
        {"AllowedNetworks", s.AllowedNetworks},
    };
}

} // namespace

void SaveSystemSettings(const SystemSettings& s, const std::string& settingsFile) {
    // An empty file name writes nothing and creates no file.
    if (settingsFile.empty())
        return;
    IniFile(settingsFile).Edit([&s](IniDocument& doc) {
        for (const auto& [key, value] : Entries(s))
            doc.WriteString(kSystemSection, key, value);
    });
}

void SaveChangedSettings(const SystemSettings& before, const SystemSettings& now,
                         const std::string& settingsFile) {
    if (settingsFile.empty())
        return;
    // Both lists come from Entries, so they match in length and key order; values are compared as
    // the text that would be written.
    const auto old = Entries(before);
    const auto fresh = Entries(now);
    // The file is read again under its lock, so a key that only another program changed stays as it wrote it.
    IniFile(settingsFile).Edit([&](IniDocument& doc) {
        for (std::size_t i = 0; i < fresh.size(); ++i)
            if (fresh[i].second != old[i].second)
                doc.WriteString(kSystemSection, fresh[i].first, fresh[i].second);
    });
}

SystemSettings StartUpSettings(const std::string& settingsFile) {
    const SystemSettings settings = LoadSystemSettings(settingsFile);
    // Written back before SetScrambleKey, so the file holds every key even when it was missing or
    // partly filled.
    SaveSystemSettings(settings, settingsFile);
    SetScrambleKey(settings.ScrambleKey);
    return settings;
}

} // namespace brellis
