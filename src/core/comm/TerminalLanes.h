// Many GPRS terminals served at once. Each station's terminal is a lane: its own queue, at most one command
// in flight, its own pacing (the gap a terminal needs after its last datagram and the time between two of its
// commands), its own reply time-out and retries, and its own reply matching: a frame is taken only by the
// lane of the terminal it came from (address, port and device ID), and only as the reply to that lane's
// command in flight. Over all lanes two bounds hold: how many commands are in flight at once, and how many
// datagrams go out a second.
//
// The decisions only, without sockets or threads: the caller learns the terminals' proven addresses from the
// channel, hands its commands in, feeds it the frames that arrive and looks at it from one thread's loop
// (Tick), and sends what it is told to send. Used on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "comm/TerminalClaims.h"
#include "comm/uthrdSender.h"
#include "util/Bytes.h"
#include "util/DateTime.h"

namespace brellis {

// The bounds and the pacing. The pacing defaults are what one terminal gets in remote mode today.
struct LaneLimits {
    int InFlight = 1;              // commands in flight over all lanes at once
    int DatagramsPerSecond = 2000; // commands sent a second over all lanes
    long long ReplyTimeoutMs = 15000;
    long long MinGapMs = 3000; // quiet on a terminal (its last command or datagram) before its next command
    long long TaskIntervalMs = 1000; // from one command of a terminal to its next
    int Retries = 0;                 // a command that got no reply is sent again this many times
};

// One command for a station's terminal.
struct LaneCommand {
    TaskStation Station; // Number (the lane), Name, Address (the controller's), DeviceType
    int Item = 0;
    std::string Caption;
    Bytes Frame; // the controller frame, without the terminal's address in front
    bool IsWrite = false;
    bool Operator = false; // the operator's own command: ahead of the queued work of its lane
    std::string Value;     // a write's value as the history keeps it
};

// A datagram to send now: the frame for the terminal at To.
struct LaneSend {
    std::int32_t Station = 0;
    TerminalAddress To;
    std::string DeviceId;
    Bytes Frame;
    std::uint8_t DeviceType = 0;
    int Item = 0;
    std::string Caption;
    int Attempt = 1; // 2 and more: sent again after no reply, or to the terminal's new address
};

// What a step of the lanes brought about, in order.
struct LaneOutput {
    std::vector<LaneSend> Sends;
    std::vector<SettledCommand> Settled;
    // Stations whose commands could not go out as their terminal never registered; each named once until
    // its terminal registers.
    std::vector<std::int32_t> NotRegistered;

    bool Empty() const { return Sends.empty() && Settled.empty() && NotRegistered.empty(); }
    void Clear() {
        Sends.clear();
        Settled.clear();
        NotRegistered.clear();
    }
};

// What became of a frame handed to the lanes.
enum class LaneFrame {
    Taken,      // the reply to the command in flight of the terminal it came from
    NotAwaited, // from a lane's terminal, but no command of it waits for this frame (shown, not taken)
    Stranger,   // from an address and device ID no lane has (shown, not taken)
};

class TerminalLanes {
public:
    // Decides whether a reply that fits its command is usable (the controller object's decoder); without
    // one every fitting reply is.
    using ReplyCheck = std::function<bool(const SettledCommand& command, const Bytes& reply)>;

    explicit TerminalLanes(LaneLimits limits, ReplyCheck check = {});

    // The station's terminal: its device ID and proven address (empty: it has not registered). A command in
    // flight to another address goes again to the new one, and only the new one's reply is taken.
    void SetTerminal(std::int32_t station, const std::string& deviceId, const TerminalAddress& at);
    // Queues the command in its station's lane.
    void Submit(LaneCommand command);
    // Sends what is due within the bounds, ends commands whose time is up.
    void Tick(TDateTime now, LaneOutput& out);
    LaneFrame OnFrame(const TerminalAddress& from, const std::string& deviceId, const Bytes& frame,
                      TDateTime now, LaneOutput& out);
    // Drops every queued command (a stop): they end as not sent. The commands in flight keep their turn.
    void DropQueued(TDateTime now, LaneOutput& out);

    std::size_t InFlight() const { return inFlight_; }
    std::size_t Queued() const { return queued_; }
    bool Idle() const { return inFlight_ == 0 && queued_ == 0; }
    // The station whose terminal is at the address with the device ID; 0 when none.
    std::int32_t StationAt(const TerminalAddress& at, const std::string& deviceId) const;
    const LaneLimits& Limits() const { return limits_; }

private:
    struct Flight {
        LaneCommand Command;
        TerminalAddress To;
        TDateTime SentAt = 0;
        int Attempt = 1;
        int Tries = 1;       // sends that count against the retries
        bool Resend = false; // the terminal moved: send again to its new address
        Bytes WrongReply;    // a frame from the terminal that did not fit, kept should no reply come
    };
    struct Lane {
        std::int32_t Station = 0;
        std::string DeviceId;
        TerminalAddress At;
        std::deque<LaneCommand> Queue;
        std::optional<Flight> InFlight;
        TDateTime LastSent = 0;     // the last command sent (0: never)
        TDateTime LastActivity = 0; // the last datagram to or from the terminal (0: none)
        bool NotRegisteredSaid = false;
        bool Waiting = false; // listed in waiting_
    };

    static std::string Key(const TerminalAddress& at, const std::string& deviceId);
    Lane& LaneOf(std::int32_t station);
    void MarkWaiting(Lane& lane);
    bool Ready(const Lane& lane, TDateTime now) const;
    void Send(Lane& lane, TDateTime now, LaneOutput& out);
    void Settle(Lane& lane, SettleOutcome outcome, const Bytes& reply, TDateTime now, LaneOutput& out,
                bool delivered = true);
    void RefuseQueue(Lane& lane, TDateTime now, LaneOutput& out);
    void Refill(TDateTime now);

    LaneLimits limits_;
    ReplyCheck check_;
    std::unordered_map<std::int32_t, Lane> lanes_;
    std::unordered_map<std::string, std::int32_t> byAddress_; // "ip:port:device" -> station
    std::deque<std::int32_t> waiting_;                        // lanes with work queued, in order of arrival
    std::vector<std::int32_t> flying_;                        // lanes with a command in flight
    std::size_t inFlight_ = 0;
    std::size_t queued_ = 0;
    double tokens_ = 0;
    TDateTime lastRefill_ = 0;
};

} // namespace brellis
