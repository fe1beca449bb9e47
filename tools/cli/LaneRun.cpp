/*
 * Provides what the runs over GPRS stations share. Configure loads a registered station's record
 * into a single TStation42Test, which is reused station by station. StopSignals turns SIGTERM and
 * SIGINT into gStopAsked for the length of a run, and LaneHandOver routes the store's outgoing
 * commands into the lanes while it lives. RunLaneLimits reads the connection's timing when it is
 * called, so it belongs after the edition's mode is set.
 */
#include "LaneRun.h"

#include <iostream>
#include <utility>

#include "comm/Connection.h"
#include "protocol/Rtu4Class.h"

namespace brellis::cli {

// TestStation configured for a registered station, as selecting it in the window does.
LaneLimits RunLaneLimits(int parallel, const LaneSettings& settings) {
    // ReplyTimeout and MinSendGap are read now, so a mode change after this call does not reach
    // these limits.
    LaneLimits limits;
    limits.InFlight = parallel;
    limits.DatagramsPerSecond = settings.MaxDatagramsPerSecond;
    limits.ReplyTimeoutMs = Connection().ReplyTimeout.load();
    limits.MinGapMs = Connection().MinSendGap.load();
    return limits;
}

void Configure(TStation42Test& station, const TStationRecord& record) {
    station.SetStationNumber(record.Number);
    station.SetName(record.Name);
    station.SetCommType(2);
    // Only the low 16 bits of the address are used: 0x12345 becomes 0x2345.
    station.SetRtuAddress(1, record.RtuAddress & 0xFFFF);
    station.SetSimNumber(record.PhoneNumber);
    station.SetPhoneNumber(record.PhoneNumber);
    station.SetIpAddress(record.IpAddress);
    station.SetIpPort(record.IpPort);
    station.SetStreetLampMask(record.LoopsMask);
}

std::atomic<bool> gStopAsked{false};

namespace {

// Only stores to the atomic flag; the run checks it between its steps.
extern "C" void AskStop(int) {
    gStopAsked = true;
}

} // namespace

StopSignals::StopSignals() {
    // Clears an earlier stop so it cannot end a new run. The previous handlers are saved for the
    // destructor to put back.
    gStopAsked = false;
    struct sigaction action {};
    action.sa_handler = AskStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, &term_);
    sigaction(SIGINT, &action, &interrupt_);
}

StopSignals::~StopSignals() {
    sigaction(SIGTERM, &term_, nullptr);
    sigaction(SIGINT, &interrupt_, nullptr);
}

void Print(const std::string& line) {
    std::cout << line << "\n" << std::flush;
}

LaneHandOver::LaneHandOver(TIDataTest& store, TStation42Test& station, GprsLanes& lanes,
                           std::function<void(std::int32_t)> handed)
    : store_(store) {
    // Captures station and lanes by reference, so both must outlive this object. The destructor
    // clears the sink.
    store.SetCommandSink([&station, &lanes, handed = std::move(handed)](
                             int item, const std::string& caption, const Bytes& frame, bool isWrite, bool) {
        LaneCommand command;
        const TRtu42& rtu = station.CurrentRtu();
        command.Station =
            TaskStation{station.StationNumber(), rtu.DisplayName(),  rtu.Address(),   station.IpAddress(),
                        station.IpPort(),        station.CommType(), rtu.DeviceType()};
        command.Item = item;
        command.Caption = caption;
        // In remote mode a registered station's frame comes with its terminal's address in front.
        const std::string prefix =
            rtu.IpAddress() + ":" + std::to_string(rtu.IpPort()) + ":" + rtu.PhoneNumber() + ":";
        // The prefix is removed only when the frame starts with it; any other frame is sent
        // unchanged.
        command.Frame = frame.rfind(prefix, 0) == 0 ? frame.substr(prefix.size()) : frame;
        command.IsWrite = isWrite;
        // Called before Submit, so a caller's count of open commands rises before the command can
        // settle.
        if (handed)
            handed(command.Station.Number);
        lanes.Submit(std::move(command));
    });
}

LaneHandOver::~LaneHandOver() {
    store_.SetCommandSink({});
}

} // namespace brellis::cli
