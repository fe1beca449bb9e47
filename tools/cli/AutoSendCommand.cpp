// auto-send: the daily automatic sending without the windows, for a tool kept on a server (run it from a
// timer). It opens the GPRS UDP server, waits (at most --wait seconds) for the stations' terminals to
// register in this run, writes every registered station's themes with today's times from the user time
// table in place of sunset and sunrise, and waits for each write to be acknowledged or to fail by the
// sender's own time-outs, however long that takes. Every line is printed as it happens, with the progress
// of the stations. Exit status 0 when every write was acknowledged, 1 otherwise (the stations not done are
// listed; also after SIGTERM or SIGINT), 2 for bad input.
//
// With --parallel N above 1 (default: the setting ParallelTerminals, else 1,000) every registered station is
// written at once through the terminal lanes, each terminal paced as one terminal always is, at most N
// commands in flight and MaxDatagramsPerSecond datagrams a second over all of them; a station's progress
// line comes as it ends. --parallel 1 sends one command at a time through the sender, as ever.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "Cli.h"
#include "LaneRun.h"
#include "MainThreadUi.h"
#include "app/AllStationsJob.h"
#include "app/AutoRunRules.h"
#include "app/HistoryLink.h"
#include "app/Settings.h"
#include "comm/Connection.h"
#include "comm/GprsChannel.h"
#include "comm/GprsLanes.h"
#include "comm/PortSlots.h"
#include "comm/UiBridge.h"
#include "comm/uthrdSender.h"
#include "protocol/DataStore.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/RtuData.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "util/Clock.h"
#include "util/Log.h"
#include "util/Paths.h"
#include "util/SingleInstance.h"
#include "util/Strings.h"

namespace brellis::cli {
namespace {

struct AutoSendArgs {
    std::array<std::string, kAutoRunThemeCount> themes; // "-" or empty: none
    int udpPort = 0;
    int waitSeconds = 600;
    std::optional<int> parallel; // commands in flight at once; not given: the setting, else kDefaultParallel
};

// Commands in flight at once when neither --parallel nor the setting says.
constexpr int kDefaultParallel = 1000;
constexpr int kMaxParallel = 100000;

AutoSendArgs ParseArgs(const Context& ctx) {
    const std::string usage =
        "auto-send --themes NORMAL,WEEKEND,HOLIDAY --udp-port P [--wait S] [--parallel N]"
        "   (theme names from the library, - for none)";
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
        } else if (word == "--parallel") {
            args.parallel = static_cast<int>(ParseInteger(value, 1, kMaxParallel, "parallel"));
        } else {
            throw UsageError("usage: brellis-cli " + usage);
        }
    }
    if (!themes || args.udpPort == 0)
        throw UsageError("usage: brellis-cli " + usage);
    return args;
}

std::string TerminalsInUseLine(const std::string& folder) {
    return "数据目录" + folder + "中的登记簿正被另一个程序使用(另一次自动发送或窗口程序), 自动发送已取消.";
}

// How long stopping may wait for a register locked by another process before it says what was not saved.
constexpr std::chrono::milliseconds kShutdownLockPatience{2000};

// How long the sender may sit idle with writes of the run still open before they count as lost.
constexpr std::chrono::milliseconds kLostWriteMs{2000};

// One write of the run, from its hand-over to the sender until the sender says how it ended. A write is
// known by its station's register number and its item: the frame's address byte cannot tell stations
// apart once the register holds more than 256 of them.
struct PendingWrite {
    std::int32_t Station = 0;
    int Item = 0;
};

// The ends of the commands, handed over by the sender thread and taken by the run on the main thread.
class SettledInbox {
public:
    void Put(const SettledCommand& command) {
        const std::lock_guard<std::mutex> lock(mutex_);
        settled_.push_back(command);
    }
    std::deque<SettledCommand> Take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(settled_, {});
    }

private:
    std::mutex mutex_;
    std::deque<SettledCommand> settled_;
};

// Every registered station's writes at once through the lanes, each station's progress line as its last
// write ends (or its first fails: its turn is over). The stations not done are added to `failed`.
void WriteOnLanes(GprsLanes& lanes, std::function<void(const SettledCommand&)>& settledHook,
                  TIDataTest& store, TStation42Test& station, const std::vector<TStationEntry>& entries,
                  const std::array<TTheme, kAutoRunThemeCount>& themes, TDateTime on, TDateTime off,
                  const std::function<bool(std::int32_t)>& registered, const std::function<void()>& pump,
                  std::set<std::int32_t>& failed) {
    const int total = static_cast<int>(entries.size());
    std::map<std::int32_t, int> open; // the station's writes not ended yet
    std::map<std::int32_t, std::string> names;
    std::set<std::int32_t> done;
    const auto finish = [&](std::int32_t number) {
        if (!done.insert(number).second)
            return;
        open.erase(number);
        Print("进度: 控制点 " + std::to_string(done.size()) + "/" + std::to_string(total) + " " +
              names[number] + (failed.count(number) != 0 ? " 未完成." : " 已完成."));
    };
    settledHook = [&](const SettledCommand& command) {
        const std::int32_t number = command.Station.Number;
        const auto write = open.find(number);
        if (!command.IsWrite || write == open.end())
            return; // its station had failed already
        if (command.Outcome != SettleOutcome::Answered) {
            failed.insert(number);
            finish(number);
        } else if (--write->second == 0) {
            finish(number);
        }
    };
    TStationRecord record;
    std::optional<LaneHandOver> handOver;
    handOver.emplace(store, station, lanes, [&](std::int32_t number) { ++open[number]; });
    for (const TStationEntry& entry : entries) {
        names[entry.Number] = entry.Name;
        if (!registered(entry.Number) || !store.GetStation(entry.Number, record)) {
            Print("控制点" + entry.Name + "尚未注册.");
            failed.insert(entry.Number);
            finish(entry.Number);
            continue;
        }
        Configure(station, record);
        for (const AutoSendStep& step : AutoSendSteps(record.Name, themes, on, off)) {
            Print(step.Line);
            if (step.Item != 0)
                WriteAutoRunTheme(station.CurrentRtu(), step.Item, step.Theme);
        }
        if (open.count(record.Number) == 0)
            finish(record.Number); // nothing to write
    }
    handOver.reset();
    while (!gStopAsked && done.size() < entries.size()) {
        pump();
        lanes.Pump();
    }
    settledHook = {};
    if (gStopAsked)
        Print("收到停止信号, 自动发送已中止.");
    for (const TStationEntry& e : entries)
        if (done.count(e.Number) == 0)
            failed.insert(e.Number);
}

int AutoSend(Context& ctx) {
    const AutoSendArgs args = ParseArgs(ctx);
    if (!ctx.options.edition->GprsChannel)
        throw UsageError("auto-send needs --edition gprs");
    TIDataTest store(ctx.options.dataDir.empty() ? "." : ctx.options.dataDir);
    // The reason of a failure that only the day log can hold (a register that cannot be written) is kept
    // beside the data, as the windows keep theirs.
    SetLogFolder(store.Folder() + "/Log");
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
        Print(kNoUserTimesLine);
        return 1;
    }

    std::vector<TStationEntry> entries;
    store.ListStations(entries);
    // Nothing to send to is no success (a register that is missing or empty, a wrong --data-dir).
    if (entries.empty()) {
        Print("登记簿中没有控制点");
        return 1;
    }
    const StopSignals signals;
    MainThreadUi bridge;
    const int total = static_cast<int>(entries.size());
    std::set<std::int32_t> failed;
    std::set<std::int32_t> heard;    // the station's terminal registered (or sent) in this run
    std::deque<PendingWrite> writes; // handed over and not settled yet, in hand-over order
    SettledInbox inbox;

    // The station's other writes are not waited for either: its turn is over.
    const auto fail = [&](std::int32_t number) {
        failed.insert(number);
        std::erase_if(writes, [&](const PendingWrite& w) { return w.Station == number; });
    };
    // Each command the sender sent ends once, as the task it took from the queue: its own station and
    // item, whatever address byte the reply carried.
    const auto takeSettled = [&] {
        for (const SettledCommand& command : inbox.Take()) {
            if (!command.IsWrite)
                continue;
            const auto write = std::find_if(writes.begin(), writes.end(), [&](const PendingWrite& w) {
                return w.Station == command.Station.Number && w.Item == command.Item;
            });
            if (write == writes.end())
                continue; // its station had failed already
            writes.erase(write);
            if (command.Outcome != SettleOutcome::Answered)
                fail(command.Station.Number);
        }
    };
    UiCallbacks ui;
    ui.AddMonitorLine = [](const std::string& line) { Print(line); };

    // One program at a time answers for the terminals of a register: a second run (or the GPRS window) on
    // the same folder would clear the addresses the first one is sending to.
    SingleInstanceLock terminals;
    if (!terminals.TryAcquireAt(store.TerminalsLockPath())) {
        Print(TerminalsInUseLine(store.Folder()));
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
    RtuData data;
    UdpContext udp;
    udp.Bridge = &bridge;
    udp.Ui = ui;
    udp.Store = &store;
    const std::string settingsFile = store.Folder() + "/" + SettingsFileName(ctx.options.edition->program);
    const LaneSettings laneSettings = LoadLaneSettings(settingsFile);
    const int parallel = args.parallel.value_or(laneSettings.ParallelTerminals.value_or(kDefaultParallel));
    // Many terminals at once: the lanes take the terminals' frames and follow each write to its end.
    std::unique_ptr<GprsLanes> lanes;
    std::function<void(const SettledCommand&)> laneSettled;
    std::function<void(const SettledCommand&)> laneHistory;
    TStation42Test checker(info);
    if (parallel > 1) {
        const LaneLimits limits = RunLaneLimits(parallel, laneSettings);
        GprsLanesContext context;
        context.Store = &store;
        context.Show = Print;
        context.Settled = [&](const SettledCommand& command) {
            if (laneHistory)
                laneHistory(command);
            if (laneSettled)
                laneSettled(command);
        };
        context.Check = [&](const SettledCommand& command, const Bytes& reply) {
            RtuData scratch;
            return checker.CurrentRtu().DecodeReply(command.Item, reply, scratch);
        };
        context.MarksPatience = kShutdownLockPatience;
        lanes = std::make_unique<GprsLanes>(limits, std::move(context));
        udp.FrameReceived = [&](const TerminalAddress& from, const std::string& id, const Bytes& frame) {
            if (lanes)
                lanes->OnFrame(from, id, frame);
        };
    }
    udp.TerminalHeard = [&](std::int32_t number) {
        heard.insert(number);
        if (lanes)
            lanes->TerminalHeard(number);
    };
    std::string bad;
    if (!ParseNetworks(LoadSystemSettings(settingsFile).AllowedNetworks, udp.AllowedNetworks, bad)) {
        SetDataStore(nullptr);
        Print(AllowedNetworksErrorText(bad));
        return 1;
    }
    if (!StartUdpServer(args.udpPort, udp)) {
        SetDataStore(nullptr);
        Print("不能打开端口" + std::to_string(args.udpPort) + ".");
        return 1;
    }
    // An address stored by an earlier run or by the windows may belong to a terminal that has restarted
    // since: only a registration in this run tells where a terminal is now. The port is ours now, and no
    // datagram is handled before the first pump below, so no registration of this run is lost.
    for (const TStationEntry& e : entries)
        store.SetStationIp(e.Number, "", 0);
    SenderContext sender;
    sender.Bridge = &bridge;
    sender.Ui = ui;
    sender.Station = &station;
    sender.Store = &store;
    sender.Data = &data;
    sender.MarksPatience = kShutdownLockPatience;
    // Every command goes into the station history as the windows keep it (not with --no-history), so that
    // a daily write that fails raises the failed-write alarm.
    std::shared_ptr<HistoryRecorder> history;
    if (ctx.options.history)
        history = OpenHistoryRecorder(store.Folder(),
                                      store.Folder() + "/" + SettingsFileName(ctx.options.edition->program),
                                      [](const std::string& problem) {
                                          std::cerr << "brellis-cli: " << problem << "\n" << std::flush;
                                      });
    laneHistory = HistorySink(history);
    sender.CommandSettled = [&inbox, record = HistorySink(history)](const SettledCommand& command) {
        if (record)
            record(command);
        inbox.Put(command);
    };
    if (!lanes)
        StartSender(sender);
    store.SetQuietHandOver(true);
    const auto pump = [&] { bridge.Pump(std::chrono::milliseconds(20)); };

    // --wait bounds only this wait: once the terminals had their time, the run goes on until every station
    // has been written or has failed by the sender's own time-outs, however long a city takes.
    const auto registered = [&](std::int32_t number) {
        TStationRecord record;
        return heard.count(number) != 0 && store.GetStation(number, record) && !record.IpAddress.empty();
    };
    // Counted first: a city's register is not read through on every look while its terminals register.
    const auto allRegistered = [&] {
        return heard.size() >= entries.size() &&
               std::all_of(entries.begin(), entries.end(),
                           [&](const TStationEntry& e) { return registered(e.Number); });
    };
    const auto registrationDeadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(args.waitSeconds);
    while (!gStopAsked && !allRegistered() && std::chrono::steady_clock::now() < registrationDeadline)
        pump();
    if (!gStopAsked)
        Print("已注册的控制点: " +
              std::to_string(std::count_if(entries.begin(), entries.end(),
                                           [&](const TStationEntry& e) { return registered(e.Number); })) +
              "/" + std::to_string(total));

    if (lanes) {
        WriteOnLanes(
            *lanes, laneSettled, store, station, entries, themes, on, off, registered,
            [&] { bridge.Pump(std::chrono::milliseconds(5)); }, failed);
    } else {
        // The writes go through this sink, so that one the queue refuses fails at once instead of being
        // waited for.
        bool refused = false;
        store.SetCommandSink(
            [&](int item, const std::string& caption, const Bytes& frame, bool isWrite, bool waitReply) {
                refused = !AddTask(item, caption, frame, isWrite, waitReply);
            });
        const auto hasWrites = [&](std::int32_t number) {
            return std::any_of(writes.begin(), writes.end(),
                               [&](const PendingWrite& w) { return w.Station == number; });
        };
        AllStationsJob job(total, kAutoRunThemeCount);
        int progress = 0; // stations reported as done, in list order
        auto idleSince = std::chrono::steady_clock::time_point::max();
        while (!gStopAsked && (!job.Finished() || !writes.empty())) {
            while (const std::optional<int> position = job.Next(FreeTaskRoom())) {
                TStationRecord record;
                const TStationEntry& entry = entries[static_cast<std::size_t>(*position)];
                if (!registered(entry.Number) || !store.GetStation(entry.Number, record)) {
                    Print("控制点" + entry.Name + "尚未注册.");
                    fail(entry.Number);
                    continue;
                }
                Configure(station, record);
                for (const AutoSendStep& step : AutoSendSteps(record.Name, themes, on, off)) {
                    Print(step.Line);
                    if (step.Item == 0)
                        continue;
                    writes.push_back({record.Number, step.Item});
                    WriteAutoRunTheme(station.CurrentRtu(), step.Item, step.Theme);
                    if (refused)
                        fail(record.Number);
                }
            }
            pump();
            takeSettled();
            // Every command the sender takes ends by its reply or its time-outs and is handed back above.
            // Should one ever be lost (a pass of the sender that failed), the sender sits idle with writes
            // still open: after a while they count as failed rather than holding the run for ever.
            const bool idle = QueuedTasks() == 0 && !PortSlots()[1].AwaitingReply.load() && !writes.empty();
            const auto now = std::chrono::steady_clock::now();
            if (!idle)
                idleSince = std::chrono::steady_clock::time_point::max();
            else if (idleSince == std::chrono::steady_clock::time_point::max())
                idleSince = now;
            else if (now - idleSince > kLostWriteMs)
                for (const PendingWrite& w : std::deque<PendingWrite>(writes))
                    fail(w.Station);
            while (progress < job.Done() && !hasWrites(entries[static_cast<std::size_t>(progress)].Number)) {
                const TStationEntry& e = entries[static_cast<std::size_t>(progress++)];
                Print("进度: 控制点 " + std::to_string(progress) + "/" + std::to_string(total) + " " +
                      e.Name + (failed.count(e.Number) != 0 ? " 未完成." : " 已完成."));
            }
        }
        const bool stopped = gStopAsked.load();
        if (stopped)
            Print("收到停止信号, 自动发送已中止.");
        // Stations whose turn did not come or did not end are not done either.
        for (const PendingWrite& w : writes)
            failed.insert(w.Station);
        for (std::size_t p = static_cast<std::size_t>(progress); p < entries.size(); ++p)
            if (p >= static_cast<std::size_t>(job.Done()) || hasWrites(entries[p].Number))
                failed.insert(entries[p].Number);
    }

    store.SetQuietHandOver(false);
    // A register locked by another process must not hold up the end: a registration handled while the
    // threads stop gives up on the lock as the answered marks do; the day log keeps what was not saved
    // (the next run learns the addresses anew anyway).
    StopSender(pump);
    // The last answered marks, within the same patience.
    lanes.reset();
    store.LimitLockWaits(std::chrono::steady_clock::now() + kShutdownLockPatience);
    StopUdpServer(pump);
    SetDataStore(nullptr);
    if (failed.empty())
        return 0;
    std::string line = "未完成的控制点:";
    for (const TStationEntry& e : entries)
        if (failed.count(e.Number) != 0)
            line += " " + e.Name;
    Print(line);
    return 1;
}

const Registration kAutoSend(
    "auto-send",
    "auto-send --themes NORMAL,WEEKEND,HOLIDAY --udp-port P [--wait S] [--parallel N]  (--edition gprs; "
    "N commands in flight at once, default the setting ParallelTerminals, else 1000; 1: one at a time)",
    AutoSend);

} // namespace
} // namespace brellis::cli
