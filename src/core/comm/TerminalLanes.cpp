/*
 * Schedules commands to GPRS terminals, one lane per station, each lane holding a queue and at
 * most one command in flight. Submit queues work and puts the lane on the waiting list; Tick
 * sends, resends and times out commands within the in-flight bound, the per-lane gaps and a token
 * bucket of datagrams per second; OnFrame matches replies by sender address and device ID. Every
 * command ends as a SettledCommand in the output, answered, wrong, unanswered or never sent.
 * queued_, inFlight_, waiting_ and flying_ are counters and lists kept in step with the lanes by
 * these methods.
 */
#include "comm/TerminalLanes.h"

#include <algorithm>
#include <utility>

#include "protocol/Framing.h"

namespace brellis {

namespace {

// The end of a command that never went out (its terminal never registered, or the run stopped first).
SettledCommand NotSentEnd(const LaneCommand& command, TDateTime now) {
    SettledCommand settled;
    settled.Time = now;
    settled.Station = command.Station;
    settled.Item = command.Item;
    settled.IsWrite = command.IsWrite;
    settled.Caption = command.Caption;
    settled.Frame = command.Frame;
    settled.Outcome = SettleOutcome::NotSent;
    settled.Value = command.Value;
    settled.Delivered = false;
    return settled;
}

// Whole ms from `since` to now have passed the limit, or the clock went back past `since`.
bool Elapsed(TDateTime now, TDateTime since, long long limitMs) {
    return MillisecondsBetween(now, since) > limitMs || now < since;
}

// The datagrams that may go out at once after a quiet while: a twentieth of a second's worth.
double Burst(int perSecond) {
    // Example: 100 per second gives 5 tokens; 10 per second gives 0.5, raised to 1 so a datagram
    // can always go out.
    return std::max(1.0, perSecond / 20.0);
}

} // namespace

TerminalLanes::TerminalLanes(LaneLimits limits, ReplyCheck check)
    : limits_(limits), check_(std::move(check)) {
    // Floors keep the scheduler able to send: an in-flight bound or rate below 1 would block every
    // send. The bucket starts full, so the first Tick may send at once.
    limits_.InFlight = std::max(1, limits_.InFlight);
    limits_.DatagramsPerSecond = std::max(1, limits_.DatagramsPerSecond);
    limits_.Retries = std::max(0, limits_.Retries);
    tokens_ = Burst(limits_.DatagramsPerSecond);
}

std::string TerminalLanes::Key(const TerminalAddress& at, const std::string& deviceId) {
    return at.Text() + ":" + deviceId;
}

TerminalLanes::Lane& TerminalLanes::LaneOf(std::int32_t station) {
    Lane& lane = lanes_[station];
    lane.Station = station;
    return lane;
}

void TerminalLanes::SetTerminal(std::int32_t station, const std::string& deviceId,
                                const TerminalAddress& at) {
    Lane& lane = LaneOf(station);
    // The old key is removed only while it still maps to this station, since another station may
    // hold it by now.
    if (!lane.At.Empty()) {
        const auto old = byAddress_.find(Key(lane.At, lane.DeviceId));
        if (old != byAddress_.end() && old->second == station)
            byAddress_.erase(old);
    }
    lane.DeviceId = deviceId;
    lane.At = at;
    // A lane without an address gets no key; its queue is refused when the lane next comes up in
    // Tick.
    if (at.Empty())
        return;
    byAddress_[Key(at, deviceId)] = station;
    // Reset so that a later loss of address reports the station as not registered again.
    lane.NotRegisteredSaid = false;
    // The command went to an address the terminal has left: its reply would come from there, if at all.
    if (lane.InFlight && lane.InFlight->To != at)
        lane.InFlight->Resend = true;
}

void TerminalLanes::Submit(LaneCommand command) {
    Lane& lane = LaneOf(command.Station.Number);
    // Operator commands go behind earlier operator commands but ahead of all others: [op A, B]
    // plus op C gives [A, C, B]. The command already in flight is not displaced.
    if (command.Operator) {
        const auto after = std::find_if(lane.Queue.begin(), lane.Queue.end(),
                                        [](const LaneCommand& queued) { return !queued.Operator; });
        lane.Queue.insert(after, std::move(command));
    } else {
        lane.Queue.push_back(std::move(command));
    }
    ++queued_;
    MarkWaiting(lane);
}

void TerminalLanes::MarkWaiting(Lane& lane) {
    // Keeps each station in waiting_ at most once and never while it has a flight; Settle marks it
    // again.
    if (lane.Waiting || lane.InFlight || lane.Queue.empty())
        return;
    lane.Waiting = true;
    waiting_.push_back(lane.Station);
}

bool TerminalLanes::Ready(const Lane& lane, TDateTime now) const {
    // Zero means never. A lane waits TaskIntervalMs after its last send and MinGapMs after any
    // activity (send, frame, time-out).
    return (lane.LastSent == 0 || Elapsed(now, lane.LastSent, limits_.TaskIntervalMs)) &&
           (lane.LastActivity == 0 || Elapsed(now, lane.LastActivity, limits_.MinGapMs));
}

void TerminalLanes::Refill(TDateTime now) {
    // Example: at 20 per second, 50 ms since the last refill adds one token, capped at Burst(20) =
    // 1. If the clock went back, nothing is added but the refill time still moves.
    if (lastRefill_ != 0 && now > lastRefill_)
        tokens_ = std::min(Burst(limits_.DatagramsPerSecond),
                           tokens_ + static_cast<double>(MillisecondsBetween(now, lastRefill_)) *
                                         limits_.DatagramsPerSecond / 1000.0);
    lastRefill_ = now;
}

void TerminalLanes::Send(Lane& lane, TDateTime now, LaneOutput& out) {
    // A resend reuses the flight, counts an attempt and goes to the lane's current address, which
    // SetTerminal may have changed.
    if (lane.InFlight) {
        Flight& flight = *lane.InFlight;
        flight.Resend = false;
        ++flight.Attempt;
        flight.To = lane.At;
        flight.SentAt = now;
    } else {
        Flight flight;
        flight.Command = std::move(lane.Queue.front());
        lane.Queue.pop_front();
        --queued_;
        flight.To = lane.At;
        flight.SentAt = now;
        lane.InFlight = std::move(flight);
        ++inFlight_;
        flying_.push_back(lane.Station);
    }
    // A wrong reply to an earlier attempt must not be reported as the answer to this one.
    lane.InFlight->WrongReply.clear();
    lane.LastSent = now;
    lane.LastActivity = now;
    // Callers send only with at least one token, so this never goes below zero.
    tokens_ -= 1;
    const LaneCommand& command = lane.InFlight->Command;
    out.Sends.push_back(LaneSend{lane.Station, lane.At, lane.DeviceId, command.Frame,
                                 command.Station.DeviceType, command.Item, command.Caption,
                                 lane.InFlight->Attempt});
}

void TerminalLanes::Settle(Lane& lane, SettleOutcome outcome, const Bytes& reply, TDateTime now,
                           LaneOutput& out, bool delivered) {
    Flight& flight = *lane.InFlight;
    SettledCommand settled;
    settled.Time = now;
    settled.Station = flight.Command.Station;
    settled.Station.IpAddress = flight.To.Ip;
    settled.Station.IpPort = flight.To.Port;
    settled.Item = flight.Command.Item;
    settled.IsWrite = flight.Command.IsWrite;
    settled.Caption = flight.Command.Caption;
    settled.Frame = flight.Command.Frame;
    settled.Reply = reply;
    settled.Outcome = outcome;
    settled.Value = flight.Command.Value;
    settled.Delivered = delivered;
    out.Settled.push_back(std::move(settled));
    lane.InFlight.reset();
    --inFlight_;
    // Swap-and-pop removal: flying_ keeps no order.
    const auto at = std::find(flying_.begin(), flying_.end(), lane.Station);
    if (at != flying_.end()) {
        *at = flying_.back();
        flying_.pop_back();
    }
    // With more work queued, the lane goes to the back of waiting_.
    MarkWaiting(lane);
}

void TerminalLanes::RefuseQueue(Lane& lane, TDateTime now, LaneOutput& out) {
    if (lane.Queue.empty())
        return;
    // The station is reported once per lane until SetTerminal gives it an address again.
    if (!lane.NotRegisteredSaid) {
        lane.NotRegisteredSaid = true;
        out.NotRegistered.push_back(lane.Station);
    }
    for (const LaneCommand& command : lane.Queue)
        out.Settled.push_back(NotSentEnd(command, now));
    queued_ -= lane.Queue.size();
    lane.Queue.clear();
}

// Flights are left alone; they settle by a reply or a time-out in later Ticks.
void TerminalLanes::DropQueued(TDateTime now, LaneOutput& out) {
    for (auto& [station, lane] : lanes_) {
        for (const LaneCommand& command : lane.Queue)
            out.Settled.push_back(NotSentEnd(command, now));
        lane.Queue.clear();
        lane.Waiting = false;
    }
    waiting_.clear();
    queued_ = 0;
}

void TerminalLanes::Tick(TDateTime now, LaneOutput& out) {
    Refill(now);
    // Time-outs and the commands to send again, lane by lane (a copy: settling changes the list).
    const std::vector<std::int32_t> flying = flying_;
    for (const std::int32_t station : flying) {
        Lane& lane = lanes_[station];
        Flight& flight = *lane.InFlight;
        // A flight marked for resending is not timed. Each time-out raises Tries until it passes
        // Retries, then the command settles; a lane without an address settles at once.
        if (!flight.Resend && Elapsed(now, flight.SentAt, limits_.ReplyTimeoutMs)) {
            if (flight.Tries <= limits_.Retries && !lane.At.Empty()) {
                ++flight.Tries;
                flight.Resend = true;
                lane.LastActivity = now;
            } else {
                // WrongReply holds the last mismatched frame from this attempt, if any.
                Settle(lane, flight.WrongReply.empty() ? SettleOutcome::NoReply : SettleOutcome::WrongReply,
                       flight.WrongReply, now, out);
                lane.LastActivity = now;
                continue;
            }
        }
        // A resend that lacks a token or waits for the lane's gaps stays marked and is tried on
        // the next Tick.
        if (flight.Resend && !lane.At.Empty() && tokens_ >= 1 && Ready(lane, now))
            Send(lane, now, out);
    }
    // New commands, the lanes in the order their work came, within the bounds. A lane not ready yet keeps
    // its place for the next look.
    for (std::size_t looked = 0, count = waiting_.size();
         looked < count && inFlight_ < static_cast<std::size_t>(limits_.InFlight) && tokens_ >= 1; ++looked) {
        const std::int32_t station = waiting_.front();
        waiting_.pop_front();
        Lane& lane = lanes_[station];
        lane.Waiting = false;
        // Entries may be stale: the lane was settled, emptied or already sent since it was marked.
        if (lane.InFlight || lane.Queue.empty())
            continue;
        if (lane.At.Empty()) {
            RefuseQueue(lane, now, out);
            continue;
        }
        if (!Ready(lane, now)) {
            MarkWaiting(lane);
            continue;
        }
        Send(lane, now, out);
    }
}

LaneFrame TerminalLanes::OnFrame(const TerminalAddress& from, const std::string& deviceId, const Bytes& frame,
                                 TDateTime now, LaneOutput& out) {
    const auto found = byAddress_.find(Key(from, deviceId));
    if (found == byAddress_.end())
        return LaneFrame::Stranger;
    Lane& lane = lanes_[found->second];
    // Any frame from the terminal delays the lane's next send by MinGapMs.
    lane.LastActivity = now;
    // Frames from another address, or for a flight waiting to be resent, are not taken as its
    // reply.
    if (!lane.InFlight || lane.InFlight->Resend || lane.InFlight->To != from)
        return LaneFrame::NotAwaited;
    Flight& flight = *lane.InFlight;
    const Framing& framing = CurrentFraming();
    if (!framing.IsReplyTo(flight.Command.Frame, frame) ||
        framing.AddressOfFrame(frame) != static_cast<std::uint8_t>(flight.Command.Station.Address)) {
        // The command keeps waiting for its own reply; should none come, this is what it got.
        flight.WrongReply = frame;
        return LaneFrame::NotAwaited;
    }
    bool usable = true;
    // The check sees only the command's fields; a throwing check counts as an unusable reply.
    if (check_) {
        SettledCommand probe;
        probe.Station = flight.Command.Station;
        probe.Item = flight.Command.Item;
        probe.IsWrite = flight.Command.IsWrite;
        probe.Frame = flight.Command.Frame;
        try {
            usable = check_(probe, frame);
        } catch (...) {
            usable = false;
        }
    }
    Settle(lane, usable ? SettleOutcome::Answered : SettleOutcome::WrongReply, frame, now, out);
    return LaneFrame::Taken;
}

std::int32_t TerminalLanes::StationAt(const TerminalAddress& at, const std::string& deviceId) const {
    const auto found = byAddress_.find(Key(at, deviceId));
    // Zero when no lane holds this address and device ID.
    return found == byAddress_.end() ? 0 : found->second;
}

} // namespace brellis
