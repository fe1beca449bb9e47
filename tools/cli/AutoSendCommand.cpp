// auto-send: the daily automatic sending without the windows, for a tool kept on a server (run it from a
// timer). It opens the GPRS UDP server, waits for the stations' terminals to register, writes every
// station's themes with today's times from the user time table in place of sunset and sunrise, and waits
// for each write to be acknowledged. Exit status 0 when every write was, 1 otherwise (the stations that
// failed are listed), 2 for bad input.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "Cli.h"
#include "MainThreadUi.h"
#include "app/AllStationsJob.h"
#include "app/AutoRunRules.h"
#include "comm/Connection.h"
#include "comm/GprsChannel.h"
#include "comm/UiBridge.h"
#include "comm/uthrdSender.h"
#include "protocol/DataStore.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/RtuData.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "util/Clock.h"
#include "util/Strings.h"

namespace brellis::cli {
namespace {

struct AutoSendArgs {
    std::array<std::string, kAutoRunThemeCount> themes; // "-" or empty: none
    int udpPort = 0;
    int waitSeconds = 600;
};

AutoSendArgs ParseArgs(const Context& ctx) {
    const std::string usage = "auto-send --themes NORMAL,WEEKEND,HOLIDAY --udp-port P [--wait S]   (theme "
                              "names from the library, - for "
                              "none)";
    AutoSendArgs args;
    bool themes = false;
    for (std::size_t i = 0; i < ctx.words.size(); ++i) {
        const std::string& word = ctx.words[i];
        if (i + 1 >= ctx.words.size())
            throw UsageError("usage: brellis-cli " + usage);
        const std::string& value = ctx.words[++i];
        if (word == "--themes") {
            // A fourth name would be dropped without a word.
            if (std::count(value.begin(), value.end(), ',') >= kAutoRunThemeCount)
                throw UsageError("--themes takes at most " + std::to_string(kAutoRunThemeCount) +
                                 " names: " + value);
            for (int t = 0; t < kAutoRunThemeCount; ++t)
                args.themes[static_cast<std::size_t>(t)] = Trim(GetField(value, t + 1, ','));
            themes = true;
        } else if (word == "--udp-port") {
            args.udpPort = static_cast<int>(ParseInteger(value, 1, 65535, "UDP port"));
        } else if (word == "--wait") {
            args.waitSeconds = static_cast<int>(ParseInteger(value, 1, 86400, "wait"));
        } else {
            throw UsageError("usage: brellis-cli " + usage);
        }
    }
    if (!themes || args.udpPort == 0)
        throw UsageError("usage: brellis-cli " + usage);
    return args;
}

// TestStation configured for a registered station, as selecting it in the window does.
void Configure(TStation42Test& station, const TStationRecord& record) {
    station.SetStationNumber(record.Number);
    station.SetName(record.Name);
    station.SetCommType(2);
    station.SetRtuAddress(1, record.RtuAddress & 0xFFFF);
    station.SetSimNumber(record.PhoneNumber);
    station.SetPhoneNumber(record.PhoneNumber);
    station.SetIpAddress(record.IpAddress);
    station.SetIpPort(record.IpPort);
    station.SetStreetLampMask(record.LoopsMask);
}

int AutoSend(Context& ctx) {
    const AutoSendArgs args = ParseArgs(ctx);
    if (!ctx.options.edition->GprsChannel)
        throw UsageError("auto-send needs --edition gprs");
    TIDataTest store(ctx.options.dataDir.empty() ? "." : ctx.options.dataDir);
    std::array<TTheme, kAutoRunThemeCount> themes{};
    for (int t = 0; t < kAutoRunThemeCount; ++t) {
        TTheme& theme = themes[static_cast<std::size_t>(t)];
        ResetTheme(theme);
        const std::string& name = args.themes[static_cast<std::size_t>(t)];
        TDateTime savedAt = 0;
        if (!name.empty() && name != "-" && !store.LoadTheme(name, savedAt, theme))
            throw UsageError("no theme of that name in the library: " + name);
    }
    TDateTime on = 0;
    TDateTime off = 0;
    if (!store.GetUserOnOffTimes(Today(), on, off)) {
        ctx.out << kNoUserTimesLine << "\n";
        return 1;
    }

    std::vector<TStationEntry> entries;
    store.ListStations(entries);
    MainThreadUi bridge;
    std::set<std::int32_t> failed;
    std::multiset<std::string> awaited; // acknowledgement lines still to come
    UiCallbacks ui;
    ui.AddMonitorLine = [&](const std::string& line) {
        ctx.out << line << "\n";
        if (const auto it = awaited.find(line); it != awaited.end())
            awaited.erase(it);
    };
    ui.StationStatus = [&](std::int32_t number, bool timedOut) {
        if (timedOut)
            failed.insert(number);
    };

    SetDataStore(&store);
    SetCommEdition(true, false);
    ApplyControlMode(kRemoteControl);
    TStationInfo info;
    info.StationNumber = 1;
    info.RtuAddress1 = 1;
    info.FeatureByte = 4;
    TStation42Test station(info);
    RtuData data;
    UdpContext udp;
    udp.Bridge = &bridge;
    udp.Ui = ui;
    udp.Store = &store;
    if (!StartUdpServer(args.udpPort, udp)) {
        SetDataStore(nullptr);
        ctx.out << "不能打开端口" << args.udpPort << ".\n";
        return 1;
    }
    SenderContext sender;
    sender.Bridge = &bridge;
    sender.Ui = ui;
    sender.Station = &station;
    sender.Store = &store;
    sender.Data = &data;
    StartSender(sender);
    store.SetQuietHandOver(true);
    const auto pump = [&] { bridge.Pump(std::chrono::milliseconds(20)); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(args.waitSeconds);
    const auto before = [&] { return std::chrono::steady_clock::now() < deadline; };

    // The terminals register on their own schedule; every station whose terminal is known by then is sent to.
    const auto registered = [&](std::int32_t number) {
        TStationRecord record;
        return store.GetStation(number, record) && !record.IpAddress.empty();
    };
    const auto allRegistered = [&] {
        for (const TStationEntry& e : entries)
            if (!registered(e.Number))
                return false;
        return true;
    };
    const auto registrationDeadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(args.waitSeconds) / 4;
    while (!allRegistered() && std::chrono::steady_clock::now() < registrationDeadline)
        pump();

    AllStationsJob job(static_cast<int>(entries.size()), kAutoRunThemeCount);
    std::map<std::string, std::int32_t> stationOfAck;
    while (before() && (!job.Finished() || !awaited.empty() || QueuedTasks() > 0)) {
        while (const std::optional<int> position = job.Next(FreeTaskRoom())) {
            TStationRecord record;
            const TStationEntry& entry = entries[static_cast<std::size_t>(*position)];
            if (!store.GetStation(entry.Number, record) || record.IpAddress.empty()) {
                ctx.out << "控制点" << entry.Name << "尚未注册.\n";
                failed.insert(entry.Number);
                continue;
            }
            Configure(station, record);
            for (const AutoSendStep& step : AutoSendSteps(record.Name, themes, on, off)) {
                ui.AddMonitorLine(step.Line);
                if (step.Item == 0)
                    continue;
                const std::string ack = "写入" + station.CurrentRtu().DisplayName() + "的" +
                                        TRtu4::ItemName(step.Item) + "数据成功.";
                awaited.insert(ack);
                stationOfAck[ack] = record.Number;
                WriteAutoRunTheme(station.CurrentRtu(), step.Item, step.Theme);
            }
        }
        pump();
        // A timed-out write will never be acknowledged.
        for (auto it = awaited.begin(); it != awaited.end();)
            it = failed.count(stationOfAck[*it]) != 0 ? awaited.erase(it) : std::next(it);
    }
    for (const std::string& ack : awaited)
        failed.insert(stationOfAck[ack]);
    for (std::size_t p = static_cast<std::size_t>(job.Done()); p < entries.size(); ++p)
        failed.insert(entries[p].Number);

    store.SetQuietHandOver(false);
    StopSender(pump);
    StopUdpServer(pump);
    SetDataStore(nullptr);
    if (failed.empty())
        return 0;
    ctx.out << "未完成的控制点:";
    for (const TStationEntry& e : entries)
        if (failed.count(e.Number) != 0)
            ctx.out << " " << e.Name;
    ctx.out << "\n";
    return 1;
}

const Registration
    kAutoSend("auto-send",
              "auto-send --themes NORMAL,WEEKEND,HOLIDAY --udp-port P [--wait S]  (--edition gprs)",
              AutoSend);

} // namespace
} // namespace brellis::cli
