// The one interface behind which the station history is kept. Today an embedded SQLite file per tool
// (SqliteHistoryStore); a server database for a whole city can implement the same calls later. A store is
// used by one thread at a time: the writer thread has one, every reader (a window, brellis-cli) opens its
// own.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "history/HistoryRecords.h"

namespace brellis {

// Raised by a write that found the store held by another writer for longer than it waits: nothing of the
// batch is kept, and the same batch may be written again later.
class HistoryStoreBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the daily upkeep of the raw rows is to do: remove the rows older than `before`, or nothing (then
// `note`, when not empty, says why for the day log).
struct PrunePlan {
    bool run = false;
    TDateTime before = 0;
    std::string note;
};

class HistoryStore {
public:
    virtual ~HistoryStore() = default;

    // Writes the records in one transaction, with a `dropped` row for entries lost before they reached the
    // store (dropped > 0). Raises on failure; nothing of the batch is kept then.
    virtual void Write(const std::vector<HistoryRecord>& batch, std::uint64_t dropped, TDateTime now) = 0;
    // Removes the raw rows older than the cut-off; daily summaries stay.
    virtual void Prune(TDateTime before) = 0;
    // Decides the day's pruning for rows kept keepDays: a store that can tell guards against a computer
    // clock far off, and prunes a file once a day however many writers it has.
    virtual PrunePlan PlanPrune(TDateTime now, int keepDays) {
        return {true, IncDay(DateOf(now), -keepDays), {}};
    }
    // Removes at most about maxRows of the rows older than the cut-off (each in a short transaction of its
    // own, so other writers get in between); true while more remain.
    virtual bool PruneSome(TDateTime before, int maxRows) {
        (void)maxRows;
        Prune(before);
        return false;
    }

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
    // Minutes each loop burned per station over the whole days from..to (day numbers), by station and loop;
    // one station's (number, and for number 0 the address) when given.
    virtual std::vector<LoopBurning> BurningHours(const std::optional<StationRef>& station, TDateTime from,
                                                  TDateTime to) = 0;
    // The alarm log, newest first.
    virtual std::vector<AlarmEntry> AlarmLog(const AlarmLogQuery& query) = 0;
    // Acknowledges the alarms by their ids; returns the ids that name no alarm or one acknowledged before.
    virtual std::vector<std::int64_t> Acknowledge(const std::vector<std::int64_t>& ids, const std::string& by,
                                                  const std::string& note, TDateTime now) = 0;
    // Entries lost before they reached the store, over all time.
    virtual std::uint64_t DroppedTotal() = 0;
    // Lines for the day log about opening the store (a damaged file moved aside, a check skipped); each is
    // handed out once.
    virtual std::vector<std::string> TakeNotes() { return {}; }
    // A long-running writer's clean end: the store gives back what it can (SQLite: the journal's room).
    virtual void Settle() {}
};

} // namespace brellis
