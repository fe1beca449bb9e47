// The store's files from the command line: the station register, the theme library and the operator's
// on/off times in the data folder (--data-dir, or the program's usual data folder).
#include <array>
#include <cstdint>
#include <optional>

#include "Cli.h"
#include "CliHistory.h"
#include "app/MainWindowRules.h"
#include "schedule/ScheduleText.h"
#include "stations/DataStoreIni.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/IniFile.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace brellis::cli {
namespace {

constexpr long long kMaxNumber = 0x7FFFFFFF; // station numbers and RTU addresses are 32-bit
constexpr const char* kRefused = "refused\n";

// Unlike OpenStoreToRead, this checks no file before building the store. It serves add and delete,
// which therefore go ahead even when the register cannot be read. InitPaths is given --data-dir
// before DataFolder is asked for the folder.
TIDataTest OpenStore(const Context& ctx) {
    InitPaths(ctx.options.dataDir);
    return TIDataTest(DataFolder());
}

// For commands that only read: a file that cannot be read is an error, never an empty register.
TIDataTest OpenStoreToRead(const Context& ctx, const char* fileName) {
    InitPaths(ctx.options.dataDir);
    // The readability check comes before the store is built. DataFile names the file inside the
    // folder that InitPaths has just set.
    IniFile(DataFile(fileName)).CheckReadable();
    return TIDataTest(DataFolder());
}

// The options of add and update, taken out of the command's words wherever they stand.
struct StationOptions {
    // An empty optional means the option was not given. Update then keeps the registered value,
    // while add falls back to an empty phone and device 0.
    std::optional<std::string> phone;
    std::optional<std::uint8_t> commDevice;
};

// Pulls each option and the word after it out of the words and keeps every other word in its
// order. For example, add Pier 12 --phone 555 leaves add Pier 12 with phone 555. The word after an
// option is taken as its value even if it starts with "--".
StationOptions TakeStationOptions(std::vector<std::string>& words) {
    StationOptions options;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word != "--phone" && word != "--comm-device") {
            rest.push_back(word);
            continue;
        }
        // An option given as the last word has no value and is refused.
        if (i + 1 >= words.size())
            throw UsageError(word + " needs a value");
        const std::string& value = words[++i];
        if (word == "--phone") {
            // A repeated option is refused rather than letting the later one win.
            if (options.phone)
                throw UsageError("--phone given twice");
            options.phone = value;
        } else {
            if (options.commDevice)
                throw UsageError("--comm-device given twice");
            // The range 0..255 fits the uint8_t, so the cast loses nothing.
            options.commDevice = static_cast<std::uint8_t>(ParseInteger(value, 0, 255, "comm device"));
        }
    }
    // The caller's words are replaced, so the later ExpectWords counts only the subcommand and the
    // positional words.
    words = std::move(rest);
    return options;
}

// min is 0 for addresses and 1 for station numbers. The upper bound kMaxNumber keeps the cast to
// int32_t from overflowing.
std::int32_t ParseNumber(const std::string& text, long long min, const std::string& what) {
    return static_cast<std::int32_t>(ParseInteger(text, min, kMaxNumber, what));
}

int Refused(Context& ctx) {
    ctx.out << kRefused;
    return 1;
}

int StationsCommand(Context& ctx) {
    if (ctx.words.empty())
        throw UsageError("usage: brellis-cli stations list|add|update|delete|show ...");
    // sub is a copy, not a reference, because TakeStationOptions moves a new vector into ctx.words
    // and would leave a reference into the old one dangling.
    const std::string sub = ctx.words[0];
    const bool takesOptions = sub == "add" || sub == "update";
    // Only add and update strip these options. For the other subcommands, --phone and
    // --comm-device stay among the words.
    const StationOptions options = takesOptions ? TakeStationOptions(ctx.words) : StationOptions();

    if (sub == "list") {
        ExpectWords(ctx, 1, "stations list");
        const TIDataTest store = OpenStoreToRead(ctx, kStationsFileName);
        std::vector<TStationEntry> list;
        store.ListStations(list);
        for (const TStationEntry& entry : list)
            ctx.out << entry.Number << "\t" << entry.Name << "\n";
        return 0;
    }
    if (sub == "add") {
        ExpectWords(ctx, 3, "stations add NAME ADDRESS [--phone TEXT] [--comm-device N]");
        // The address is parsed before the store is opened, so a bad address fails without
        // touching the data folder.
        const std::int32_t address = ParseNumber(ctx.words[2], 0, "address");
        TIDataTest store = OpenStore(ctx);
        // The loop names a station added in the window gets, written with it.
        std::array<std::string, kMaxLoops> names;
        // Loops are numbered from 1, so loop n is stored at index n-1.
        for (int n = 1; n <= kMaxLoops; ++n)
            names[static_cast<std::size_t>(n - 1)] = DefaultLoopName(n);
        const std::int32_t number = store.AddStation(ctx.words[1], options.commDevice.value_or(0), 0,
                                                     options.phone.value_or(""), address, &names);
        // A returned number of 0 means the store declined the new station. Otherwise the new
        // station number is printed.
        if (number == 0)
            return Refused(ctx);
        ctx.out << number << "\n";
        return 0;
    }
    if (sub == "update") {
        ExpectWords(ctx, 4, "stations update N NAME ADDRESS [--phone TEXT] [--comm-device N]");
        const std::int32_t number = ParseNumber(ctx.words[1], 1, "station number");
        const std::int32_t address = ParseNumber(ctx.words[3], 0, "address");
        // Unlike add, update needs a readable register, because it changes an existing record.
        TIDataTest store = OpenStoreToRead(ctx, kStationsFileName);
        // What the command line does not give stays as registered at the moment of writing: read under the
        // same lock as the write, so another program's newer value is never put back.
        const bool updated = store.ChangeStation(number, [&](TStationRecord& station) {
            // Name and address are always replaced; phone and comm device are replaced only when
            // given.
            station.Name = ctx.words[2];
            station.RtuAddress = address;
            if (options.phone)
                station.PhoneNumber = *options.phone;
            if (options.commDevice)
                station.CommDevice = *options.commDevice;
        });
        return updated ? 0 : Refused(ctx);
    }
    if (sub == "delete") {
        ExpectWords(ctx, 2, "stations delete N");
        const std::int32_t number = ParseNumber(ctx.words[1], 1, "station number");
        TIDataTest store = OpenStore(ctx);
        TStationRecord gone;
        // The record is read before deleting, because its name and address are needed for the
        // history entry and are gone afterwards. If the station is unknown, the delete is still
        // tried and no history is written.
        const bool known = store.GetStation(number, gone);
        if (!store.DeleteStation(number))
            return Refused(ctx);
        // Its history stays under its old name; a station given the number later starts afresh.
        if (known) {
            const CliHistory history(ctx.options, {number, gone.Name, gone.RtuAddress}, "");
            history.Record(StationEnded{Now(), {number, gone.Name, gone.RtuAddress}});
        }
        return 0;
    }
    if (sub == "show") {
        ExpectWords(ctx, 2, "stations show N");
        const std::int32_t number = ParseNumber(ctx.words[1], 1, "station number");
        const TIDataTest store = OpenStoreToRead(ctx, kStationsFileName);
        TStationRecord station;
        if (!store.GetStation(number, station))
            return Refused(ctx);
        // The comm device is widened to int so that the uint8_t prints as a number rather than a
        // character. The loops mask is printed under the LoopsAreStreetLamp key.
        ctx.out << "Name=" << station.Name << "\n"
                << "CommDevice=" << int(station.CommDevice) << "\n"
                << "RtuAddress=" << station.RtuAddress << "\n"
                << "PhoneNumber=" << station.PhoneNumber << "\n"
                << "LoopsAreStreetLamp=" << station.LoopsMask << "\n"
                << "IpAddress=" << station.IpAddress << "\n"
                << "IpPort=" << station.IpPort << "\n"
                << "Answered=" << (station.Answered ? 1 : 0) << "\n";
        // This line appears only while the address is held, so the output of other stations is
        // unchanged.
        if (station.AddressHeld)
            ctx.out << "AddressHeld=1\n";
        return 0;
    }
    if (sub == "confirm-address") {
        // After a device-ID conflict the station stays at its last proven terminal address until the
        // operator has looked into it; this lets its terminal move again.
        ExpectWords(ctx, 2, "stations confirm-address N");
        const std::int32_t number = ParseNumber(ctx.words[1], 1, "station number");
        TIDataTest store = OpenStoreToRead(ctx, kStationsFileName);
        TStationRecord station;
        // The station is looked up first for the confirmation text. Because of short-circuiting,
        // SetAddressHeld is never called for an unknown number.
        if (!store.GetStation(number, station) || !store.SetAddressHeld(number, false))
            return Refused(ctx);
        // Prints a one-line confirmation with the station's name and its IP address and port.
        ctx.out << "控制点" << station.Name << "的地址" << station.IpAddress << ":" << station.IpPort
                << "已确认.\n";
        return 0;
    }
    throw UsageError("unknown stations command: " + sub);
}

int ThemesCommand(Context& ctx) {
    if (ctx.words.empty())
        throw UsageError("usage: brellis-cli themes list|show|check ...");
    const std::string sub = ctx.words[0];
    // check is not counted by ExpectWords. Its words, including "check" itself, go whole to
    // ThemesCheckCommand.
    if (sub == "list") {
        ExpectWords(ctx, 1, "themes list");
        const TIDataTest store = OpenStoreToRead(ctx, kThemesFileName);
        std::vector<std::string> names;
        store.ListThemes(names);
        for (const std::string& name : names)
            ctx.out << name << "\n";
        return 0;
    }
    if (sub == "show") {
        ExpectWords(ctx, 2, "themes show NAME");
        const TIDataTest store = OpenStoreToRead(ctx, kThemesFileName);
        TDateTime savedAt = 0;
        TTheme theme{};
        if (!store.LoadTheme(ctx.words[1], savedAt, theme))
            return Refused(ctx);
        // Loops are printed from 1 to kLoopsPerTheme, padded to two digits, so loop 3 shows as 03.
        for (int n = 1; n <= kLoopsPerTheme; ++n)
            ctx.out << PadLeft(std::to_string(n), 2, '0') << "\t" << DescribeSchedule(theme[n - 1]) << "\n";
        return 0;
    }
    if (sub == "check")
        return ThemesCheckCommand(ctx);
    throw UsageError("unknown themes command: " + sub);
}

int UserTimesCommand(Context& ctx) {
    ExpectWords(ctx, 1, "user-times YYYY-MM-DD");
    const std::string& text = ctx.words[0];
    TDateTime date = 0;
    // The shape check demands exactly YYYY-MM-DD before TryParseDate runs. 2024-3-05 has length 9
    // and is refused whatever TryParseDate would make of it. The eight digit characters are
    // joined, so 2024-03-05 is tested as 20240305.
    const bool shaped = text.size() == 10 && text[4] == '-' && text[7] == '-' &&
                        IsDigits(text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2));
    if (!shaped || !TryParseDate(text, date))
        throw UsageError("not a date (YYYY-MM-DD): " + text);
    const TIDataTest store = OpenStoreToRead(ctx, kUserTimesFileName);
    TDateTime on = 0, off = 0;
    // A day with no stored times prints none and exits with 1.
    if (!store.GetUserOnOffTimes(date, on, off)) {
        ctx.out << "none\n";
        return 1;
    }
    ctx.out << "on=" << FormatHourMinute(on) << " off=" << FormatHourMinute(off) << "\n";
    return 0;
}

const Registration kStations("stations",
                             "stations list | add NAME ADDRESS [--phone TEXT] [--comm-device N] | "
                             "update N NAME ADDRESS [--phone TEXT] [--comm-device N] | delete N | show N | "
                             "confirm-address N (lets a station held after a device-ID conflict move again)",
                             StationsCommand);
const Registration
    kThemes("themes",
            "themes list | show NAME | check NAME --longitude X --latitude Y [--zone Z] "
            "[--year YYYY] [--csv FILE] [--on-correction M] [--off-correction M]   the theme library; "
            "check: the theme over a year",
            ThemesCommand);
const Registration kUserTimes("user-times", "user-times YYYY-MM-DD   the operator's on/off times of a day",
                              UserTimesCommand);

} // namespace
} // namespace brellis::cli
