// poll: the collector for nights and weekends, kept running as a service. It opens the GPRS UDP server,
// waits (at most --wait seconds) for the stations' terminals to register, and every --interval seconds reads
// the items of every station at once through the terminal lanes, recording each command in the station
// history as the windows do. After each sweep one line tells how the stations fared. It runs --sweeps
// sweeps, or until SIGTERM or SIGINT, which end it once the running sweep's commands in flight have ended
// (10 s at most; the commands not sent yet are dropped). Exit status 0 when every sweep ran to its end, 1
// otherwise (a register without stations, a port taken, a register used by another program, a sweep cut
// short), 2 for bad input.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Cli.h"
#include "ItemValues.h"
#include "LaneRun.h"
#include "MainThreadUi.h"
#include "app/HistoryLink.h"
#include "app/Settings.h"
#include "comm/Connection.h"
#include "comm/GprsChannel.h"
#include "comm/GprsLanes.h"
#include "protocol/DataStore.h"
#include "protocol/Rtu4Class.h"
#include "protocol/RtuData.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "util/Log.h"
#include "util/Paths.h"
#include "util/SingleInstance.h"
#include "util/Strings.h"

namespace brellis::cli {
namespace {

constexpr int kDefaultIntervalSeconds = 300;
constexpr int kMinIntervalSeconds = 5;
constexpr int kDefaultWaitSeconds = 60;
constexpr int kDefaultParallel = 1000;
constexpr int kMaxParallel = 100000;
constexpr int kDefaultItem = 113;
// How long a stop waits for the commands in flight.
constexpr std::chrono::seconds kStopPatience{10};
constexpr std::chrono::milliseconds kShutdownLockPatience{2000};

struct PollArgs {
    int udpPort = 0;
    int intervalSeconds = kDefaultIntervalSeconds;
    std::optional<int> sweeps; // none: until stopped
    int waitSeconds = kDefaultWaitSeconds;
    std::optional<int> parallel;
    std::vector<int> items{kDefaultItem};
};

const char* const kPollUsage = "--edition gprs --data-dir DIR poll --udp-port P [--interval S] [--sweeps K] "
                               "[--wait S] [--parallel N] [--items 113,82,59]";

PollArgs ParsePollArgs(const Context& ctx) {
    const std::string usage = std::string("usage: brellis-cli ") + kPollUsage;
    PollArgs args;
    for (std::size_t i = 0; i < ctx.words.size(); ++i) {
        const std::string& word = ctx.words[i];
        if (i + 1 >= ctx.words.size())
            throw UsageError(usage);
        const std::string& value = ctx.words[++i];
        if (word == "--udp-port") {
            args.udpPort = static_cast<int>(ParseInteger(value, 1, 65535, "UDP port"));
        } else if (word == "--interval") {
            args.intervalSeconds =
                static_cast<int>(ParseInteger(value, kMinIntervalSeconds, 7 * 86400, "interval"));
        } else if (word == "--sweeps") {
            args.sweeps = static_cast<int>(ParseInteger(value, 1, 1000000000, "sweeps"));
        } else if (word == "--wait") {
            args.waitSeconds = static_cast<int>(ParseInteger(value, 0, 86400, "wait"));
        } else if (word == "--parallel") {
            args.parallel = static_cast<int>(ParseInteger(value, 1, kMaxParallel, "parallel"));
        } else if (word == "--items") {
            args.items.clear();
            const long fields = std::count(value.begin(), value.end(), ',') + 1;
            for (int f = 1; f <= fields; ++f)
                args.items.push_back(ParseItem(Trim(GetField(value, f, ','))));
            if (args.items.empty())
                throw UsageError(usage);
        } else {
            throw UsageError(usage);
        }
    }
    if (args.udpPort == 0)
        throw UsageError(usage);
    return args;
}

// How a station fared in a sweep: all its reads answered, one of them unanswered (or never sent), or one
// answered wrongly.
enum class Fared { Normal, Error, Lost };

Fared FaredOf(SettleOutcome outcome) {
    switch (outcome) {
    case SettleOutcome::Answered:
        return Fared::Normal;
    case SettleOutcome::WrongReply:
        return Fared::Error;
    case SettleOutcome::NoReply:
    case SettleOutcome::NotSent:
        break;
    }
    return Fared::Lost;
}

std::string SweepLine(int sweep, std::size_t stations, int normal, int lost, int errors, double seconds) {
    char time[32];
    std::snprintf(time, sizeof time, "%.1f", seconds);
    return "轮次 " + std::to_string(sweep) + ": 控制点 " + std::to_string(stations) + ", 正常 " +
           std::to_string(normal) + ", 失联 " + std::to_string(lost) + ", 错误 " + std::to_string(errors) +
           ", 用时 " + time + " 秒";
}

int Poll(Context& ctx) {
    const PollArgs args = ParsePollArgs(ctx);
    if (!ctx.options.edition->GprsChannel)
        throw UsageError("poll needs --edition gprs");
    if (ctx.options.dataDir.empty())
        throw UsageError("the GPRS edition needs --data-dir with the station register");
    TIDataTest store(ctx.options.dataDir);
    SetLogFolder(store.Folder() + "/Log");
    std::vector<TStationEntry> entries;
    store.ListStations(entries);
    if (entries.empty()) {
        Print("登记簿中没有控制点");
        return 1;
    }
    const StopSignals signals;
    MainThreadUi bridge;
    // One program at a time answers for the terminals of a register.
    SingleInstanceLock terminals;
    if (!terminals.TryAcquireAt(store.TerminalsLockPath())) {
        Print("数据目录" + store.Folder() + "中的登记簿正被另一个程序使用(自动发送或窗口程序), 采集已取消.");
        return 1;
    }
    const std::string settingsFile = store.Folder() + "/" + SettingsFileName(ctx.options.edition->program);
    const LaneSettings laneSettings = LoadLaneSettings(settingsFile);
    UdpContext udp;
    std::string bad;
    if (!ParseNetworks(LoadSystemSettings(settingsFile).AllowedNetworks, udp.AllowedNetworks, bad)) {
        Print(AllowedNetworksErrorText(bad));
        return 1;
    }
    SetDataStore(&store);
    SetCommEdition(true, false);
    ApplyControlMode(kRemoteControl);
    TStationInfo info;
    info.StationNumber = 1;
    info.RtuAddress1 = 1;
    info.FeatureByte = 4;
    TStation42Test station(info);
    TStation42Test checker(info);

    std::shared_ptr<HistoryRecorder> history;
    if (ctx.options.history)
        history = OpenHistoryRecorder(store.Folder(), settingsFile, [](const std::string& problem) {
            std::cerr << "brellis-cli: " << problem << "\n" << std::flush;
        });
    const auto record = HistorySink(history);

    // The sweep under way: each station's reads not ended yet, and how each station fared so far.
    std::map<std::int32_t, int> open;
    std::map<std::int32_t, Fared> fared;
    bool stopping = false;

    const LaneLimits limits = RunLaneLimits(
        args.parallel.value_or(laneSettings.ParallelTerminals.value_or(kDefaultParallel)), laneSettings);
    GprsLanesContext context;
    context.Store = &store;
    context.Show = Print;
    context.CommandLines = false;
    context.MarksPatience = kShutdownLockPatience;
    context.NotRegisteredStation = [&](std::int32_t number) {
        TStationRecord r;
        Print("控制点" + (store.GetStation(number, r) ? r.Name : std::to_string(number)) + "尚未注册.");
    };
    context.Check = [&](const SettledCommand& command, const Bytes& reply) {
        RtuData scratch;
        return checker.CurrentRtu().DecodeReply(command.Item, reply, scratch);
    };
    context.Settled = [&](const SettledCommand& command) {
        // The reads a stop dropped were never sent: nothing for the history.
        if (!(stopping && !command.Delivered) && record)
            record(command);
        const std::int32_t number = command.Station.Number;
        const auto reads = open.find(number);
        if (reads == open.end())
            return;
        fared[number] = std::max(fared[number], FaredOf(command.Outcome));
        if (--reads->second == 0)
            open.erase(reads);
    };
    std::unique_ptr<GprsLanes> lanes = std::make_unique<GprsLanes>(limits, std::move(context));

    std::set<std::int32_t> heard;
    udp.Bridge = &bridge;
    udp.Ui.AddMonitorLine = Print;
    udp.Store = &store;
    udp.AddressChanged = AddressHistorySink(history);
    udp.TerminalHeard = [&](std::int32_t number) {
        heard.insert(number);
        if (lanes)
            lanes->TerminalHeard(number);
    };
    udp.FrameReceived = [&](const TerminalAddress& from, const std::string& id, const Bytes& frame) {
        if (lanes)
            lanes->OnFrame(from, id, frame);
    };
    if (!StartUdpServer(args.udpPort, udp)) {
        SetDataStore(nullptr);
        Print("不能打开端口" + std::to_string(args.udpPort) + ".");
        return 1;
    }
    // Only a registration in this run tells where a terminal is now.
    for (const TStationEntry& e : entries)
        store.SetStationIp(e.Number, "", 0);
    store.SetQuietHandOver(true);
    const auto pump = [&] {
        bridge.Pump(std::chrono::milliseconds(5));
        lanes->Pump();
    };

    const auto waitUntil = std::chrono::steady_clock::now() + std::chrono::seconds(args.waitSeconds);
    while (!gStopAsked && heard.size() < entries.size() && std::chrono::steady_clock::now() < waitUntil)
        pump();
    if (!gStopAsked)
        Print("已注册的控制点: " + std::to_string(heard.size()) + "/" + std::to_string(entries.size()));

    bool complete = true;
    int sweep = 0;
    while (!gStopAsked && (!args.sweeps || sweep < *args.sweeps)) {
        ++sweep;
        const auto start = std::chrono::steady_clock::now();
        open.clear();
        fared.clear();
        {
            const LaneHandOver handOver(store, station, *lanes, [&](std::int32_t number) { ++open[number]; });
            for (const TStationEntry& entry : entries) {
                TStationRecord r;
                if (!store.GetStation(entry.Number, r))
                    continue;
                Configure(station, r);
                fared[r.Number] = Fared::Normal;
                for (const int item : args.items)
                    station.CurrentRtu().ReadItem(item);
            }
        }
        while (!open.empty() && !gStopAsked)
            pump();
        if (!open.empty()) {
            // Stopped: what was not sent yet stays unsent; the commands in flight may end for a while.
            stopping = true;
            lanes->DropQueued();
            const auto patience = std::chrono::steady_clock::now() + kStopPatience;
            while (lanes->Lanes().InFlight() > 0 && std::chrono::steady_clock::now() < patience)
                pump();
            complete = false;
            Print("收到停止信号, 采集已中止.");
            break;
        }
        int normal = 0;
        int lost = 0;
        int errors = 0;
        for (const auto& [number, how] : fared)
            (how == Fared::Normal ? normal : how == Fared::Lost ? lost : errors) += 1;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Print(SweepLine(sweep, fared.size(), normal, lost, errors, seconds));
        if (args.sweeps && sweep >= *args.sweeps)
            break;
        const auto next = start + std::chrono::seconds(args.intervalSeconds);
        while (!gStopAsked && std::chrono::steady_clock::now() < next)
            pump();
    }
    if (args.sweeps && sweep < *args.sweeps)
        complete = false;
    if (gStopAsked && complete)
        Print("收到停止信号, 采集已结束.");

    store.SetQuietHandOver(false);
    lanes.reset();
    store.LimitLockWaits(std::chrono::steady_clock::now() + kShutdownLockPatience);
    StopUdpServer([&] { bridge.Pump(std::chrono::milliseconds(10)); });
    SetDataStore(nullptr);
    return complete ? 0 : 1;
}

const Registration
    kPoll("poll",
          std::string(kPollUsage) +
              "   the collector: waits up to --wait seconds (default 60) for the terminals to "
              "register, then every --interval seconds (default 300, at least 5) reads the items "
              "(default 113) of every station at once, at most --parallel commands in flight "
              "(default the setting ParallelTerminals, else 1000), and records them in the "
              "history; one line a sweep; --sweeps sweeps, else until SIGTERM or SIGINT; exit "
              "status 0 when every sweep ran to its end",
          Poll);

} // namespace
} // namespace brellis::cli
