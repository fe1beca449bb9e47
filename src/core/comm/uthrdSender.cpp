#include "comm/uthrdSender.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <termios.h>
#include <utility>

#include "comm/Connection.h"
#include "comm/GprsChannel.h"
#include "comm/PortSlots.h"
#include "comm/SerialPort.h"
#include "comm/ThreadPacing.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/RtuData.h"
#include "protocol/Scramble.h"
#include "schedule/SunTable.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "util/Clock.h"
#include "util/Hex.h"
#include "util/Log.h"
#include "util/Strings.h"

namespace brellis {

namespace {

// How long the loop waits for a reply or a task before it looks again by itself: briefly while a reply or
// a task is due, longer when the connection sits idle.
constexpr std::chrono::milliseconds kBusyLook{20};
constexpr std::chrono::milliseconds kIdleLook{200};
constexpr std::chrono::milliseconds kWireLook{1};
constexpr long long kTaskIntervalMs = 1000;
constexpr long long kSendTimeoutMs = 3000;
constexpr int kStatusTimerRetryMs = 12000;
constexpr std::uint8_t kCommSerial = 0;
constexpr std::uint8_t kCommGprs = 2;

std::atomic<bool> gSenderRunning{false};
bool gAllStationsHandOver = false; // touched by the user-interface thread only
// The value of the writes queued now on this thread (the queuing runs on the thread that asked for it).
thread_local std::string tWrittenValue;
std::unique_ptr<TthrdSender> gSender; // touched by the user-interface thread only
TIDataTest* gSinkStore = nullptr;     // the store whose commands go to gSender

// A wait belongs to the sender that sent the command: a new one must neither report the old command as
// failed nor hold its own first command back for it.
void ForgetWaits() {
    for (int slot = 1; slot <= kSlotCount; ++slot)
        PortSlots()[slot].AwaitingReply = false;
}

// Whole ms from `since` to now have passed the limit, or the clock went back past `since`.
bool Elapsed(TDateTime now, TDateTime since, long long limitMs) {
    return MillisecondsBetween(now, since) > limitMs || now < since;
}

// Whether a received entry came through the station's own terminal: its device id, from the address the
// register holds for it.
bool FromOwnTerminal(const Bytes& entry, const TStationRecord& station) {
    return !station.IpAddress.empty() && station.IpPort > 0 && EntryIp(entry) == station.IpAddress &&
           EntryPort(entry) == station.IpPort && EntryDevice(entry) == station.PhoneNumber;
}

// The hexadecimal lines of the internal-use edition: blanks between bytes, eight bytes a line.
std::string HexLines(const Bytes& bytes) {
    return BytesToHex(bytes, true, 8);
}

std::string HexAddress(std::uint8_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(address));
    return text;
}

} // namespace

// ---- TTestTask ------------------------------------------------------------------------------------------

void TTestTask::Clear() {
    ItemId = 0;
    Caption.clear();
    Frame.clear();
    IsWrite = false;
    WaitReply = true;
    AllStations = false;
    Station = TaskStation();
    Value.clear();
}

void TTestTask::AssignTo(TPersistent& dest) const {
    if (auto* task = dynamic_cast<TTestTask*>(&dest)) {
        task->ItemId = ItemId;
        task->Caption = Caption;
        task->Frame = Frame;
        task->IsWrite = IsWrite;
        task->WaitReply = WaitReply;
        task->AllStations = AllStations;
        task->Station = Station;
        task->Value = Value;
        return;
    }
    TPersistent::AssignTo(dest);
}

// ---- TaskQueue -------------------------------------------------------------------------------------------

std::string TaskQueue::KeyOf(const Bytes& frame) {
    return BytesToHex(frame, false);
}

TaskQueue::AddResult TaskQueue::Add(const TTestTask& task) {
    const std::string key = KeyOf(task.Frame);
    std::lock_guard<std::timed_mutex> lock(mutex_);
    for (const auto& queued : tasks_)
        if (queued.first == key)
            return AddResult::Duplicate;
    if (tasks_.size() >= kMaxTasks)
        return AddResult::Full;
    tasks_.emplace_back(key, task);
    return AddResult::Queued;
}

bool TaskQueue::TakeOldest(TTestTask& task, std::chrono::milliseconds wait) {
    const std::unique_lock<std::timed_mutex> lock = LockWithin(mutex_, wait);
    if (!lock.owns_lock() || tasks_.empty())
        return false;
    auto next = std::find_if(tasks_.begin(), tasks_.end(),
                             [](const auto& queued) { return !queued.second.AllStations; });
    if (next == tasks_.end())
        next = tasks_.begin();
    task.Assign(next->second);
    tasks_.erase(next);
    return true;
}

std::size_t TaskQueue::Size() const {
    std::lock_guard<std::timed_mutex> lock(mutex_);
    return tasks_.size();
}

void TaskQueue::Clear() {
    std::lock_guard<std::timed_mutex> lock(mutex_);
    tasks_.clear();
}

// ---- TthrdSender -----------------------------------------------------------------------------------------

TthrdSender::TthrdSender(SenderContext context, std::atomic<bool>& running)
    : context_(std::move(context)), lastLoopTime_(Now()), lastTaskTime_(lastLoopTime_ - 1),
      answered_([store = context_.Store](std::int32_t number, bool answered) {
          // A station deleted meanwhile has no mark to keep.
          store->SetAnswered(number, answered);
      }),
      running_(running) {
    thread_ = StartWorkerThread(running_, [this](std::stop_token stop) { Execute(stop); });
}

TthrdSender::~TthrdSender() {
    thread_.request_stop();
    if (thread_.joinable())
        thread_.join();
    // The marks' writer may wait for the store's own writer, which may wait for the register's lock: both
    // give up by the same moment, and the store waits as long as ever again afterwards.
    context_.Store->LimitLockWaits(std::chrono::steady_clock::now() + context_.MarksPatience);
    answered_.Finish(context_.MarksPatience);
    context_.Store->ClearLockWaitLimit();
}

bool TthrdSender::AddTask(int item, const std::string& caption, const Bytes& frame, bool isWrite,
                          bool waitReply) {
    TTestTask task;
    task.ItemId = item;
    task.Caption = caption;
    task.Frame = frame;
    task.IsWrite = isWrite;
    task.WaitReply = waitReply;
    task.AllStations = gAllStationsHandOver;
    if (isWrite)
        task.Value = tWrittenValue;
    // Already on the user-interface thread, where TestStation is configured.
    const TStation42Test& station = *context_.Station;
    task.Station.Number = station.StationNumber();
    task.Station.Name = station.CurrentRtu().DisplayName();
    task.Station.Address = station.CurrentRtu().Address();
    task.Station.IpAddress = station.IpAddress();
    task.Station.IpPort = station.IpPort();
    task.Station.CommType = station.CommType();
    task.Station.DeviceType = station.CurrentRtu().DeviceType();
    if (Connection().IsRemote())
        task.WaitReply = true;
    const TaskQueue::AddResult result = queue_.Add(task);
    if (result == TaskQueue::AddResult::Full && context_.Ui.AddMonitorLine)
        context_.Ui.AddMonitorLine(QueueFullText(caption));
    if (result != TaskQueue::AddResult::Queued)
        return false;
    SenderWake().Notify();
    return true;
}

void TthrdSender::Execute(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        // Taken before the pass looks for work, so that work coming during the pass ends the wait at once.
        const std::uint64_t seen = SenderWake().Generation();
        bool handledReply = false;
        try {
            handledReply = Pass(stop);
        } catch (const std::exception& e) {
            ForgetWaits();
            LogError("Sender", e.what());
        } catch (...) {
            ForgetWaits();
            LogError("Sender", "unknown exception");
        }
        // An end found before the pass failed is still told.
        TellSettled();
        // Another reply may be waiting behind the one just handled.
        if (!handledReply)
            SenderWake().WaitFor(stop, NextLook(), seen);
    }
    running_ = false;
}

std::chrono::milliseconds TthrdSender::NextLook() const {
    // Replies and new tasks wake the loop; what falls due by time alone (a time-out, the next task's turn,
    // a new working day) is looked at within these bounds. The clock is read afresh on every pass, so a
    // clock that jumps is noticed on the next one.
    for (int slot = 1; slot <= kSlotCount; ++slot)
        if (PortSlots()[slot].AwaitingReply.load())
            return kBusyLook;
    if (queue_.Size() == 0)
        return kIdleLook;
    // On the fast path the next task goes out as soon as the line has been quiet for the gap, a few ms.
    return Connection().AtWireSpeed.load() ? kWireLook : kBusyLook;
}

bool TthrdSender::Pass(const std::stop_token& stop) {
    int slot = 0;
    Bytes entry;
    const bool handledReply = TakeReceived(slot, entry);
    if (handledReply)
        HandleReply(slot, entry);
    else
        CheckTimeouts(stop);
    TellSettled();
    if (stop.stop_requested())
        return false;
    ShowAnsweredFailure();
    // The windows take one task a second; the fast path takes the next one as soon as the quiet gap and
    // the settled reply allow.
    if (Connection().AtWireSpeed.load() || Elapsed(Now(), lastTaskTime_, kTaskIntervalMs))
        SendNextTask();
    CheckWorkingDate();
    CheckClock();
    return handledReply;
}

bool TthrdSender::TakeReceived(int& slot, Bytes& entry) {
    for (int n = 1; n <= kSlotCount; ++n) {
        PortSlot& s = PortSlots()[n];
        const std::unique_lock<std::timed_mutex> lock = LockWithin(s.ReceivedMutex, kListWait);
        if (!lock.owns_lock() || s.Received.empty())
            continue;
        // The same entry twice in a row is one reply that arrived twice.
        while (s.Received.size() >= 2 && s.Received[0] == s.Received[1])
            s.Received.pop_front();
        entry = std::move(s.Received.front());
        s.Received.pop_front();
        slot = n;
        return true;
    }
    return false;
}

void TthrdSender::HandleReply(int slot, const Bytes& entry) {
    if (Connection().GprsChannel.load())
        HandleReplyGprs(slot, entry);
    else
        HandleReplySerial(slot, entry);
}

bool TthrdSender::SettleReply(int slot, int item, const Bytes& frame, const Bytes& lastFrame,
                              const RtuView& rtu) {
    PortSlot& s = PortSlots()[slot];
    const Framing& framing = CurrentFraming();
    // A reply when no command waits (a late one after its time-out, one a line repeated) is still decoded,
    // but it is told as such: it is nobody's outcome.
    const bool awaited = s.AwaitingReply.load();
    if (awaited && !framing.IsReplyTo(lastFrame, frame)) {
        statusText_ = "从" + rtu.Name + "收到了" + "错误的数据.";
        // The command keeps waiting for its own reply; should none come, this is what it got.
        if (unsettled_)
            wrongReply_ = frame;
        return false;
    }
    s.AwaitingReply = false;
    try {
        bool decoded = false;
        RunOnUi([&] { decoded = context_.Station->CurrentRtu().DecodeReply(item, frame, *context_.Data); });
        if (!decoded) {
            statusText_ = "收到错误的回应.";
            if (awaited)
                Settle(SettleOutcome::WrongReply, frame);
            return false;
        }
        if (awaited)
            Settle(SettleOutcome::Answered, frame);
        if (!framing.IsDataReply(frame)) {
            statusText_ = awaited ? "写入" + rtu.Name + "的" + TRtu4::ItemName(item) + "数据成功."
                                  : UnawaitedReplyText(rtu.Name, TRtu4::ItemName(item), true);
            return true;
        }
        const bool remote = Connection().IsRemote();
        currentStation_ = rtu.Number;
        if (remote && item == kItemLoopInputs)
            RunOnUi([&] {
                if (context_.Ui.StationStatus)
                    context_.Ui.StationStatus(rtu.Number, false);
            });
        Post(WM_RTU_DATA, item, 0);
        const bool answers = framing.IsReplyTo(lastFrame, frame);
        const bool mark = Connection().GprsChannel.load() && remote;
        statusText_ = awaited ? "从" + rtu.Name + "收到了正确的" + TRtu4::ItemName(item) + "数据."
                              : UnawaitedReplyText(rtu.Name, TRtu4::ItemName(item), false);
        RunOnUi([&] {
            const UiCallbacks& ui = context_.Ui;
            const int position = ui.PositionOfStation ? ui.PositionOfStation(rtu.Number) : -1;
            if (mark && ui.MarkEntry && position >= 0)
                ui.MarkEntry(position);
            if (answers) {
                if (ui.RunStatusTimerNow)
                    ui.RunStatusTimerNow();
            } else if (ui.SetStatusTimer) {
                ui.SetStatusTimer(kStatusTimerRetryMs);
            }
        });
        return true;
    } catch (...) {
        // A decoder that fails in an unforeseen way leaves the reply unused; the loop goes on.
        if (awaited)
            Settle(SettleOutcome::WrongReply, frame);
        return false;
    }
}

void TthrdSender::HandleReplyGprs(int slot, const Bytes& entry) {
    const Framing& framing = CurrentFraming();
    const bool remote = Connection().IsRemote();
    Bytes frame = entry;
    Bytes lastFrame = PortSlots()[slot].LastSent();
    std::string ip;
    int port = 0;
    if (remote) {
        ip = EntryIp(entry);
        port = EntryPort(entry);
        frame = EntryFrame(entry);
        lastFrame = EntryFrame(lastFrame);
    }
    const std::uint8_t address = framing.AddressOfFrame(frame);
    const int item = framing.ItemOfFrame(frame);

    // The reply belongs to the command sent last when it comes from that command's station: the same
    // terminal (address and, once known, port: several terminals may share one public address) and the
    // same controller address.
    const RtuView rtu = Pending();
    const std::uint8_t rtuAddress = static_cast<std::uint8_t>(rtu.Address);
    const bool matched =
        remote ? (ip == rtu.IpAddress && (rtu.IpPort <= 0 || port == rtu.IpPort) && address == rtuAddress)
               : (address == rtuAddress || item == kItemRtuAddress);

    // A station reporting its loop inputs becomes the selected one.
    if (remote && item == kItemLoopInputs) {
        std::int32_t number = 0;
        // The answering mark only for a report from the station's own terminal.
        bool own = matched;
        if (matched) {
            number = rtu.Number;
        } else {
            TStationRecord reporter;
            RunOnUi([&] {
                if (context_.Store->FindStationByAddress(address, reporter)) {
                    number = reporter.Number;
                    own = FromOwnTerminal(entry, reporter);
                }
            });
        }
        RunOnUi([&] {
            const UiCallbacks& ui = context_.Ui;
            const int position = ui.PositionOfStation ? ui.PositionOfStation(number) : -1;
            if (position >= 0) {
                if (ui.SelectEntry)
                    ui.SelectEntry(position);
                if (own && ui.MarkEntry)
                    ui.MarkEntry(position);
            }
            if (ui.RunStationSelection)
                ui.RunStationSelection();
        });
    }

    if (matched) {
        if (SettleReply(slot, item, frame, lastFrame, rtu) && remote) {
            answered_.Set(rtu.Number, true);
            Post(WM_STATION_ANSWERED, rtu.Number, 1);
        }
    } else if (remote) {
        const bool write = framing.KindOfFrame(frame) == framing.WriteKind();
        const std::string itemName = TRtu4::ItemName(item);
        TStationRecord station;
        bool found = false;
        RunOnUi([&] { found = context_.Store->FindStationByAddress(address, station); });
        if (found) {
            statusText_ = write ? "从控制点" + station.Name + "收到了写入" + itemName + "数据成功的回应."
                                : "从控制点" + station.Name + "收到了" + itemName + "数据.";
            // A controller address alone proves nothing: anybody can put it in a frame. Only the station's
            // own terminal, at the address it proved, counts as the station answering.
            if (FromOwnTerminal(entry, station)) {
                answered_.Set(station.Number, true);
                Post(WM_STATION_ANSWERED, station.Number, 1);
            }
        } else {
            const std::string from = "从地址" + ip + "(" + std::to_string(port) + ")收到了";
            statusText_ = write ? from + "写入" + itemName + "数据成功的回应." : from + itemName + "数据.";
        }
    } else {
        statusText_ = "从地址" + HexAddress(address) + "收到了" + TRtu4::ItemName(item) + "数据.";
    }
    const ShownFrame received{frame, false, item};
    ShowStatus(&received);
}

void TthrdSender::HandleReplySerial(int slot, const Bytes& entry) {
    const Framing& framing = CurrentFraming();
    const Bytes lastFrame = PortSlots()[slot].LastSent();
    const std::uint8_t address = framing.AddressOfFrame(entry);
    // Modbus-style replies do not name their item: the request's item stands for it.
    const int item = framing.ItemOfFrame(lastFrame);
    const RtuView rtu = Pending();
    if (address != static_cast<std::uint8_t>(rtu.Address) && item != kItemRtuAddress)
        statusText_ = "从地址" + HexAddress(address) + "收到了" + TRtu4::ItemName(item) + "数据.";
    else
        SettleReply(slot, item, entry, lastFrame, rtu);
    if (Connection().HexLines.load())
        statusText_ += "\r\n" + HexLines(entry);
    const ShownFrame received{entry, false, item};
    ShowStatus(&received);
}

void TthrdSender::SendNextTask() {
    const TDateTime now = Now();
    lastTaskTime_ = now;
    PortSlot& s = PortSlots()[1];
    const long long gap = Connection().MinSendGap.load();
    const TDateTime received = s.LastReceiveTime.load();
    const TDateTime written = s.LastWriteTime.load();
    const bool clockBack = now < received || now < written;
    if (!clockBack && (MillisecondsBetween(now, received) < gap || MillisecondsBetween(now, written) < gap))
        return;
    if (s.AwaitingReply.load())
        return;
    TTestTask task;
    if (!queue_.TakeOldest(task, kListWait))
        return;
    if (task.IsWrite)
        RunOnUi([&] { context_.Station->CurrentRtu().RefreshRequest(task.ItemId, task.Frame); });
    statusText_ = task.Caption + "..";
    // A command to a GPRS terminal is an entry with the terminal's address in front of the frame.
    const bool entry = Connection().IsRemote() && task.Station.CommType == kCommGprs;
    if (entry)
        TakeProvenAddress(task);
    const ShownFrame sent{entry ? EntryFrame(task.Frame) : task.Frame, true, task.ItemId};
    ShowStatus(&sent);
    pending_ = task.Station;
    hasPending_ = true;
    sent_ = task;
    if (entry)
        sent_.Frame = EntryFrame(task.Frame);
    unsettled_ = true;
    wrongReply_.clear();
    SendFrame(1, task.Frame, task.WaitReply);
}

void TthrdSender::TakeProvenAddress(TTestTask& task) {
    // The register holds a terminal's address only once it has proved itself; a terminal that moved
    // while the command waited in the queue is reached at its new address.
    if (task.Station.Number <= 0)
        return;
    TStationRecord record;
    bool found = false;
    RunOnUi([&] { found = context_.Store->GetStation(task.Station.Number, record); });
    if (!found || record.IpAddress.empty() || record.IpPort <= 0 ||
        EntryDevice(task.Frame) != record.PhoneNumber ||
        (record.IpAddress == task.Station.IpAddress && record.IpPort == task.Station.IpPort))
        return;
    task.Frame = record.IpAddress + ":" + std::to_string(record.IpPort) + ":" + record.PhoneNumber + ":" +
                 EntryFrame(task.Frame);
    task.Station.IpAddress = record.IpAddress;
    task.Station.IpPort = record.IpPort;
}

void TthrdSender::SendFrame(int slot, const Bytes& entry, bool wait) {
    PortSlot& s = PortSlots()[slot];
    s.SendTime = Now();
    s.Written = false;
    s.SetLastSent(entry);
    s.AwaitingReply = wait;
    const RtuView rtu = Pending();
    if (Connection().IsRemote()) {
        if (rtu.CommType == kCommSerial) {
            s.AwaitingReply = true;
            SendSerial(slot, entry, rtu);
        } else if (rtu.CommType == kCommGprs) {
            SendGprs(slot, entry, rtu);
        }
    } else {
        s.AwaitingReply = true;
        SendSerial(slot, entry, rtu);
    }
}

void TthrdSender::SendSerial(int slot, const Bytes& entry, const RtuView& rtu) {
    if (Connection().HexLines.load()) {
        statusText_ = HexLines(entry);
        ShowStatus();
    }
    PortSlot& s = PortSlots()[slot];
    if (!s.IsOpen())
        return;
    // A Modbus reply names no item: whatever the line brought before this command (an answer repeated by
    // the line, a late answer to an earlier command) would be taken for its reply.
    if (CurrentFraming().Kind() == FramingKind::Modbus) {
        ::tcflush(s.Handle.load(), TCIFLUSH);
        const std::unique_lock<std::timed_mutex> lock = LockWithin(s.ReceivedMutex, kListWait);
        if (lock.owns_lock())
            s.Received.clear();
    }
    PutToSend(slot, ScrambleFrame(entry, rtu.DeviceType), false);
}

bool TthrdSender::SendGprs(int slot, const Bytes& entry, const RtuView& rtu) {
    const std::string ip = EntryIp(entry);
    const int port = EntryPort(entry);
    if (ip.empty() || port <= 0) {
        statusText_ = kGprsNotRegisteredText;
        ShowStatus();
        return false;
    }
    RunOnUi([&] { SendGprsDatagram(entry, rtu.DeviceType, context_.Ui.AddMonitorLine); });
    PortSlot& s = PortSlots()[slot];
    s.LastWriteTime = Now();
    s.Written = true;
    // The command's own station waits for its answer; another terminal behind the same address does not.
    if (Connection().IsRemote() && rtu.Number > 0) {
        answered_.Set(rtu.Number, false);
        Post(WM_STATION_ANSWERED, rtu.Number, 0);
    }
    return true;
}

void TthrdSender::CheckTimeouts(const std::stop_token& stop) {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        PortSlot& s = PortSlots()[slot];
        if (!s.AwaitingReply.load())
            continue;
        if (stop.stop_requested())
            return;
        const TDateTime now = Now();
        if (s.Written.load()) {
            if (!Elapsed(now, s.LastWriteTime.load(), Connection().ReplyTimeout.load()))
                continue;
            s.AwaitingReply = false;
            const std::intptr_t item = Connection().GprsChannel.load()
                                           ? kTimeoutItemGprs
                                           : CurrentFraming().ItemOfFrame(s.LastSent());
            const RtuView rtu = Pending();
            currentStation_ = rtu.Number;
            // The station of the command is shown as not answering, whichever is selected now.
            if (Connection().IsRemote())
                RunOnUi([&] {
                    const UiCallbacks& ui = context_.Ui;
                    const int position = ui.PositionOfStation ? ui.PositionOfStation(rtu.Number) : -1;
                    if (ui.UnmarkEntry && position >= 0)
                        ui.UnmarkEntry(position);
                    if (ui.StationStatus)
                        ui.StationStatus(rtu.Number, true);
                });
            Post(WM_RTU_DATA, item, kTimeoutParam);
            statusText_ = "未收到回应.";
            Settle(wrongReply_.empty() ? SettleOutcome::NoReply : SettleOutcome::WrongReply, wrongReply_);
            ShowStatus();
        } else if (Elapsed(now, s.SendTime.load(), kSendTimeoutMs)) {
            s.AwaitingReply = false;
            Settle(SettleOutcome::NotSent, {}, false);
            statusText_ = "向" + Pending().Name + "发送命令失败.";
            ShowStatus();
        }
    }
}

void TthrdSender::Settle(SettleOutcome outcome, const Bytes& reply, bool delivered) {
    // Only the end of the command sent last counts: a late reply after its time-out is not a second end.
    if (!unsettled_)
        return;
    unsettled_ = false;
    if (!context_.CommandSettled)
        return;
    SettledCommand& settled = settled_.emplace();
    settled.Time = Now();
    settled.Station = sent_.Station;
    settled.Item = sent_.ItemId;
    settled.IsWrite = sent_.IsWrite;
    settled.Caption = sent_.Caption;
    settled.Frame = sent_.Frame;
    settled.Reply = reply;
    settled.Outcome = outcome;
    settled.Value = sent_.Value;
    settled.Delivered = delivered;
}

void TthrdSender::TellSettled() {
    // Told after the command's last line is shown, so that whoever follows the ends reads them in order.
    if (!settled_)
        return;
    const SettledCommand settled = std::move(*settled_);
    settled_.reset();
    try {
        context_.CommandSettled(settled);
    } catch (...) {
        // The history never stops the sender.
    }
}

void TthrdSender::CheckWorkingDate() {
    // The day and zone remembered by start-up and the location dialog hold: only a new working date makes
    // new times, so opening a connection never moves them.
    EnsureSunTimesForToday(context_.Longitude, context_.Latitude, context_.TimeZone);
}

void TthrdSender::CheckClock() {
    const TDateTime now = Now();
    if (now < lastLoopTime_) {
        LogError("System Timer error: " + FormatDateTime(lastLoopTime_) + " ==> " + FormatDateTime(now), "");
        const TDateTime dayAgo = now - 1;
        lastTaskTime_ = dayAgo;
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            PortSlot& s = PortSlots()[slot];
            s.LastReceiveTime = dayAgo;
            s.LastWriteTime = dayAgo;
            s.SendTime = dayAgo;
        }
    }
    lastLoopTime_ = now;
}

TthrdSender::RtuView TthrdSender::View() {
    RtuView view;
    RunOnUi([&] {
        const TStation42Test& station = *context_.Station;
        const TRtu42& rtu = station.CurrentRtu();
        view.Name = rtu.DisplayName();
        view.Address = rtu.Address();
        view.IpAddress = station.IpAddress();
        view.Number = station.StationNumber();
        view.IpPort = station.IpPort();
        view.CommType = station.CommType();
        view.DeviceType = rtu.DeviceType();
    });
    return view;
}

TthrdSender::RtuView TthrdSender::Pending() {
    return hasPending_ ? pending_ : View();
}

void TthrdSender::RunOnUi(const std::function<void()>& work) {
    // An exception must not unwind through the user-interface thread's event loop: it is carried back
    // and raised here, where the pass that asked for the work ends.
    std::exception_ptr failure;
    context_.Bridge->RunAndWait([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    if (failure)
        std::rethrow_exception(failure);
}

void TthrdSender::Post(int message, std::intptr_t wParam, std::intptr_t lParam) {
    context_.Bridge->Post(message, wParam, lParam);
}

void TthrdSender::ShowAnsweredFailure() {
    if (const std::optional<std::string> failure = answered_.TakeFailure()) {
        statusText_ = *failure;
        ShowStatus();
    }
}

void TthrdSender::ShowStatus(const ShownFrame* frame) {
    if (statusText_.empty())
        return;
    const std::string text = statusText_;
    RunOnUi([&] {
        const UiCallbacks& ui = context_.Ui;
        if (frame != nullptr && ui.AddMonitorFrameLine)
            ui.AddMonitorFrameLine(text, frame->Frame, frame->Sent, frame->Item);
        else if (ui.AddMonitorLine)
            ui.AddMonitorLine(text);
    });
}

// ---- Start and stop --------------------------------------------------------------------------------------

bool StartSender(const SenderContext& context) {
    if (gSender)
        return true;
    if (context.Bridge == nullptr || context.Station == nullptr || context.Store == nullptr ||
        context.Data == nullptr) {
        WriteLog("系统", "启动线程", "发送命令线程", "失败");
        return false;
    }
    ForgetWaits();
    try {
        gSender = std::make_unique<TthrdSender>(context, gSenderRunning);
    } catch (const std::exception&) {
        WriteLog("系统", "启动线程", "发送命令线程", "失败");
        return false;
    }
    context.Store->SetCommandSink([](int item, const std::string& caption, const Bytes& frame, bool isWrite,
                                     bool waitReply) { AddTask(item, caption, frame, isWrite, waitReply); });
    gSinkStore = context.Store;
    return true;
}

void StopSender(const std::function<void()>& pump) {
    if (!gSender)
        return;
    if (gSinkStore != nullptr)
        gSinkStore->SetCommandSink({});
    gSinkStore = nullptr;
    gSender->Terminate();
    WaitUntilStopped(gSenderRunning, pump);
    gSender.reset();
    ForgetWaits();
}

bool SenderRunning() {
    return gSenderRunning.load();
}

bool AddTask(int item, const std::string& caption, const Bytes& frame, bool isWrite, bool waitReply) {
    return gSender && gSender->AddTask(item, caption, frame, isWrite, waitReply);
}

std::size_t QueuedTasks() {
    return gSender ? gSender->QueuedTasks() : 0;
}

std::size_t FreeTaskRoom() {
    const std::size_t queued = QueuedTasks();
    const std::size_t room = kMaxTasks - kOperatorRoom;
    return queued >= room ? 0 : room - queued;
}

void SetAllStationsHandOver(bool allStations) {
    gAllStationsHandOver = allStations;
}

WrittenValueScope::WrittenValueScope(std::string value)
    : previous_(std::exchange(tWrittenValue, std::move(value))) {}

WrittenValueScope::~WrittenValueScope() {
    tWrittenValue = std::move(previous_);
}

std::int32_t CurrentStationNumber() {
    return gSender ? gSender->CurrentStationNumber() : 0;
}

std::string UnawaitedReplyText(const std::string& rtuName, const std::string& itemName,
                               bool acknowledgement) {
    return acknowledgement ? "从" + rtuName + "收到了写入" + itemName + "数据成功的回应, 但没有命令在等待它."
                           : "从" + rtuName + "收到了" + itemName + "数据, 但没有命令在等待它.";
}

std::string QueueFullText(const std::string& caption) {
    return "命令队列已满(" + std::to_string(kMaxTasks) + "条), 未能加入: " + caption;
}

} // namespace brellis
