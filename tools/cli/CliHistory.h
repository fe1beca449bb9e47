// The history brellis-cli keeps of its own reads and writes: History.db in the --data-dir folder, written
// by the history's background thread. Nothing is kept with --no-history, nor without --data-dir (the
// command then works in a folder of its own that goes when it ends).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Cli.h"
#include "comm/TerminalClaims.h"
#include "comm/uthrdSender.h"
#include "history/HistoryRecords.h"

namespace brellis {
class HistoryRecorder;
class TIDataTest;
} // namespace brellis

namespace brellis::cli {

class CliHistory {
public:
    // station: the register's station with the controller address, or the address alone (number 0).
    // value: for a write, what is written as the operator gave it.
    CliHistory(const Options& options, StationRef station, std::string value);
    // Waits a while for the rows to be stored; rows that could not be are said on standard error (and make
    // HistoryWasLost true).
    ~CliHistory();
    CliHistory(const CliHistory&) = delete;
    CliHistory& operator=(const CliHistory&) = delete;

    // The sender's hook. It keeps the recorder alive as long as the sender holds it, so the rows of the
    // last reply are written even when this object goes first.
    std::function<void(const SettledCommand&)> Sink() const;
    // Queues one record (nothing without a history).
    void Record(HistoryRecord record) const;
    // The GPRS channel's hook for the moves of terminal addresses and device-ID conflicts.
    std::function<void(const ClaimEvent&, const std::string&)> AddressSink() const;

private:
    std::shared_ptr<HistoryRecorder> recorder_;
    StationRef station_;
    std::string value_;
};

// True once a command's rows could not all be stored in the history.
bool HistoryWasLost();

// The register's station with the controller address, or the address alone when no station has it.
StationRef RegisterStation(const TIDataTest& store, std::int32_t address);
// What a write puts into the controller, as the history shows it: the item's name and the value given.
std::string WrittenValue(bool write, int item, const std::string& value);

} // namespace brellis::cli
