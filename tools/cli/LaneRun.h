// What the runs over every GPRS station share (auto-send, poll): the station set up for its controller
// object, the stop signals, lines printed as they happen, and the hand-over of the controller object's
// commands to the terminal lanes.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>

#include "app/Settings.h"
#include "comm/GprsLanes.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"

namespace brellis::cli {

// TestStation configured for a registered station, as selecting it in the window does.
void Configure(TStation42Test& station, const TStationRecord& record);

// The lanes' bounds for a run: `parallel` commands in flight, the settings' send rate, and the pacing and
// reply time-out of the connection as the edition's remote mode set them.
LaneLimits RunLaneLimits(int parallel, const LaneSettings& settings);

// A stop asked by SIGTERM (systemd's stop, a time-out) or SIGINT; the run looks at it between its steps.
extern std::atomic<bool> gStopAsked;

// The stop signals for as long as the run lasts, the previous handlers afterwards.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction term_ {};
    struct sigaction interrupt_ {};
};

// Lines go out as they happen, each flushed: a run takes hours and is watched through its journal, and a
// run that is stopped must leave what it did there.
void Print(const std::string& line);

// While it lives, the commands the store's controller objects hand over go to the lanes, for the station
// `station` is configured for; `handed` is told each one's station.
class LaneHandOver {
public:
    LaneHandOver(TIDataTest& store, TStation42Test& station, GprsLanes& lanes,
                 std::function<void(std::int32_t)> handed = {});
    ~LaneHandOver();
    LaneHandOver(const LaneHandOver&) = delete;
    LaneHandOver& operator=(const LaneHandOver&) = delete;

private:
    TIDataTest& store_;
};

} // namespace brellis::cli
