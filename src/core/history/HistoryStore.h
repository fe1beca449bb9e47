// The one interface behind which the station history is kept. Today an embedded SQLite file per tool
// (SqliteHistoryStore); a server database for a whole city can implement the same calls later. A store is
// used by one thread at a time: the writer thread has one, every reader (a window, brellis-cli) opens its
// own.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "history/HistoryRecords.h"

namespace brellis {

class HistoryStore {
public:
    virtual ~HistoryStore() = default;

    // Writes the records in one transaction, with a `dropped` row for entries lost before they reached the
    // store (dropped > 0). Raises on failure; nothing of the batch is kept then.
    virtual void Write(const std::vector<HistoryRecord>& batch, std::uint64_t dropped, TDateTime now) = 0;
    // Removes the raw rows older than the cut-off; daily summaries stay.
    virtual void Prune(TDateTime before) = 0;

    // Periods are [from, to); a station is chosen by its number (and the address for number 0).
    virtual std::vector<StatusRecord> StatusReads(const StationRef& station, TDateTime from,
                                                  TDateTime to) = 0;
    // All stations' commands without a station.
    virtual std::vector<CommandRecord> Commands(const std::optional<StationRef>& station, TDateTime from,
                                                TDateTime to) = 0;
    virtual std::vector<ClockRecord> ClockReads(const StationRef& station, TDateTime from, TDateTime to) = 0;
    // One entry per station over the whole days from..to (both included), from the daily summaries.
    virtual std::vector<Availability> AvailabilityByStation(TDateTime from, TDateTime to) = 0;
    virtual std::vector<Alarm> Alarms(const AlarmLimits& limits) = 0;
    // Entries lost before they reached the store, over all time.
    virtual std::uint64_t DroppedTotal() = 0;
};

} // namespace brellis
