// brellis-cli request and decode: the frames a controller object queues for a read, for a value or for
// themes of the library in the data folder, and what its decoder makes of a reply. The controller sits in a
// minimal station of its own on the direct cable, at the address given with --address, using all 16 loops.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Cli.h"
#include "ItemValues.h"
#include "app/FieldNames.h"
#include "app/FrameReport.h"
#include "app/Settings.h"
#include "protocol/DataStore.h"
#include "protocol/Holidays.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/RtuData.h"
#include "protocol/StationValues.h"
#include "schedule/ScheduleText.h"
#include "schedule/SunTable.h"
#include "stations/DataStoreIni.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Error.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace brellis::cli {
namespace {

constexpr long long kMaxAddress = 0x7FFFFFFF; // an RTU address is 32 bits; frames carry its low byte

// A station on the direct cable with one controller, so that frames carry no remote prefix.
StationValues CliStation(std::int32_t address) {
    StationValues station;
    station.name = "brellis-cli";
    station.address1 = address;
    return station;
}

// The options a request or decode command takes among its words, and the words left after them.
struct Invocation {
    std::int32_t address = 1;
    int generation = 42;
    std::vector<std::string> words;
};

Invocation TakeOptions(const std::vector<std::string>& words) {
    Invocation inv;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--address" || w == "--generation") {
            if (i + 1 >= words.size())
                throw UsageError(w + " needs a value");
            const std::string& value = words[++i];
            if (w == "--address") {
                inv.address = static_cast<std::int32_t>(ParseInteger(value, 0, kMaxAddress, "address"));
            } else {
                if (value != "4" && value != "42")
                    throw UsageError("generation must be 4 or 42: " + value);
                inv.generation = value == "4" ? 4 : 42;
            }
        } else {
            inv.words.push_back(w);
        }
    }
    return inv;
}

std::unique_ptr<TRtu4> MakeRtu(const Invocation& inv, const StationValues& station) {
    if (inv.generation == 4)
        return std::make_unique<TRtu4>(inv.address, &station, "");
    return std::make_unique<TRtu42>(inv.address, &station, "");
}

} // namespace

int ParseItem(const std::string& text) {
    return static_cast<int>(ParseInteger(text, 0, 255, "item"));
}

namespace {

std::int32_t ParseInt32(const std::string& text, const std::string& what) {
    return static_cast<std::int32_t>(ParseInteger(text, INT32_MIN, INT32_MAX, what));
}

double ParseDecimal(const std::string& text, const std::string& what) {
    double v = 0;
    if (!TryParseDouble(text, v))
        throw UsageError(what + " is not a decimal number: " + text);
    return v;
}

std::vector<std::string> CommaList(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(
            Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// Weekend days as the writer takes them: day d (1 Monday .. 7 Sunday) at bit d.
std::uint8_t ParseDays(const std::string& text) {
    if (text == "none")
        return 0;
    unsigned days = 0;
    for (const std::string& part : CommaList(text))
        days |= 1u << ParseInteger(part, 1, 7, "day");
    return static_cast<std::uint8_t>(days);
}

// Holidays as month-day pairs; the year is a leap year, so that 02-29 is taken as the controllers take it.
void ParseHolidays(const std::string& text, THolidaysList& holidays) {
    holidays.Clear();
    if (text == "none")
        return;
    for (const std::string& part : CommaList(text)) {
        TDateTime date = 0;
        if (part.size() != 5 || !TryParseDate("2000-" + part, date))
            throw UsageError("holiday is not MM-DD: " + part);
        if (holidays.Add(date) < 0)
            throw UsageError("more than " + std::to_string(THolidaysList::kCapacity) + " holidays");
    }
}

std::uint32_t ParseThresholds(const std::string& text) {
    const auto parts = CommaList(text);
    if (parts.size() != 2)
        throw UsageError("thresholds are ON,OFF: " + text);
    const auto on = ParseInteger(parts[0], 0, 0xFFFF, "switch-on threshold");
    const auto off = ParseInteger(parts[1], 0, 0xFFFF, "switch-off threshold");
    return static_cast<std::uint32_t>(on << 16 | off);
}

} // namespace

// Today's sunset and sunrise at the default place, which theme conversions read.
void SetTodaysSunTimes() {
    const SystemSettings place;
    RecomputeSunTimes(SunWorkingDate(Now()), place.Longitude, place.Latitude, place.TimeZone);
}

namespace {

bool IsThemeWrite(int item) {
    return item == kItemOnOffTimes || item == kItemNormalTheme || item == kItemWeekendTheme ||
           item == kItemHolidayTheme;
}

// A theme of the library by name; "-" stands for an empty theme where the item takes several.
TTheme LibraryTheme(const TIDataTest& store, const std::string& name, bool dashIsEmpty) {
    TTheme theme;
    if (dashIsEmpty && name == "-") {
        ResetTheme(theme);
        return theme;
    }
    TDateTime savedAt = 0;
    if (!store.LoadTheme(name, savedAt, theme))
        throw UsageError("no theme named \"" + name + "\" in the library");
    return theme;
}

// Writes themes of the library: one theme by name for items 52, 53 and 54, "NORMAL,WEEKEND,HOLIDAY" for
// item 50. Themes the controller cannot be given as switching actions are refused with the reason.
void WriteThemes(const Context& ctx, TRtu4& rtu, int item, const std::string& value) {
    InitPaths(ctx.options.dataDir);
    const TIDataTest store(DataFolder());
    SetTodaysSunTimes();
    TRtu4AllFixedThemes themes;
    for (TTheme& theme : themes)
        ResetTheme(theme);
    if (item != kItemOnOffTimes) {
        themes[static_cast<std::size_t>(item - kItemNormalTheme)] = LibraryTheme(store, value, false);
    } else {
        const auto names = CommaList(value);
        if (names.size() != 3)
            throw UsageError("item 50 takes three themes NORMAL,WEEKEND,HOLIDAY ('-' for none): " + value);
        for (std::size_t i = 0; i < 3; ++i)
            themes[i] = LibraryTheme(store, names[i], true);
    }
    if (const std::string why = rtu.ThemesProblem(themes); !why.empty())
        throw std::runtime_error(why);
    switch (item) {
    case kItemNormalTheme:
        return rtu.WriteNormalTheme(themes[kThemeNormal]);
    case kItemWeekendTheme:
        return rtu.WriteWeekendTheme(themes[kThemeWeekend]);
    case kItemHolidayTheme:
        return rtu.WriteHolidayTheme(themes[kThemeHoliday]);
    default: {
        TTheme fourth;
        ResetTheme(fourth);
        rtu.WriteThemeSet(themes[kThemeNormal], themes[kThemeWeekend], themes[kThemeHoliday], fourth);
    }
    }
}

// Runs the value writer of the item on the value text; the writer itself refuses values out of its range.
void WriteValue(TRtu4& rtu, int item, const std::string& value) {
    switch (item) {
    case kItemRunMode:
        return rtu.WritePerformMode(ParseInt32(value, "mode index"));
    case kItemWeekendDays:
        return rtu.WriteWeekendDays(ParseDays(value));
    case kItemOnCorrection:
        return rtu.WriteOnCorrection(ParseInt32(value, "minutes"));
    case kItemOffCorrection:
        return rtu.WriteOffCorrection(ParseInt32(value, "minutes"));
    case kItemRtuAddress:
        return rtu.WriteRtuAddress(ParseInt32(value, "address"));
    case kItemAlwaysOffLoops:
        return rtu.WriteAlwaysOffLoops(
            static_cast<std::uint32_t>(ParseInteger(value, 0, 0xFFFFFFFF, "mask")));
    case kItemTempOnLoops:
        return rtu.WriteTempOnLoops(static_cast<std::uint32_t>(ParseInteger(value, 0, 0xFFFFFFFF, "mask")));
    case kItemRtuClock: {
        TDateTime time = 0;
        if (!TryParseDateTime(value, time))
            throw UsageError("date-time is not YYYY-MM-DD HH:MM:SS: " + value);
        return rtu.WriteClock(time);
    }
    case kItemHolidays: {
        THolidaysList holidays;
        ParseHolidays(value, holidays);
        return rtu.WriteHolidays(holidays);
    }
    case kItemLightControl:
        return rtu.WriteLightControl(static_cast<std::uint8_t>(ParseInteger(value, 0, 255, "byte")));
    case kItemRestart:
        return rtu.WriteResetFlag(value);
    case kItemClearData:
        return rtu.WriteInitFlag(value);
    case kItemLongitude:
        return rtu.WriteLongitude(ParseDecimal(value, "longitude"));
    case kItemLatitude:
        return rtu.WriteLatitude(ParseDecimal(value, "latitude"));
    case kItemOnAngle:
        return rtu.WriteOnAngle(ParseDecimal(value, "angle"));
    case kItemOffAngle:
        return rtu.WriteOffAngle(ParseDecimal(value, "angle"));
    case kItemLightThresholds:
        return rtu.WriteLightThresholds(ParseThresholds(value));
    default:
        throw UsageError("item " + std::to_string(item) + " has no value writer");
    }
}

} // namespace

void WriteItemValue(const Context& ctx, TRtu4& rtu, int item, const std::string& value) {
    if (IsThemeWrite(item))
        WriteThemes(ctx, rtu, item, value);
    else
        WriteValue(rtu, item, value);
}

namespace {

int RequestCommand(Context& ctx) {
    const Invocation inv = TakeOptions(ctx.words);
    const auto& words = inv.words;
    const std::string usage = "usage: brellis-cli request read ITEM | request write ITEM VALUE [--address A] "
                              "[--generation 4|42]";
    if (words.empty())
        throw UsageError(usage);
    const StationValues station = CliStation(inv.address);
    const auto rtu = MakeRtu(inv, station);
    CommandRecorder recorder;
    if (words[0] == "read" && words.size() == 2) {
        rtu->ReadItem(ParseItem(words[1]));
    } else if (words[0] == "write" && words.size() >= 3) {
        // A value with blanks may come as one word or as several.
        std::string value = words[2];
        for (std::size_t i = 3; i < words.size(); ++i)
            value += " " + words[i];
        WriteItemValue(ctx, *rtu, ParseItem(words[1]), value);
    } else {
        throw UsageError(usage);
    }
    for (const Bytes& frame : recorder.frames)
        ctx.out << Hex(frame) << "\n";
    return 0;
}

} // namespace

namespace {

int DecodeCommand(Context& ctx) {
    // --names prints what the data monitor's decoded view shows; without it the output stays the decoder's
    // own names, which scripts read.
    const auto names = std::find(ctx.words.begin(), ctx.words.end(), "--names");
    const bool operatorWords = names != ctx.words.end();
    if (operatorWords)
        ctx.words.erase(names);
    const Invocation inv = TakeOptions(ctx.words);
    if (inv.words.size() < 2)
        throw UsageError(
            "usage: brellis-cli decode ITEM REPLY_HEX [--generation 4|42] [--address A] [--names]");
    const int item = ParseItem(inv.words[0]);
    std::string hex = inv.words[1];
    for (std::size_t i = 2; i < inv.words.size(); ++i)
        hex += " " + inv.words[i];
    const Bytes reply = ParseHex(hex, "reply");

    // The 8-loop themes are ordered against today's sunset and sunrise.
    SetTodaysSunTimes();

    const ReplyReport report = DecodeReplyReport(item, reply, inv.generation, inv.address);
    if (operatorWords) {
        for (const std::string& line : OperatorReport(report))
            ctx.out << line << "\n";
        return report.Error.empty() && report.Accepted ? 0 : 1;
    }
    if (!report.Error.empty()) {
        ctx.out << "error=" << report.Error << "\n";
        return 1;
    }
    ctx.out << (report.Accepted ? "accepted" : "rejected") << "\n";
    for (const std::string& line : report.Lines)
        ctx.out << line << "\n";
    return report.Accepted ? 0 : 1;
}

const Registration
    kRequest("request",
             "request read ITEM | request write ITEM VALUE   [--address A] [--generation 4|42] "
             "the frames a read or a value writer queues; VALUE of 52, 53, 54 is a theme of the library "
             "(--data-dir), of 50 NORMAL,WEEKEND,HOLIDAY with '-' for none",
             RequestCommand);
const Registration
    kDecode("decode",
            "decode ITEM REPLY_HEX [--generation 4|42] [--names]   what the decoder stores from a reply "
            "(--names: in the operator's words, as the data monitor shows it)",
            DecodeCommand);

} // namespace
} // namespace brellis::cli
