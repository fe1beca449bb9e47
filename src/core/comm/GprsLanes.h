// The terminal lanes on the GPRS channel: the lanes learn each terminal's proven address from the register as
// the channel hears it, take the frames the channel receives, send their commands through the channel's
// socket, tell the operator each step on a line that names its station, keep the stations' answered marks
// and hand every command's end on (for the history and the caller). Everything runs on the one thread that
// handles the channel's datagrams (the user-interface thread, the command line's main thread), which calls
// Pump often (every few ms while work is under way): one event loop for every terminal, no thread for each.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "comm/AnsweredMarks.h"
#include "comm/TerminalLanes.h"

namespace brellis {

class TIDataTest;

struct GprsLanesContext {
    TIDataTest* Store = nullptr; // the register: names and proven addresses; outlives the lanes
    std::function<void(const std::string&)> Show;       // a line for the data monitor
    std::function<void(const SettledCommand&)> Settled; // every command's end, once
    std::function<void(std::int32_t station)>
        NotRegisteredStation; // told once per station (see TerminalLanes)
    TerminalLanes::ReplyCheck Check;
    // Each command's lines (sent, answered, no reply) shown; false: only what goes wrong with the channel or
    // the register (a collector of a city would fill its journal with them).
    bool CommandLines = true;
    // How long stopping may wait for the register's lock to write the last answered marks.
    std::chrono::milliseconds MarksPatience{0};
};

class GprsLanes {
public:
    GprsLanes(LaneLimits limits, GprsLanesContext context);
    // Writes the last answered marks within the context's patience.
    ~GprsLanes();
    GprsLanes(const GprsLanes&) = delete;
    GprsLanes& operator=(const GprsLanes&) = delete;

    // The channel heard the station's terminal at its proven address (a registration, a proven move): the
    // register's address is the lane's from now on.
    void TerminalHeard(std::int32_t station);
    void Submit(LaneCommand command);
    // A frame from a terminal (the channel's FrameReceived).
    void OnFrame(const TerminalAddress& from, const std::string& deviceId, const Bytes& frame);
    // Sends what is due, ends what timed out.
    void Pump();
    // Queued commands end as not sent (a stop); the commands in flight keep their time.
    void DropQueued();

    const TerminalLanes& Lanes() const { return lanes_; }

private:
    void Act(LaneOutput& out);
    std::string NameOf(std::int32_t station) const;

    GprsLanesContext context_;
    TerminalLanes lanes_;
    LaneOutput out_;
    AnsweredMarks answered_;
};

// The data monitor's line for a command of a station that got no reply.
std::string NoReplyFromText(const std::string& station);

} // namespace brellis
