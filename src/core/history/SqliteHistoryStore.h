// The station history in History.db in the data folder: an embedded SQLite database in WAL mode, its
// schema versioned by PRAGMA user_version and brought up to date by the migrations in this unit.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "checks/SwitchingChecks.h"
#include "history/HistoryStore.h"
#include "history/Sqlite.h"

namespace brellis {

inline constexpr const char* kHistoryFileName = "History.db";

// Raised when the history cannot be used; the message says why, for the monitor.
class HistoryUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SqliteHistoryStore : public HistoryStore {
public:
    // The schema version this program writes.
    static constexpr int kSchemaVersion = 6;

    // Opens <folder>/History.db for writing, creating it and bringing its schema up to date. A file that is
    // not a database or is damaged is moved aside as History.db.corrupt-YYYYMMDD-HHMMSS (now) and a new one
    // started (TakeNotes says so). With quickCheck (the long-running writers) PRAGMA quick_check runs first,
    // for a second at most, and damage it finds counts as such. Raises HistoryUnavailable when the folder or
    // file cannot be written, or the file comes from a newer program.
    static std::unique_ptr<SqliteHistoryStore> OpenForWriting(const std::string& folder, TDateTime now,
                                                              bool quickCheck = false);
    // Opens an existing file for queries only, never changing it; raises HistoryUnavailable when there is
    // none or it cannot be read.
    static std::unique_ptr<SqliteHistoryStore> OpenForReading(const std::string& folder);

    void Write(const std::vector<HistoryRecord>& batch, std::uint64_t dropped, TDateTime now) override;
    void Prune(TDateTime before) override;
    // Prunes at most once a day per file (a stamp in the file), never rows newer than the latest row written
    // less keepDays, and not at all while the clock is far from that row.
    PrunePlan PlanPrune(TDateTime now, int keepDays) override;
    bool PruneSome(TDateTime before, int maxRows) override;
    std::vector<StatusRecord> StatusReads(const StationRef& station, TDateTime from, TDateTime to) override;
    std::vector<CommandRecord> Commands(const std::optional<StationRef>& station, TDateTime from,
                                        TDateTime to) override;
    std::vector<ClockRecord> ClockReads(const StationRef& station, TDateTime from, TDateTime to) override;
    std::vector<Availability> AvailabilityByStation(TDateTime from, TDateTime to) override;
    std::vector<Alarm> Alarms(const AlarmLimits& limits) override;
    std::vector<AlarmEntry> AlarmLog(const AlarmLogQuery& query) override;
    std::vector<LoopBurning> BurningHours(const std::optional<StationRef>& station, TDateTime from,
                                          TDateTime to) override;
    std::vector<std::int64_t> Acknowledge(const std::vector<std::int64_t>& ids, const std::string& by,
                                          const std::string& note, TDateTime now) override;
    // The limits by which the writer raises and ends the alarms of the log (the defaults until set).
    void SetAlarmLimits(const AlarmLimits& limits) { limits_ = limits; }
    // Where the stations stand (the tool's place and zone): with it, two answers in a row that find a loop on
    // while the sun is well up raise "白天亮灯" for that loop. Without it nothing is judged by the sun.
    void SetPlace(const TYearCheckPlace& place) { place_ = place; }
    std::uint64_t DroppedTotal() override;
    std::vector<std::string> TakeNotes() override;
    void Settle() override;

    SqliteDb& Db() { return db_; }

private:
    explicit SqliteHistoryStore(SqliteDb db) : db_(std::move(db)) {}
    void Migrate();
    void WriteBatch(const std::vector<HistoryRecord>& batch, std::uint64_t dropped, TDateTime now);
    // A batch's changes to one station's day (number, address key, day).
    struct DailyDelta {
        std::string name;
        std::int32_t address = 0;
        TDateTime latest = 0;
        std::int64_t reads = 0, answered = 0, lost = 0, wrong = 0;
        std::optional<TDateTime> first, last;
        double loopMinutes = 0;
        std::array<double, 16> burned{}; // minutes each loop burned
    };
    using DailyDeltas = std::map<std::tuple<std::int32_t, std::int32_t, std::int64_t>, DailyDelta>;
    void WriteStatus(const StatusRecord& r, DailyDeltas& deltas);
    void WriteDaily(const DailyDeltas& deltas);
    void WriteCommand(const CommandRecord& r);
    void WriteClock(const ClockRecord& r);
    void EndStation(const StationEnded& r);
    void RaiseAlarm(const StationRef& station, AlarmKind kind, int item, const std::string& detail,
                    TDateTime since, std::uint16_t loops = 0);
    void CheckLitByDay(const StatusRecord& r);
    void EndAlarm(const StationRef& station, AlarmKind kind, int item, TDateTime at, const char* why);

    // Prepared once for the writer thread; declared after the connection, so they are finalized before it
    // closes.
    SqliteStatement& Prepared(std::unique_ptr<SqliteStatement>& slot, const char* sql);

    SqliteDb db_;
    std::vector<std::string> notes_;
    std::unique_ptr<SqliteStatement> insertStatus_, upsertDaily_, insertCommand_, insertClock_;
    std::unique_ptr<SqliteStatement> upsertReadsState_, upsertWriteState_, upsertClockState_;
    std::unique_ptr<SqliteStatement> selectReadsState_, insertAlarm_, endAlarm_, upsertDailyLoop_,
        endLoopAlarms_;
    AlarmLimits limits_;
    std::optional<TYearCheckPlace> place_;
    std::map<std::pair<std::int32_t, std::int32_t>, FaultConfirmation> litByDay_;
    // The latest status read per station (number, address for number 0), for the loop-on minutes.
    struct LastRead {
        TDateTime time = 0;
        int loops = 0;
        bool answered = false;
    };
    std::map<std::pair<std::int32_t, std::int32_t>, LastRead> lastRead_;
};

} // namespace brellis
