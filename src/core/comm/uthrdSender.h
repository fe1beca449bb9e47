// Command tasks and the sender thread: every controller command becomes a task in one bounded queue, and
// one worker sends the tasks one at a time on port slot 1 (or through the GPRS channel), waits for the
// matching reply or gives up after a time-out, lets the controller object decode the reply, writes one
// line for the operator and posts a window message so that the pages can show the values. On the command
// line's fast path (Connection().AtWireSpeed) a task goes out as soon as the last one is settled and the
// line has been quiet for MinSendGap, instead of one task a second. The same thread
// keeps today's sunset and sunrise current and notices a system clock that was set back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "comm/AnsweredMarks.h"
#include "comm/UiBridge.h"
#include "protocol/DataStore.h"
#include "util/Bytes.h"
#include "util/DateTime.h"

namespace brellis {

class TStation42Test;
class TIDataTest;
struct RtuData;

// The station a command is meant for, taken from TestStation when the command is queued: loops over many
// stations select each in turn and queue, so by the time the reply comes another station is selected.
struct TaskStation {
    std::int32_t Number = 0; // register number; 0 on the direct cable
    std::string Name;        // the controller's display name
    std::int32_t Address = 0;
    std::string IpAddress;
    std::int32_t IpPort = 0;
    std::uint8_t CommType = 0;
    std::uint8_t DeviceType = 0;
};

// One queued controller command.
class TTestTask : public TPersistent {
public:
    int ItemId = 0;
    std::string Caption;  // what the operator is told while the command goes out
    Bytes Frame;          // with the remote prefix in remote mode
    bool IsWrite = false; // refreshed just before sending
    bool WaitReply = true;
    bool AllStations = false; // handed over by an operation over every station, not by the operator
    TaskStation Station;
    std::string Value; // a write's value as the station history keeps it; empty when the frame tells it

    void Clear();

protected:
    void AssignTo(TPersistent& dest) const override;
};

inline constexpr std::size_t kMaxTasks = 300;
// Places of the queue that an operation over every station leaves to the operator's own commands (a button,
// the cyclic status read): at 1,000 stations such an operation keeps the queue busy for most of an hour.
inline constexpr std::size_t kOperatorRoom = 30;

// The task queue: oldest first, keyed by the frame's upper-case hexadecimal text so that the same frame
// is never queued twice, except that the operator's own commands go before the work of an operation over
// every station still waiting. A full queue refuses new tasks: dropping the oldest would lose a command the
// operator was already told about.
class TaskQueue {
public:
    enum class AddResult { Queued, Duplicate, Full };

    // The key of a frame: two upper-case digits a byte, no separators.
    static std::string KeyOf(const Bytes& frame);

    // Waits as long as it takes for the queue.
    AddResult Add(const TTestTask& task);
    // Takes the oldest of the operator's tasks, or else the oldest task, waiting at most `wait` for the
    // queue; false when none was taken.
    bool TakeOldest(TTestTask& task, std::chrono::milliseconds wait);
    std::size_t Size() const;
    void Clear();

private:
    mutable std::timed_mutex mutex_;
    std::deque<std::pair<std::string, TTestTask>> tasks_; // guarded by mutex_
};

// How a command ended, for the station history: its reply, a reply that did not fit, none within the
// time-out, or it could not be sent at all (a GPRS terminal not registered, a port that took nothing).
enum class SettleOutcome { Answered, WrongReply, NoReply, NotSent };

struct SettledCommand {
    TDateTime Time = 0; // when it ended
    TaskStation Station;
    int Item = 0;
    bool IsWrite = false;
    std::string Caption;
    Bytes Frame; // as sent, without the remote prefix
    Bytes Reply; // empty without one
    SettleOutcome Outcome = SettleOutcome::NoReply;
    std::string Value;     // the task's Value
    bool Delivered = true; // false: it never got out (a closed port, a terminal not registered)
};

// What the sender works with, handed over at start: the UI bridge and window actions, TestStation (whose
// controller object is CurrentRtu), the store, the decoded data, and the place for the daily sun times
// (used only while no day has been computed yet: after that the place and zone remembered with the day
// hold, see EnsureSunTimesForToday).
// The objects belong to the caller and outlive the sender.
struct SenderContext {
    UiBridge* Bridge = nullptr;
    UiCallbacks Ui;
    TStation42Test* Station = nullptr;
    TIDataTest* Store = nullptr;
    RtuData* Data = nullptr;
    double Longitude = 0;
    double Latitude = 0;
    double TimeZone = 8;
    // Called on the sender thread once for every command that went out and ended; it must only hand the
    // record on (the history's queue), never wait.
    std::function<void(const SettledCommand&)> CommandSettled;
    // How long stopping the sender may wait for the register's lock to write the last answered marks
    // (another process may hold it for many seconds). The windows stop on the user-interface thread and
    // give none; brellis-cli gives 2 s. What is not written is told in the day log and on standard error.
    std::chrono::milliseconds MarksPatience{0};
};

class TthrdSender {
public:
    // Starts the loop with the running flag (owned by the caller) set; the loop clears it when it ends.
    // Throws std::system_error when no thread can be created.
    TthrdSender(SenderContext context, std::atomic<bool>& running);
    // Ends the loop, then the answered marks' writer within the context's MarksPatience.
    ~TthrdSender();
    TthrdSender(const TthrdSender&) = delete;
    TthrdSender& operator=(const TthrdSender&) = delete;

    void Terminate() { thread_.request_stop(); }

    // User-interface thread; the task belongs to the station TestStation is now. False when the same frame
    // is already queued or the queue is full (the data monitor is told).
    bool AddTask(int item, const std::string& caption, const Bytes& frame, bool isWrite, bool waitReply);
    std::size_t QueuedTasks() const { return queue_.Size(); }
    // The register number of the station whose command was settled last (by a reply or a time-out).
    std::int32_t CurrentStationNumber() const { return currentStation_.load(); }

private:
    using RtuView = TaskStation;

    void Execute(const std::stop_token& stop);
    // True when it handled a reply.
    bool Pass(const std::stop_token& stop);
    // How long to wait for work before the next pass.
    std::chrono::milliseconds NextLook() const;
    bool TakeReceived(int& slot, Bytes& entry);
    void HandleReply(int slot, const Bytes& entry);
    void HandleReplyGprs(int slot, const Bytes& entry);
    void HandleReplySerial(int slot, const Bytes& entry);
    // The part common to both editions once a reply is known to come from CurrentRtu; true when decoded.
    bool SettleReply(int slot, int item, const Bytes& frame, const Bytes& lastFrame, const RtuView& rtu);
    void SendNextTask();
    // A GPRS task goes to the address its station's terminal has proved last.
    void TakeProvenAddress(TTestTask& task);
    void SendFrame(int slot, const Bytes& entry, bool wait);
    void SendSerial(int slot, const Bytes& entry, const RtuView& rtu);
    bool SendGprs(int slot, const Bytes& entry, const RtuView& rtu);
    void CheckTimeouts(const std::stop_token& stop);
    void CheckWorkingDate();
    void CheckClock();

    // TestStation as it is now (user-interface thread work).
    RtuView View();
    // The station of the command sent last, or TestStation's when none was sent yet.
    RtuView Pending();
    void RunOnUi(const std::function<void()>& work);
    void Post(int message, std::intptr_t wParam, std::intptr_t lParam);
    // The frame a monitor line reports: a command sent or a reply received.
    struct ShownFrame {
        Bytes Frame;
        bool Sent = false;
        int Item = -1;
    };
    // Hands StatusText to the data monitor, with the frame it reports if any, and waits until it is there.
    void ShowStatus(const ShownFrame* frame = nullptr);
    // A mark of the register that could not be written is told once in the data monitor.
    void ShowAnsweredFailure();

    SenderContext context_;
    TaskQueue queue_;
    std::atomic<std::int32_t> currentStation_{0};
    // The sender thread's own state.
    TDateTime lastLoopTime_;
    TDateTime lastTaskTime_;
    std::string statusText_;
    bool hasPending_ = false;
    RtuView pending_; // the station of the last task sent
    TTestTask sent_;  // the last task sent, until its end is told to CommandSettled
    bool unsettled_ = false;
    Bytes wrongReply_; // a reply that did not fit the command still waiting
    // Notes the end of the command sent last (once); TellSettled hands it to CommandSettled after the
    // pass has shown the command's last line.
    void Settle(SettleOutcome outcome, const Bytes& reply, bool delivered = true);
    void TellSettled();
    std::optional<SettledCommand> settled_;
    // Kept off this thread's way: the register may be locked by another process for seconds.
    AnsweredMarks answered_;

    std::atomic<bool>& running_;
    std::jthread thread_; // last: starts once everything above is ready
};

// Creates the sender unless it exists and connects the store's commands to AddTask; true when it exists
// afterwards. A new sender starts with no slot waiting for a reply. A thread that cannot be created gives the
// log line "系统 启动线程 发送命令线程 失败".
bool StartSender(const SenderContext& context);
// Disconnects the store, asks the sender to end, calls pump (may be empty) until its running flag is
// clear, then forgets it with the tasks still queued and clears every slot's wait for a reply.
void StopSender(const std::function<void()>& pump);
bool SenderRunning();
// Queues a command with the running sender; nothing without one. User-interface thread. True when the task
// was queued, false without a sender or when the same frame is already queued.
bool AddTask(int item, const std::string& caption, const Bytes& frame, bool isWrite, bool waitReply);
// Tasks waiting in the running sender's queue (0 without one).
std::size_t QueuedTasks();
// Room left in the running sender's queue for an operation over every station: the queue less the places
// kept for the operator's commands, less every task waiting (kMaxTasks - kOperatorRoom without a sender).
std::size_t FreeTaskRoom();
// While set (user-interface thread), queued commands belong to an operation over every station.
void SetAllStationsHandOver(bool allStations);

// While one lives, the writes queued on its thread carry `value` into the station history: the schedule
// pages say which theme they write ("普通方案: 回路1-8 日落开灯, 日出关闭."), which the frame alone does
// not tell a reader. Scopes nest; the innermost holds.
class WrittenValueScope {
public:
    explicit WrittenValueScope(std::string value);
    ~WrittenValueScope();
    WrittenValueScope(const WrittenValueScope&) = delete;
    WrittenValueScope& operator=(const WrittenValueScope&) = delete;

private:
    std::string previous_;
};
// The running sender's CurrentStationNumber (0 without one).
std::int32_t CurrentStationNumber();
// The data monitor's line for a reply that came while no command waited for one (a late reply after its
// time-out, a reply repeated by the line): decoded, but nobody's outcome.
std::string UnawaitedReplyText(const std::string& rtuName, const std::string& itemName, bool acknowledgement);
// The full-queue line of the data monitor for a command that was not queued.
std::string QueueFullText(const std::string& caption);

} // namespace brellis
