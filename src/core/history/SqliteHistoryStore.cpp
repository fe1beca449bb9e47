// The station history in an embedded SQLite file.
#include "history/SqliteHistoryStore.h"

#include "checks/SwitchingChecks.h"

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

#include "util/Strings.h"

namespace brellis {

namespace {

// Each step takes the schema from the version before it to its own; user_version says how far a file is.
// Never change a step once released: add one.
const char* const kMigrations[] = {
    // 1: the raw rows.
    "CREATE TABLE status(id INTEGER PRIMARY KEY, time REAL NOT NULL, station INTEGER NOT NULL,"
    " name TEXT NOT NULL, address INTEGER NOT NULL, outcome TEXT NOT NULL, loops INTEGER NOT NULL,"
    " inputs INTEGER NOT NULL, light INTEGER NOT NULL);"
    "CREATE INDEX status_by_station ON status(station, time);"
    "CREATE TABLE commands(id INTEGER PRIMARY KEY, time REAL NOT NULL, station INTEGER NOT NULL,"
    " name TEXT NOT NULL, address INTEGER NOT NULL, item INTEGER NOT NULL, write INTEGER NOT NULL,"
    " frame BLOB NOT NULL, reply BLOB NOT NULL, outcome TEXT NOT NULL, value TEXT NOT NULL);"
    "CREATE INDEX commands_by_station ON commands(station, time);"
    "CREATE INDEX commands_by_time ON commands(time);"
    "CREATE TABLE clock(id INTEGER PRIMARY KEY, time REAL NOT NULL, station INTEGER NOT NULL,"
    " name TEXT NOT NULL, address INTEGER NOT NULL, drift REAL NOT NULL);"
    "CREATE INDEX clock_by_station ON clock(station, time);"
    "CREATE TABLE dropped(id INTEGER PRIMARY KEY, time REAL NOT NULL, count INTEGER NOT NULL);",
    // 2: daily summaries per station, kept when the raw rows are pruned; filled from the rows there are.
    // akey tells apart the controller addresses of number 0 (no station in the register).
    "CREATE TABLE daily(station INTEGER NOT NULL, akey INTEGER NOT NULL, day INTEGER NOT NULL,"
    " name TEXT NOT NULL, address INTEGER NOT NULL, reads INTEGER NOT NULL, answered INTEGER NOT NULL,"
    " lost INTEGER NOT NULL, wrong INTEGER NOT NULL, first_contact REAL, last_contact REAL,"
    " loop_on_minutes REAL NOT NULL, PRIMARY KEY(station, akey, day)) WITHOUT ROWID;"
    "INSERT INTO daily SELECT station, CASE WHEN station = 0 THEN address ELSE 0 END, CAST(time AS INTEGER),"
    " name, address, count(*), sum(outcome = '正常'), sum(outcome = '失联'), sum(outcome = '错误'),"
    " min(CASE WHEN outcome = '正常' THEN time END), max(CASE WHEN outcome = '正常' THEN time END), 0"
    " FROM status GROUP BY 1, 2, 3;",
    // 3: an index for every filter of pruning; the upkeep's stamps (the day the file was last pruned and the
    // cut-off then); and what the alarms need, kept up to date by the writers in the same transaction as the
    // rows and in the order the rows were written: per station the run of status reads without an answer,
    // the latest clock read, the latest attempt of each write. Filled from the rows there are.
    "CREATE INDEX status_by_time ON status(time);"
    "CREATE INDEX clock_by_time ON clock(time);"
    "CREATE INDEX dropped_by_time ON dropped(time);"
    "CREATE TABLE upkeep(key TEXT PRIMARY KEY, value REAL NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE reads_state(station INTEGER NOT NULL, akey INTEGER NOT NULL, name TEXT NOT NULL,"
    " address INTEGER NOT NULL, unanswered INTEGER NOT NULL, since REAL,"
    " PRIMARY KEY(station, akey)) WITHOUT ROWID;"
    "CREATE TABLE clock_state(station INTEGER NOT NULL, akey INTEGER NOT NULL, name TEXT NOT NULL,"
    " address INTEGER NOT NULL, time REAL NOT NULL, drift REAL NOT NULL,"
    " PRIMARY KEY(station, akey)) WITHOUT ROWID;"
    "CREATE TABLE write_state(station INTEGER NOT NULL, akey INTEGER NOT NULL, item INTEGER NOT NULL,"
    " name TEXT NOT NULL, address INTEGER NOT NULL, time REAL NOT NULL, outcome TEXT NOT NULL,"
    " value TEXT NOT NULL, PRIMARY KEY(station, akey, item)) WITHOUT ROWID;"
    "INSERT INTO reads_state SELECT g.station, g.akey, s.name, s.address,"
    " (SELECT count(*) FROM status t WHERE t.station = g.station AND (t.station <> 0 OR t.address = g.akey)"
    "  AND t.id > g.ok),"
    " (SELECT min(t.time) FROM status t WHERE t.station = g.station AND (t.station <> 0 OR t.address = "
    "g.akey)"
    "  AND t.id > g.ok)"
    " FROM (SELECT station, CASE WHEN station = 0 THEN address ELSE 0 END AS akey, max(id) AS last,"
    "  coalesce(max(CASE WHEN outcome = '正常' THEN id END), 0) AS ok FROM status GROUP BY 1, 2) g"
    " JOIN status s ON s.id = g.last;"
    "INSERT INTO clock_state SELECT station, CASE WHEN station = 0 THEN address ELSE 0 END, name, address,"
    " time, drift FROM clock WHERE id IN (SELECT max(id) FROM clock"
    " GROUP BY station, CASE WHEN station = 0 THEN address ELSE 0 END);"
    "INSERT INTO write_state SELECT station, CASE WHEN station = 0 THEN address ELSE 0 END, item, name,"
    " address, time, outcome, value FROM commands WHERE id IN (SELECT max(id) FROM commands WHERE write = 1"
    " GROUP BY station, CASE WHEN station = 0 THEN address ELSE 0 END, item);",
    // 4: stations deleted from the register; their rows carry the number -id from then on.
    "CREATE TABLE ended(id INTEGER PRIMARY KEY, station INTEGER NOT NULL, name TEXT NOT NULL,"
    " time REAL NOT NULL);",
    // 5: the wrong replies within a run of reads without an answer, so that its alarm says what it counts;
    // filled from the rows there are.
    "ALTER TABLE reads_state ADD COLUMN wrong INTEGER NOT NULL DEFAULT 0;"
    "UPDATE reads_state SET wrong = (SELECT count(*) FROM status t WHERE t.station = reads_state.station"
    " AND (t.station <> 0 OR t.address = reads_state.akey) AND t.outcome = '错误' AND t.time >= "
    "reads_state.since)"
    " WHERE unanswered > 0;",
    // 6: the alarm log: each alarm from the moment its condition began to its end, and who acknowledged it.
    // An item is the written item of a failed write (0 for the other kinds); loops, the loops concerned
    // (bit n - 1 for loop n) where a kind names them. Filled from the state there
    // is, with the default limits (three reads without an answer, 120 s of clock drift).
    "CREATE TABLE alarm_log(id INTEGER PRIMARY KEY, station INTEGER NOT NULL, akey INTEGER NOT NULL,"
    " name TEXT NOT NULL, address INTEGER NOT NULL, kind TEXT NOT NULL, item INTEGER NOT NULL,"
    " loops INTEGER NOT NULL DEFAULT 0, detail TEXT NOT NULL, raised REAL NOT NULL, ended REAL, ended_why "
    "TEXT NOT NULL DEFAULT '',"
    " acknowledged REAL, acknowledged_by TEXT NOT NULL DEFAULT '', note TEXT NOT NULL DEFAULT '');"
    "CREATE UNIQUE INDEX alarm_log_open ON alarm_log(station, akey, kind, item) WHERE ended IS NULL;"
    "CREATE INDEX alarm_log_by_raised ON alarm_log(raised);"
    "CREATE INDEX alarm_log_unacknowledged ON alarm_log(id) WHERE acknowledged IS NULL;"
    // and the minutes each loop burned per station and day (kept for ever, as the daily summaries are).
    "CREATE TABLE daily_loops(station INTEGER NOT NULL, akey INTEGER NOT NULL, day INTEGER NOT NULL,"
    " loop INTEGER NOT NULL, minutes REAL NOT NULL, PRIMARY KEY(station, akey, day, loop)) WITHOUT ROWID;"
    "INSERT INTO alarm_log(station, akey, name, address, kind, item, detail, raised)"
    " SELECT station, akey, name, address, '失联', 0, '连续 ' || unanswered || ' 次读状态无应答', since"
    " FROM reads_state WHERE unanswered >= 3;"
    "INSERT INTO alarm_log(station, akey, name, address, kind, item, detail, raised)"
    " SELECT station, akey, name, address, '时钟', 0, '时钟偏差 ' || CAST(round(drift) AS INTEGER) || ' 秒', "
    "time"
    " FROM clock_state WHERE abs(drift) > 120;"
    "INSERT INTO alarm_log(station, akey, name, address, kind, item, detail, raised)"
    " SELECT station, akey, name, address, '写入', item, '写入未成功 (' || outcome || '): ' ||"
    " CASE WHEN value = '' THEN '项目 ' || item ELSE value END, time FROM write_state WHERE outcome <> "
    "'正常';",
};
static_assert(std::size(kMigrations) == SqliteHistoryStore::kSchemaVersion);

constexpr const char* kOff = "历史记录已关闭: ";

// Where a station's rows are: its number, and for number 0 the address as well (parameters ?1 and ?2).
constexpr const char* kStationMatch = "station = ?1 AND (station <> 0 OR address = ?2)";

std::int32_t AddressKey(const StationRef& s) {
    return s.number == 0 ? s.address : 0;
}

StationRef StationAt(const SqliteStatement& st, int first) {
    return {static_cast<std::int32_t>(st.Int(first)), st.Text(first + 1),
            static_cast<std::int32_t>(st.Int(first + 2))};
}

Outcome OutcomeAt(const SqliteStatement& st, int column) {
    return OutcomeFromText(st.Text(column)).value_or(Outcome::Wrong);
}

// A file another writer holds: the caller may try the same work again later.
// A full disk said as such (SQLite's own words are English).
[[noreturn]] void Rethrow(const SqliteError& e) {
    if (e.Code() == SQLITE_BUSY || e.Code() == SQLITE_LOCKED)
        throw HistoryStoreBusy(e.what());
    if (e.Code() == SQLITE_FULL)
        throw SqliteError(SQLITE_FULL, std::string("磁盘已满 (") + e.what() + ")");
    throw e;
}

// How far the computer's clock may be from the latest row written before pruning waits for a later day:
// behind it by more than a day, or ahead by more than a week (a week's pause of the tool is ordinary).
constexpr double kClockBehindDays = 1;
constexpr double kClockAheadDays = 7;
// The cut-off moves on by at most this many days from one day's prune to the next, so that a writer whose
// clock runs far ahead all day cannot take the history with it.
constexpr int kCutoffStepDays = 2;

// Returns where the file went.
std::string MoveAside(const std::string& path, TDateTime now) {
    const std::string aside = path + ".corrupt-" + FormatFileStamp(now);
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (ec)
        throw HistoryUnavailable(kOff + path + " 已损坏, 不能移开: " + ec.message());
    // The journal belongs to the damaged file: it goes with it, never into the new one.
    std::filesystem::rename(path + "-wal", aside + "-wal", ec);
    std::filesystem::remove(path + "-shm", ec);
    return aside;
}

// How long the writer's opening check of the file may take; a larger file is left unchecked (and that said).
constexpr auto kQuickCheckLimit = std::chrono::seconds(1);

int StopAfterLimit(void* deadline) {
    return std::chrono::steady_clock::now() > *static_cast<std::chrono::steady_clock::time_point*>(deadline)
               ? 1
               : 0;
}

// PRAGMA quick_check over the whole file (table empty) or one table with its indexes: damage found raises
// SqliteError(SQLITE_CORRUPT), as damage met by a query does. False when the limit passed first.
bool QuickCheck(SqliteDb& db, const std::string& table, std::optional<std::chrono::milliseconds> limit) {
    auto deadline = std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds(0));
    if (limit)
        sqlite3_progress_handler(db.Handle(), 1000, StopAfterLimit, &deadline);
    std::string result;
    try {
        result = db.QueryText(table.empty() ? "PRAGMA quick_check(1)" : "PRAGMA quick_check(" + table + ")");
    } catch (const SqliteError& e) {
        sqlite3_progress_handler(db.Handle(), 0, nullptr, nullptr);
        if (e.Code() == SQLITE_INTERRUPT)
            return false;
        throw;
    }
    sqlite3_progress_handler(db.Handle(), 0, nullptr, nullptr);
    if (result != "ok")
        throw SqliteError(SQLITE_CORRUPT, "History.db 已损坏 (" + result + ")");
    return true;
}

// What an alarm says, alike in the current alarms and the alarm log.
std::string LostRunText(std::int64_t unanswered, std::int64_t wrong) {
    // Said as what it counts: time-outs only, or time-outs and replies that did not fit.
    const std::string run = "连续 " + std::to_string(unanswered) + " 次读状态";
    return wrong == 0 ? run + "无应答" : run + "无正确回应 (其中回应错误 " + std::to_string(wrong) + " 次)";
}

std::string DriftText(double drift) {
    return "时钟偏差 " + FormatFixed(drift, 0) + " 秒";
}

std::string FailedWriteText(int item, const std::string& value, const std::string& outcome) {
    return "写入未成功 (" + outcome +
           "): " + (value.empty() ? "项目 " + std::to_string(item) : ShownWrittenValue(value));
}

} // namespace

const char* OutcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Ok:
        return "正常";
    case Outcome::Lost:
        return "失联";
    case Outcome::NotSent:
        return "未发送";
    case Outcome::Wrong:
        break;
    }
    return "错误";
}

std::string ShownWrittenValue(const std::string& value) {
    static const std::string kOld = "clock ";
    return value.rfind(kOld, 0) == 0 ? "时钟 " + value.substr(kOld.size()) : value;
}

std::optional<Outcome> OutcomeFromText(const std::string& text) {
    for (Outcome o : {Outcome::Ok, Outcome::Lost, Outcome::Wrong, Outcome::NotSent})
        if (text == OutcomeText(o))
            return o;
    return std::nullopt;
}

const char* AlarmKindText(AlarmKind kind) {
    switch (kind) {
    case AlarmKind::Lost:
        return "失联";
    case AlarmKind::ClockDrift:
        return "时钟";
    case AlarmKind::FailedWrite:
        return "写入";
    case AlarmKind::LitByDay:
        return SwitchingFaultText(SwitchingFault::LitByDay);
    case AlarmKind::DarkAtNight:
        return SwitchingFaultText(SwitchingFault::DarkAtNight);
    case AlarmKind::LitWhenOff:
        return SwitchingFaultText(SwitchingFault::LitWhenOff);
    case AlarmKind::PlanDiffers:
        break;
    }
    return SwitchingFaultText(SwitchingFault::PlanDiffers);
}

std::unique_ptr<SqliteHistoryStore> SqliteHistoryStore::OpenForWriting(const std::string& folder,
                                                                       TDateTime now, bool quickCheck) {
    const std::string path = folder + "/" + kHistoryFileName;
    std::vector<std::string> notes;
    auto open = [&] {
        SqliteDb db(path, false, true);
        if (db.ReadOnly())
            throw HistoryUnavailable(kOff + path + " 只能读, 不能写");
        // WAL: a crash loses at most the transactions not yet committed, never the file; readers do not
        // wait for the writer.
        if (db.QueryText("PRAGMA journal_mode=WAL") != "wal")
            throw HistoryUnavailable(kOff + path + " 不能使用 WAL 日志");
        db.Exec("PRAGMA synchronous=NORMAL");
        // Room for the indexes' pages between checkpoints: a batch touches each page once.
        db.Exec("PRAGMA cache_size=-16384");
        if (quickCheck && !QuickCheck(db, {}, kQuickCheckLimit))
            notes.push_back("历史记录 " + path + " 较大, 打开时的快速检查超过 1 秒, 已跳过");
        std::unique_ptr<SqliteHistoryStore> store(new SqliteHistoryStore(std::move(db)));
        store->Migrate();
        store->notes_ = notes;
        return store;
    };
    // Writers starting together on a fresh file may meet one another's locks where SQLite does not wait
    // (switching the journal to WAL): they try again for a while.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool movedAside = false;
    while (true) {
        try {
            return open();
        } catch (const SqliteError& e) {
            if (e.IsCorrupt() && !movedAside) {
                const std::string aside = MoveAside(path, now);
                notes.push_back("历史记录 " + path + " 已损坏 (" + e.what() + "), 已移到 " + aside +
                                ", 新的历史记录从现在开始");
                movedAside = true;
                continue;
            }
            if ((e.Code() == SQLITE_BUSY || e.Code() == SQLITE_LOCKED) &&
                std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            throw HistoryUnavailable(kOff + path + ": " + e.what());
        }
    }
}

std::unique_ptr<SqliteHistoryStore> SqliteHistoryStore::OpenForReading(const std::string& folder) {
    const std::string path = folder + "/" + kHistoryFileName;
    auto open = [&](SqliteDb db) {
        const auto version = db.QueryInt("PRAGMA user_version");
        if (version != kSchemaVersion)
            throw HistoryUnavailable(path + ": 版本 " + std::to_string(version) + ", 本程序读版本 " +
                                     std::to_string(kSchemaVersion));
        return std::unique_ptr<SqliteHistoryStore>(new SqliteHistoryStore(std::move(db)));
    };
    try {
        return open(SqliteDb(path, true, false));
    } catch (const SqliteError& e) {
        // A copy on a read-only mount or in another user's folder: SQLite cannot make the journal's shared
        // memory next to it, so the file is read as it lies (what a writer has not yet checkpointed is not
        // seen; no writer can be at work there).
        if (::access(folder.c_str(), W_OK) != 0 && std::filesystem::exists(path)) {
            try {
                return open(SqliteDb::Immutable(path));
            } catch (const SqliteError&) {
                // The first reason is the one to tell.
            }
        }
        throw HistoryUnavailable("没有可读的历史记录: " + path + ": " + e.what());
    }
}

void SqliteHistoryStore::Migrate() {
    // The version is read again inside the write transaction: two writers starting together on a fresh
    // folder must not both see an empty file and both make the tables.
    auto checked = [](std::int64_t version) {
        if (version > kSchemaVersion)
            throw HistoryUnavailable(kOff + std::string("History.db 来自较新的程序 (版本 ") +
                                     std::to_string(version) + ")");
        return version;
    };
    if (checked(db_.QueryInt("PRAGMA user_version")) == kSchemaVersion)
        return;
    SqliteTransaction tx(db_);
    for (auto v = checked(db_.QueryInt("PRAGMA user_version")); v < kSchemaVersion; ++v) {
        db_.Exec(kMigrations[v]);
        db_.Exec("PRAGMA user_version=" + std::to_string(v + 1));
    }
    tx.Commit();
}

SqliteStatement& SqliteHistoryStore::Prepared(std::unique_ptr<SqliteStatement>& slot, const char* sql) {
    if (!slot)
        slot = std::make_unique<SqliteStatement>(db_, sql);
    slot->Reset();
    return *slot;
}

void SqliteHistoryStore::Write(const std::vector<HistoryRecord>& batch, std::uint64_t dropped,
                               TDateTime now) {
    try {
        WriteBatch(batch, dropped, now);
    } catch (const SqliteError& e) {
        Rethrow(e);
    }
}

void SqliteHistoryStore::WriteBatch(const std::vector<HistoryRecord>& batch, std::uint64_t dropped,
                                    TDateTime now) {
    SqliteTransaction tx(db_);
    DailyDeltas deltas;
    for (const HistoryRecord& record : batch)
        std::visit(
            [this, &deltas](const auto& r) {
                using T = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<T, StatusRecord>)
                    WriteStatus(r, deltas);
                else if constexpr (std::is_same_v<T, CommandRecord>)
                    WriteCommand(r);
                else if constexpr (std::is_same_v<T, ClockRecord>)
                    WriteClock(r);
                else
                    EndStation(r);
            },
            record);
    WriteDaily(deltas);
    if (dropped > 0) {
        SqliteStatement st(db_, "INSERT INTO dropped(time, count) VALUES(?1, ?2)");
        st.Bind(1, now).Bind(2, static_cast<std::int64_t>(dropped)).Step();
    }
    tx.Commit();
}

void SqliteHistoryStore::WriteStatus(const StatusRecord& r, DailyDeltas& deltas) {
    static constexpr const char* kInsert =
        "INSERT INTO status(time, station, name, address, outcome, loops, inputs, light)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
    SqliteStatement& insert = Prepared(insertStatus_, kInsert);
    insert.Bind(1, r.time).Bind(2, r.station.number).BindText(3, r.station.name).Bind(4, r.station.address);
    insert.BindText(5, OutcomeText(r.outcome)).Bind(6, r.loops).Bind(7, r.inputs).Bind(8, r.light ? 1 : 0);
    insert.Step();

    // The run of reads without an answer goes on or ends, in the order the reads were written.
    static constexpr const char* kState =
        "INSERT INTO reads_state(station, akey, name, address, unanswered, since, wrong)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(station, akey) DO UPDATE SET"
        " name = excluded.name, address = excluded.address,"
        " since = CASE WHEN excluded.unanswered = 0 THEN NULL WHEN unanswered = 0 THEN excluded.since"
        "  ELSE since END,"
        " wrong = CASE WHEN excluded.unanswered = 0 THEN 0 ELSE wrong + excluded.wrong END,"
        " unanswered = CASE WHEN excluded.unanswered = 0 THEN 0 ELSE unanswered + 1 END";
    const bool answered = r.outcome == Outcome::Ok;
    SqliteStatement& state = Prepared(upsertReadsState_, kState);
    state.Bind(1, r.station.number).Bind(2, AddressKey(r.station)).BindText(3, r.station.name);
    state.Bind(4, r.station.address).Bind(5, answered ? 0 : 1);
    if (answered)
        state.BindNull(6);
    else
        state.Bind(6, r.time);
    state.Bind(7, r.outcome == Outcome::Wrong ? 1 : 0).Step();
    if (answered) {
        EndAlarm(r.station, AlarmKind::Lost, 0, r.time, "恢复应答");
    } else if (limits_.lostAfter > 0) {
        SqliteStatement& run = Prepared(selectReadsState_, "SELECT unanswered, since, wrong FROM reads_state"
                                                           " WHERE station = ?1 AND akey = ?2");
        run.Bind(1, r.station.number).Bind(2, AddressKey(r.station));
        if (run.Step() && run.Int(0) >= limits_.lostAfter) {
            const std::string text = LostRunText(run.Int(0), run.Int(2));
            const TDateTime since = run.Real(1);
            run.Reset(); // no read left open on the connection while it writes
            RaiseAlarm(r.station, AlarmKind::Lost, 0, text, since);
        }
        run.Reset();
    }

    if (answered && place_)
        CheckLitByDay(r);

    // Loops seen on count from the previous read of the station up to this one, but never more than an
    // hour: after a long gap nobody saw what the loops did.
    const auto key = std::make_pair(r.station.number, AddressKey(r.station));
    double loopMinutes = 0;
    std::array<double, 16> burned{};
    const auto last = lastRead_.find(key);
    if (last != lastRead_.end() && r.time > last->second.time) {
        const TDateTime previous = last->second.time;
        if (r.outcome == Outcome::Ok && r.loops != 0 && DateOf(previous) == DateOf(r.time))
            loopMinutes = std::min(60.0, (r.time - previous) * 24 * 60);
        // Each loop burns as the previous answer found it until this read (this day's part of it).
        if (last->second.answered && last->second.loops != 0) {
            const double minutes = std::min(60.0, (r.time - std::max(previous, DateOf(r.time))) * 24 * 60);
            for (int n = 0; n < 16; ++n)
                if (last->second.loops & (1 << n))
                    burned[static_cast<std::size_t>(n)] = minutes;
        }
    }
    if (last == lastRead_.end() || r.time > last->second.time)
        lastRead_[key] = {r.time, r.loops, r.outcome == Outcome::Ok};

    DailyDelta& d = deltas[{key.first, key.second, static_cast<std::int64_t>(r.time)}];
    if (d.reads == 0 || r.time >= d.latest) {
        d.name = r.station.name;
        d.address = r.station.address;
        d.latest = r.time;
    }
    ++d.reads;
    d.answered += r.outcome == Outcome::Ok ? 1 : 0;
    d.lost += r.outcome == Outcome::Lost ? 1 : 0;
    d.wrong += r.outcome == Outcome::Wrong ? 1 : 0;
    if (r.outcome == Outcome::Ok) {
        d.first = d.first ? std::min(*d.first, r.time) : r.time;
        d.last = d.last ? std::max(*d.last, r.time) : r.time;
    }
    d.loopMinutes += loopMinutes;
    for (std::size_t n = 0; n < burned.size(); ++n)
        d.burned[n] += burned[n];
}

void SqliteHistoryStore::WriteDaily(const DailyDeltas& deltas) {
    // One change per station and day of the batch rather than one per read.
    static constexpr const char* kDaily =
        "INSERT INTO daily VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"
        " ON CONFLICT(station, akey, day) DO UPDATE SET name = excluded.name, address = excluded.address,"
        " reads = reads + excluded.reads, answered = answered + excluded.answered, lost = lost + "
        "excluded.lost,"
        " wrong = wrong + excluded.wrong,"
        " first_contact = min(coalesce(first_contact, excluded.first_contact),"
        "                     coalesce(excluded.first_contact, first_contact)),"
        " last_contact = max(coalesce(last_contact, excluded.last_contact),"
        "                    coalesce(excluded.last_contact, last_contact)),"
        " loop_on_minutes = loop_on_minutes + excluded.loop_on_minutes";
    for (const auto& [key, d] : deltas) {
        SqliteStatement& daily = Prepared(upsertDaily_, kDaily);
        daily.Bind(1, std::get<0>(key)).Bind(2, std::get<1>(key)).Bind(3, std::get<2>(key));
        daily.BindText(4, d.name).Bind(5, d.address).Bind(6, d.reads).Bind(7, d.answered).Bind(8, d.lost);
        daily.Bind(9, d.wrong);
        if (d.first)
            daily.Bind(10, *d.first).Bind(11, *d.last);
        else
            daily.BindNull(10).BindNull(11);
        daily.Bind(12, d.loopMinutes);
        daily.Step();
        for (std::size_t n = 0; n < d.burned.size(); ++n) {
            if (d.burned[n] <= 0)
                continue;
            SqliteStatement& loop =
                Prepared(upsertDailyLoop_,
                         "INSERT INTO daily_loops VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(station, akey,"
                         " day, loop) DO UPDATE SET minutes = minutes + excluded.minutes");
            loop.Bind(1, std::get<0>(key)).Bind(2, std::get<1>(key)).Bind(3, std::get<2>(key));
            loop.Bind(4, static_cast<std::int64_t>(n + 1)).Bind(5, d.burned[n]).Step();
        }
    }
}

void SqliteHistoryStore::WriteCommand(const CommandRecord& r) {
    SqliteStatement& st = Prepared(
        insertCommand_, "INSERT INTO commands(time, station, name, address, item, write, frame, reply,"
                        " outcome, value) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    st.Bind(1, r.time).Bind(2, r.station.number).BindText(3, r.station.name).Bind(4, r.station.address);
    st.Bind(5, r.item).Bind(6, r.write ? 1 : 0).BindBlob(7, r.frame).BindBlob(8, r.reply);
    st.BindText(9, OutcomeText(r.outcome)).BindText(10, r.value);
    st.Step();
    if (!r.write)
        return;
    SqliteStatement& state = Prepared(
        upsertWriteState_,
        "INSERT INTO write_state VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(station, akey, item)"
        " DO UPDATE SET name = excluded.name, address = excluded.address, time = excluded.time,"
        " outcome = excluded.outcome, value = excluded.value");
    state.Bind(1, r.station.number)
        .Bind(2, AddressKey(r.station))
        .Bind(3, r.item)
        .BindText(4, r.station.name);
    state.Bind(5, r.station.address).Bind(6, r.time).BindText(7, OutcomeText(r.outcome)).BindText(8, r.value);
    state.Step();
    if (r.outcome == Outcome::Ok)
        EndAlarm(r.station, AlarmKind::FailedWrite, r.item, r.time, "写入成功");
    else
        RaiseAlarm(r.station, AlarmKind::FailedWrite, r.item,
                   FailedWriteText(r.item, r.value, OutcomeText(r.outcome)), r.time);
}

void SqliteHistoryStore::WriteClock(const ClockRecord& r) {
    SqliteStatement& st = Prepared(insertClock_, "INSERT INTO clock(time, station, name, address, drift)"
                                                 " VALUES(?1, ?2, ?3, ?4, ?5)");
    st.Bind(1, r.time).Bind(2, r.station.number).BindText(3, r.station.name).Bind(4, r.station.address);
    st.Bind(5, r.driftSeconds).Step();
    SqliteStatement& state = Prepared(
        upsertClockState_, "INSERT INTO clock_state VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(station, akey)"
                           " DO UPDATE SET name = excluded.name, address = excluded.address,"
                           " time = excluded.time, drift = excluded.drift");
    state.Bind(1, r.station.number).Bind(2, AddressKey(r.station)).BindText(3, r.station.name);
    state.Bind(4, r.station.address).Bind(5, r.time).Bind(6, r.driftSeconds).Step();
    if (std::fabs(r.driftSeconds) > limits_.maxDriftSeconds)
        RaiseAlarm(r.station, AlarmKind::ClockDrift, 0, DriftText(r.driftSeconds), r.time);
    else
        EndAlarm(r.station, AlarmKind::ClockDrift, 0, r.time, "时钟已正常");
}

void SqliteHistoryStore::EndStation(const StationEnded& r) {
    // Number 0 is no register entry: nothing to end.
    if (r.station.number <= 0)
        return;
    SqliteStatement ended(db_, "INSERT INTO ended(station, name, time) VALUES(?1, ?2, ?3)");
    ended.Bind(1, r.station.number).BindText(2, r.station.name).Bind(3, r.time).Step();
    const std::int64_t retired = -sqlite3_last_insert_rowid(db_.Handle());
    SqliteStatement endAlarms(db_, "UPDATE alarm_log SET ended = ?2, ended_why = '站点已删除'"
                                   " WHERE station = ?1 AND ended IS NULL");
    endAlarms.Bind(1, r.station.number).Bind(2, r.time).Step();
    for (const char* table : {"status", "commands", "clock", "daily", "daily_loops", "alarm_log"}) {
        SqliteStatement move(db_, std::string("UPDATE ") + table + " SET station = ?1 WHERE station = ?2");
        move.Bind(1, retired).Bind(2, r.station.number).Step();
    }
    for (const char* table : {"reads_state", "clock_state", "write_state"}) {
        SqliteStatement end(db_, std::string("DELETE FROM ") + table + " WHERE station = ?1");
        end.Bind(1, r.station.number).Step();
    }
    // The loop-on minutes of the next station of that number do not count from the old one's reads.
    for (auto it = lastRead_.begin(); it != lastRead_.end();)
        it = it->first.first == r.station.number ? lastRead_.erase(it) : std::next(it);
    for (auto it = litByDay_.begin(); it != litByDay_.end();)
        it = it->first.first == r.station.number ? litByDay_.erase(it) : std::next(it);
}

void SqliteHistoryStore::Prune(TDateTime before) {
    while (PruneSome(before, 100000)) {
    }
}

PrunePlan SqliteHistoryStore::PlanPrune(TDateTime now, int keepDays) {
    try {
        // In a write transaction: of several writers on the file, one prunes a day.
        SqliteTransaction tx(db_);
        auto stamp = [this](const char* key) -> std::optional<double> {
            SqliteStatement st(db_, "SELECT value FROM upkeep WHERE key = ?1");
            st.BindText(1, key);
            return st.Step() ? std::optional<double>(st.Real(0)) : std::nullopt;
        };
        PrunePlan plan;
        if (stamp("pruned_on") == DateOf(now))
            return plan;
        // The time of the latest row written, whatever its time says: a row stored with a clock far ahead
        // is not the latest once a later one is written.
        SqliteStatement latest(db_,
                               "SELECT max(t) FROM (SELECT (SELECT time FROM status ORDER BY id DESC LIMIT 1)"
                               " AS t UNION ALL SELECT (SELECT time FROM commands ORDER BY id DESC LIMIT 1)"
                               " UNION ALL SELECT (SELECT time FROM clock ORDER BY id DESC LIMIT 1))");
        if (!latest.Step() || latest.IsNull(0))
            return plan;
        const TDateTime newest = latest.Real(0);
        if (now < newest - kClockBehindDays || now > newest + kClockAheadDays) {
            plan.note = "历史记录今天不清理: 电脑时钟 " + FormatDateTime(now) + " 与最后写入的记录 (" +
                        FormatDateTime(newest) + ") 相差 " + FormatFixed(std::fabs(now - newest), 1) +
                        " 天, 请核对电脑时钟";
            return plan;
        }
        TDateTime before = IncDay(DateOf(std::min(now, newest)), -keepDays);
        if (const auto previous = stamp("pruned_before"))
            before = std::min(before, IncDay(*previous, kCutoffStepDays));
        SqliteStatement set(db_, "INSERT OR REPLACE INTO upkeep VALUES(?1, ?2)");
        set.BindText(1, "pruned_on").Bind(2, DateOf(now)).Step();
        set.Reset();
        set.BindText(1, "pruned_before").Bind(2, before).Step();
        tx.Commit();
        plan.run = true;
        plan.before = before;
        return plan;
    } catch (const SqliteError& e) {
        Rethrow(e);
    }
}

bool SqliteHistoryStore::PruneSome(TDateTime before, int maxRows) {
    bool more = false;
    try {
        {
            SqliteTransaction tx(db_);
            for (const char* table : {"status", "commands", "clock", "dropped"}) {
                SqliteStatement st(db_, std::string("DELETE FROM ") + table +
                                            " WHERE id IN (SELECT id FROM " + table +
                                            " WHERE time < ?1 LIMIT ?2)");
                st.Bind(1, before).Bind(2, maxRows).Step();
                more = more || sqlite3_changes(db_.Handle()) >= maxRows;
            }
            // Alarms go with the rows of their time once they have ended; an active one stays.
            SqliteStatement alarms(db_, "DELETE FROM alarm_log WHERE id IN (SELECT id FROM alarm_log"
                                        " WHERE ended < ?1 LIMIT ?2)");
            alarms.Bind(1, before).Bind(2, maxRows).Step();
            more = more || sqlite3_changes(db_.Handle()) >= maxRows;
            tx.Commit();
        }
        // The journal holds the removed pages until a checkpoint: give the room back once the prune is done.
        if (!more)
            db_.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const SqliteError& e) {
        Rethrow(e);
    }
    return more;
}

std::vector<StatusRecord> SqliteHistoryStore::StatusReads(const StationRef& station, TDateTime from,
                                                          TDateTime to) {
    SqliteStatement st(db_, std::string("SELECT time, station, name, address, outcome, loops, inputs, light"
                                        " FROM status WHERE ") +
                                kStationMatch + " AND time >= ?3 AND time < ?4 ORDER BY time, id");
    st.Bind(1, station.number).Bind(2, station.address).Bind(3, from).Bind(4, to);
    std::vector<StatusRecord> rows;
    while (st.Step())
        rows.push_back({st.Real(0), StationAt(st, 1), OutcomeAt(st, 4), static_cast<int>(st.Int(5)),
                        static_cast<int>(st.Int(6)), st.Int(7) != 0});
    return rows;
}

std::vector<CommandRecord> SqliteHistoryStore::Commands(const std::optional<StationRef>& station,
                                                        TDateTime from, TDateTime to) {
    std::string sql = "SELECT time, station, name, address, item, write, frame, reply, outcome, value"
                      " FROM commands WHERE time >= ?3 AND time < ?4";
    if (station)
        sql += std::string(" AND ") + kStationMatch;
    sql += " ORDER BY time, id";
    SqliteStatement st(db_, sql);
    st.Bind(3, from).Bind(4, to);
    if (station)
        st.Bind(1, station->number).Bind(2, station->address);
    std::vector<CommandRecord> rows;
    while (st.Step())
        rows.push_back({st.Real(0), StationAt(st, 1), static_cast<int>(st.Int(4)), st.Int(5) != 0, st.Blob(6),
                        st.Blob(7), OutcomeAt(st, 8), st.Text(9)});
    return rows;
}

std::vector<ClockRecord> SqliteHistoryStore::ClockReads(const StationRef& station, TDateTime from,
                                                        TDateTime to) {
    SqliteStatement st(db_, std::string("SELECT time, station, name, address, drift FROM clock WHERE ") +
                                kStationMatch + " AND time >= ?3 AND time < ?4 ORDER BY time, id");
    st.Bind(1, station.number).Bind(2, station.address).Bind(3, from).Bind(4, to);
    std::vector<ClockRecord> rows;
    while (st.Step())
        rows.push_back({st.Real(0), StationAt(st, 1), st.Real(4)});
    return rows;
}

std::vector<Availability> SqliteHistoryStore::AvailabilityByStation(TDateTime from, TDateTime to) {
    // The name and address are the latest of the period: a station renamed on the way shows its new name.
    SqliteStatement st(db_, "SELECT station,"
                            " (SELECT name FROM daily l WHERE l.station = d.station AND l.akey = d.akey"
                            "  AND l.day BETWEEN ?1 AND ?2 ORDER BY l.day DESC LIMIT 1),"
                            " (SELECT address FROM daily l WHERE l.station = d.station AND l.akey = d.akey"
                            "  AND l.day BETWEEN ?1 AND ?2 ORDER BY l.day DESC LIMIT 1),"
                            " sum(reads), sum(answered), sum(lost), sum(wrong), min(first_contact),"
                            " max(last_contact), sum(loop_on_minutes)"
                            " FROM daily d WHERE day BETWEEN ?1 AND ?2 GROUP BY station, akey"
                            " ORDER BY station, akey");
    st.Bind(1, static_cast<std::int64_t>(from)).Bind(2, static_cast<std::int64_t>(to));
    std::vector<Availability> rows;
    while (st.Step()) {
        Availability a;
        a.station = StationAt(st, 0);
        a.reads = st.Int(3);
        a.answered = st.Int(4);
        a.lost = st.Int(5);
        a.wrong = st.Int(6);
        if (!st.IsNull(7))
            a.firstContact = st.Real(7);
        if (!st.IsNull(8))
            a.lastContact = st.Real(8);
        a.loopOnMinutes = st.Real(9);
        rows.push_back(std::move(a));
    }
    return rows;
}

std::vector<Alarm> SqliteHistoryStore::Alarms(const AlarmLimits& limits) {
    // From the state the writers keep with the rows: a few rows per station, never the raw rows. Those are
    // checked first: damage there must never read as "no alarms".
    try {
        for (const char* table : {"reads_state", "clock_state", "write_state"})
            QuickCheck(db_, table, std::nullopt);
    } catch (const SqliteError& e) {
        throw HistoryUnavailable(std::string("告警无法读出: ") + e.what());
    }
    std::vector<Alarm> alarms;

    // No answer: the station's latest reads all went without one; the run starts after its last answer.
    if (limits.lostAfter > 0) {
        // Said as what it counts: time-outs only, or time-outs and replies that did not fit.
        SqliteStatement lost(db_, "SELECT station, name, address, unanswered, since, wrong FROM reads_state"
                                  " WHERE unanswered >= ?1 ORDER BY station, akey");
        lost.Bind(1, limits.lostAfter);
        while (lost.Step())
            alarms.push_back(
                {StationAt(lost, 0), AlarmKind::Lost, lost.Real(4), LostRunText(lost.Int(3), lost.Int(5))});
    }

    // The clock: its latest read.
    SqliteStatement clock(db_, "SELECT station, name, address, drift, time FROM clock_state"
                               " WHERE abs(drift) > ?1 ORDER BY station, akey");
    clock.Bind(1, limits.maxDriftSeconds);
    while (clock.Step())
        alarms.push_back(
            {StationAt(clock, 0), AlarmKind::ClockDrift, clock.Real(4), DriftText(clock.Real(3))});

    // A write whose latest attempt for that item failed.
    SqliteStatement writes(db_, "SELECT station, name, address, item, value, outcome, time FROM write_state"
                                " WHERE outcome <> '正常' ORDER BY station, akey, item");
    while (writes.Step())
        alarms.push_back({StationAt(writes, 0), AlarmKind::FailedWrite, writes.Real(6),
                          FailedWriteText(static_cast<int>(writes.Int(3)), writes.Text(4), writes.Text(5))});
    return alarms;
}

void SqliteHistoryStore::CheckLitByDay(const StatusRecord& r) {
    // A loop's alarm ends with the first answer that finds it dark (or the sun low), whichever writer raised
    // it; two answers in a row that find it lit by day raise it.
    const std::uint16_t lit = LitByDay(static_cast<std::uint16_t>(r.loops), r.time, *place_);
    SqliteStatement& end =
        Prepared(endLoopAlarms_, "UPDATE alarm_log SET ended = ?4, ended_why = ?5"
                                 " WHERE station = ?1 AND akey = ?2 AND kind = ?3 AND ended IS NULL"
                                 " AND (loops & ?6) = 0");
    end.Bind(1, r.station.number)
        .Bind(2, AddressKey(r.station))
        .BindText(3, AlarmKindText(AlarmKind::LitByDay));
    end.Bind(4, r.time).BindText(5, "已熄灭").Bind(6, lit).Step();
    const FaultConfirmation::Change change =
        litByDay_[{r.station.number, AddressKey(r.station)}].Observe(lit);
    for (int n = 1; n <= 16; ++n)
        if (change.raised & (1u << (n - 1)))
            RaiseAlarm(r.station, AlarmKind::LitByDay, n, "回路" + std::to_string(n) + " 在白天亮灯", r.time,
                       static_cast<std::uint16_t>(1u << (n - 1)));
}

void SqliteHistoryStore::RaiseAlarm(const StationRef& station, AlarmKind kind, int item,
                                    const std::string& detail, TDateTime since, std::uint16_t loops) {
    // One active alarm per station, kind and item: a condition that goes on raises nothing new.
    SqliteStatement& raise =
        Prepared(insertAlarm_, "INSERT OR IGNORE INTO alarm_log(station, akey, name, address,"
                               " kind, item, detail, raised, loops)"
                               " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    raise.Bind(1, station.number)
        .Bind(2, AddressKey(station))
        .BindText(3, station.name)
        .Bind(4, station.address);
    raise.BindText(5, AlarmKindText(kind))
        .Bind(6, item)
        .BindText(7, detail)
        .Bind(8, since)
        .Bind(9, loops)
        .Step();
}

void SqliteHistoryStore::EndAlarm(const StationRef& station, AlarmKind kind, int item, TDateTime at,
                                  const char* why) {
    SqliteStatement& end = Prepared(endAlarm_, "UPDATE alarm_log SET ended = ?5, ended_why = ?6"
                                               " WHERE station = ?1 AND akey = ?2 AND kind = ?3 AND item = ?4"
                                               " AND ended IS NULL");
    end.Bind(1, station.number).Bind(2, AddressKey(station)).BindText(3, AlarmKindText(kind)).Bind(4, item);
    end.Bind(5, at).BindText(6, why).Step();
}

std::vector<AlarmEntry> SqliteHistoryStore::AlarmLog(const AlarmLogQuery& query) {
    std::string sql = "SELECT id, station, name, address, kind, item, detail, raised, ended, ended_why,"
                      " acknowledged, acknowledged_by, note, loops FROM alarm_log"
                      " WHERE (ended IS NULL OR ended >= ?1 OR raised >= ?1)";
    // The active ones and the unacknowledged ones each come from an index of their own (a few rows, however
    // long the log has grown).
    if (!query.all)
        sql += " AND id IN (SELECT id FROM alarm_log WHERE ended IS NULL"
               " UNION SELECT id FROM alarm_log WHERE acknowledged IS NULL)";
    sql += " ORDER BY raised DESC, id DESC";
    std::vector<AlarmEntry> log;
    try {
        // The state the log is kept from, a few rows a station: damage there must never read as "no alarms".
        // (The log itself grows with the years; damage met by the query raises as such.)
        for (const char* table : {"reads_state", "clock_state", "write_state"})
            QuickCheck(db_, table, std::nullopt);
        SqliteStatement st(db_, sql);
        st.Bind(1, query.from);
        while (st.Step()) {
            AlarmEntry& a = log.emplace_back();
            a.id = st.Int(0);
            a.station = StationAt(st, 1);
            const std::string kind = st.Text(4);
            for (AlarmKind k :
                 {AlarmKind::Lost, AlarmKind::ClockDrift, AlarmKind::FailedWrite, AlarmKind::LitByDay,
                  AlarmKind::DarkAtNight, AlarmKind::LitWhenOff, AlarmKind::PlanDiffers})
                if (kind == AlarmKindText(k))
                    a.kind = k;
            a.item = static_cast<int>(st.Int(5));
            a.detail = st.Text(6);
            a.raised = st.Real(7);
            if (!st.IsNull(8))
                a.ended = st.Real(8);
            a.endedWhy = st.Text(9);
            if (!st.IsNull(10))
                a.acknowledged = st.Real(10);
            a.acknowledgedBy = st.Text(11);
            a.note = st.Text(12);
            a.loops = static_cast<std::uint16_t>(st.Int(13));
        }
    } catch (const SqliteError& e) {
        throw HistoryUnavailable(std::string("告警无法读出: ") + e.what());
    }
    return log;
}

std::vector<std::int64_t> SqliteHistoryStore::Acknowledge(const std::vector<std::int64_t>& ids,
                                                          const std::string& by, const std::string& note,
                                                          TDateTime now) {
    std::vector<std::int64_t> refused;
    try {
        SqliteTransaction tx(db_);
        SqliteStatement ack(db_, "UPDATE alarm_log SET acknowledged = ?2, acknowledged_by = ?3, note = ?4"
                                 " WHERE id = ?1 AND acknowledged IS NULL");
        for (const std::int64_t id : ids) {
            ack.Reset();
            ack.Bind(1, id).Bind(2, now).BindText(3, by).BindText(4, note).Step();
            if (sqlite3_changes(db_.Handle()) == 0)
                refused.push_back(id);
        }
        tx.Commit();
    } catch (const SqliteError& e) {
        Rethrow(e);
    }
    return refused;
}

std::vector<LoopBurning> SqliteHistoryStore::BurningHours(const std::optional<StationRef>& station,
                                                          TDateTime from, TDateTime to) {
    std::string sql =
        "SELECT station, (SELECT name FROM daily d WHERE d.station = l.station AND d.akey = l.akey"
        "  AND d.day BETWEEN ?3 AND ?4 ORDER BY d.day DESC LIMIT 1),"
        " (SELECT address FROM daily d WHERE d.station = l.station AND d.akey = l.akey"
        "  AND d.day BETWEEN ?3 AND ?4 ORDER BY d.day DESC LIMIT 1),"
        " loop, sum(minutes) FROM daily_loops l WHERE day BETWEEN ?3 AND ?4";
    if (station)
        sql += " AND station = ?1 AND (station <> 0 OR akey = ?2)";
    sql += " GROUP BY station, akey, loop ORDER BY station, akey, loop";
    SqliteStatement st(db_, sql);
    st.Bind(3, static_cast<std::int64_t>(from)).Bind(4, static_cast<std::int64_t>(to));
    if (station)
        st.Bind(1, station->number).Bind(2, station->address);
    std::vector<LoopBurning> rows;
    while (st.Step())
        rows.push_back({StationAt(st, 0), static_cast<int>(st.Int(3)), st.Real(4)});
    return rows;
}

void SqliteHistoryStore::Settle() {
    // Another connection reading or writing keeps its part of the journal; that is no failure.
    sqlite3_wal_checkpoint_v2(db_.Handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

std::vector<std::string> SqliteHistoryStore::TakeNotes() {
    return std::exchange(notes_, {});
}

std::uint64_t SqliteHistoryStore::DroppedTotal() {
    return static_cast<std::uint64_t>(db_.QueryInt("SELECT coalesce(sum(count), 0) FROM dropped"));
}

} // namespace brellis
