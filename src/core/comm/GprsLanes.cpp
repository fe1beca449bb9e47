/*
 * Links the terminal lanes to the GPRS channel and the register. Each entry point (TerminalHeard,
 * Submit, OnFrame, Pump, DropQueued) passes the current time and the shared output to the lanes.
 * Act then turns that output into datagrams, monitor lines, answered marks and settle callbacks,
 * and empties it. Answered marks are written to the store in batches through SetAnsweredMany.
 * Destruction bounds how long the last batch may wait for the register's lock.
 */
#include "comm/GprsLanes.h"

#include <map>
#include <utility>

#include "comm/GprsChannel.h"
#include "comm/uthrdSender.h"
#include "protocol/Framing.h"
#include "protocol/Rtu4Class.h"
#include "stations/DataStoreIni.h"
#include "util/Clock.h"

namespace brellis {

// lanes_ reads context_.Check after the move. This works only because context_ is declared, and so
// built, before lanes_. The batch writer captures the store pointer by value.
GprsLanes::GprsLanes(LaneLimits limits, GprsLanesContext context)
    : context_(std::move(context)), lanes_(limits, context_.Check),
      answered_(
          AnsweredMarks::BatchWriter([store = context_.Store](const std::map<std::int32_t, bool>& marks) {
              store->SetAnsweredMany(marks);
          })) {}

GprsLanes::~GprsLanes() {
    // The store's lock waits are capped at the same deadline that Finish gets, so a held register
    // lock cannot keep stopping waiting past MarksPatience. The cap is lifted once the marks are
    // written.
    context_.Store->LimitLockWaits(std::chrono::steady_clock::now() + context_.MarksPatience);
    answered_.Finish(context_.MarksPatience);
    context_.Store->ClearLockWaitLimit();
}

void GprsLanes::TerminalHeard(std::int32_t station) {
    TStationRecord record;
    // A station the register does not know leaves its lane's terminal unchanged.
    if (!context_.Store->GetStation(station, record))
        return;
    lanes_.SetTerminal(station, record.PhoneNumber, TerminalAddress{record.IpAddress, record.IpPort});
}

void GprsLanes::Submit(LaneCommand command) {
    lanes_.Submit(std::move(command));
}

std::string GprsLanes::NameOf(std::int32_t station) const {
    TStationRecord record;
    return context_.Store->GetStation(station, record) ? record.Name : std::to_string(station);
}

void GprsLanes::OnFrame(const TerminalAddress& from, const std::string& deviceId, const Bytes& frame) {
    // Act runs even for a frame the lanes took, since taking it may settle a command.
    const LaneFrame taken = lanes_.OnFrame(from, deviceId, frame, Now(), out_);
    if (taken != LaneFrame::Taken && context_.Show && context_.CommandLines) {
        const Framing& framing = CurrentFraming();
        // A write confirmation gets the "写入...成功的回应" wording; any other frame is reported as data.
        const bool write = framing.KindOfFrame(frame) == framing.WriteKind();
        const std::string item = TRtu4::ItemName(framing.ItemOfFrame(frame));
        if (taken == LaneFrame::Stranger) {
            const std::string head = "从地址" + from.Ip + "(" + std::to_string(from.Port) + ")收到了";
            context_.Show(write ? head + "写入" + item + "数据成功的回应." : head + item + "数据.");
        } else {
            // The terminal is known, but no command awaited this frame. NameOf falls back to the
            // station number when the register has no record.
            context_.Show(UnawaitedReplyText(NameOf(lanes_.StationAt(from, deviceId)), item, write));
        }
    }
    Act(out_);
}

void GprsLanes::Pump() {
    lanes_.Tick(Now(), out_);
    Act(out_);
}

void GprsLanes::DropQueued() {
    lanes_.DropQueued(Now(), out_);
    Act(out_);
}

// The order is: unregistered stations first, then sends, then settled commands, then a failed mark
// write. Clearing the output at the end keeps the next call from acting on the same sends and ends
// again.
void GprsLanes::Act(LaneOutput& out) {
    const auto show = [&](const std::string& line) {
        if (context_.Show && context_.CommandLines)
            context_.Show(line);
    };
    for (const std::int32_t station : out.NotRegistered) {
        if (context_.NotRegisteredStation)
            context_.NotRegisteredStation(station);
    }
    for (const LaneSend& send : out.Sends) {
        show(send.Caption + "..");
        SendGprsDatagram(send.To.Ip + ":" + std::to_string(send.To.Port) + ":" + send.DeviceId + ":" +
                             send.Frame,
                         send.DeviceType, context_.Show);
        // A station is marked unanswered when its command goes out and answered when that command
        // settles as Answered. The writer batches both marks.
        answered_.Set(send.Station, false);
    }
    for (const SettledCommand& settled : out.Settled) {
        const std::string& name = settled.Station.Name;
        const std::string item = TRtu4::ItemName(settled.Item);
        switch (settled.Outcome) {
        case SettleOutcome::Answered:
            answered_.Set(settled.Station.Number, true);
            show(CurrentFraming().IsDataReply(settled.Reply) ? "从" + name + "收到了正确的" + item + "数据."
                                                             : "写入" + name + "的" + item + "数据成功.");
            break;
        case SettleOutcome::WrongReply:
            show("从" + name + "收到了错误的数据.");
            break;
        case SettleOutcome::NoReply:
            show(NoReplyFromText(name));
            break;
        case SettleOutcome::NotSent:
            break; // a terminal not registered is named once; a stop says so itself
        }
        if (context_.Settled)
            context_.Settled(settled);
    }
    // A failed batch write is shown even when CommandLines is false, because it goes to Show
    // directly.
    if (const std::optional<std::string> failure = answered_.TakeFailure(); failure && context_.Show)
        context_.Show(*failure);
    out.Clear();
}

std::string NoReplyFromText(const std::string& station) {
    return "未收到" + station + "的回应.";
}

} // namespace brellis
