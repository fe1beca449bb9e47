// A district's station history made by direct bulk inserts, shared by the history benchmarks.
#pragma once

#include <string>

#include "history/SqliteHistoryStore.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "support/TempDir.h"

namespace brellis {

// Day number that every generated row is placed against: raw rows span the kRawDays days before
// it, and the daily summaries span the kSummaryDays days before it.
inline constexpr TDateTime kDay = 46369; // 2026-12-13

// A district's history as brellis writes it, made by direct bulk inserts: 1,000 stations read every 300 s for
// 20 days (a status row and its command row per read, about 1 GB as a real read stores them), 400 days of
// daily summaries, and the alarms' state (every tenth station silent, every seventh clock off, every
// thirteenth with a failed write). Made once for the benchmarks below and removed at exit.
class District {
public:
    // The function-local static is built on the first call only, so the bulk inserts run once per
    // program however many benchmarks ask for the district.
    static const District& Get() {
        static const District district;
        return district;
    }
    const std::string& Folder() const { return dir_.path(); }
    static constexpr int kStations = 1000;
    static constexpr int kRawDays = 20;
    static constexpr int kSummaryDays = 400;

private:
    // The framing is set before any frame is built, because both frames below come from
    // CurrentFraming().
    District() {
        SetFraming(FramingKind::Native);
        // dir_ is the only data member, so it is already constructed here and its path can be
        // used.
        auto store = SqliteHistoryStore::OpenForWriting(dir_.path(), kDay);
        SqliteDb& db = store->Db();
        const TDateTime first = kDay - kRawDays;
        const std::string frame = CurrentFraming().BuildReadFrame(17, kItemLoopInputs, {});
        // The length 4 is needed because the payload starts with a NUL byte, which a plain
        // C-string constructor would stop at.
        const std::string reply =
            CurrentFraming().BuildReadFrame(17, kItemLoopInputs, std::string("\x00\xFF\x05\x00", 4));
        {
            // All inserts share one transaction, so SQLite commits once instead of once per row.
            SqliteTransaction tx(db);
            // ?2 is bound once but fills both station and address, so each station's address
            // equals its number.
            SqliteStatement status(db,
                                   "INSERT INTO status(time, station, name, address, outcome, loops, inputs,"
                                   " light) VALUES(?1, ?2, ?3, ?2, ?4, 255, 5, 0)");
            SqliteStatement command(db,
                                    "INSERT INTO commands(time, station, name, address, item, write, frame,"
                                    " reply, outcome, value) VALUES(?1, ?2, ?3, ?2, 113, 0, ?4, ?5, ?6, '')");
            // 288 reads a day (86400 / 300), so 20 days give 5,760 sweeps, or 5,760,000 status
            // rows and as many command rows.
            for (int sweep = 0; sweep < kRawDays * 288; ++sweep)
                for (int station = 1; station <= kStations; ++station) {
                    // Each station is offset by 0.2 s within its sweep: sweep 1, station 5 is read
                    // at 300 + 1 = 301 s after the first day starts, and station 1000 at 200 s,
                    // still inside its 300 s sweep.
                    const TDateTime t = first + (sweep * 300.0 + station * 0.2) / 86400.0;
                    // About one read in 97 is lost; a lost read stores an empty reply.
                    const bool lost = (sweep + station) % 97 == 0;
                    const std::string name = "控制柜" + std::to_string(station);
                    // Reset lets one prepared statement be rebound for every row.
                    status.Reset();
                    status.Bind(1, t).Bind(2, station).BindText(3, name).BindText(4, lost ? "失联" : "正常");
                    status.Step();
                    command.Reset();
                    command.Bind(1, t).Bind(2, station).BindText(3, name).BindBlob(4, frame);
                    command.BindBlob(5, lost ? std::string() : reply).BindText(6, lost ? "失联" : "正常");
                    command.Step();
                }
            SqliteStatement daily(db,
                                  "INSERT INTO daily VALUES(?1, 0, ?2, ?3, ?1, 288, 285, 3, 0, ?4, ?5, 600)");
            for (int station = 1; station <= kStations; ++station)
                for (int day = 0; day < kSummaryDays; ++day) {
                    daily.Reset();
                    // The day number is stored as a 64-bit integer; the first and last read times
                    // stay inside that day.
                    daily.Bind(1, station).Bind(2, static_cast<std::int64_t>(kDay) - kSummaryDays + day);
                    daily.BindText(3, "控制柜" + std::to_string(station));
                    daily.Bind(4, kDay - kSummaryDays + day + 0.001)
                        .Bind(5, kDay - kSummaryDays + day + 0.999);
                    daily.Step();
                }
            SqliteStatement reads(db, "INSERT INTO reads_state VALUES(?1, 0, ?2, ?1, ?3, ?4, 0)");
            SqliteStatement clock(db, "INSERT INTO clock_state VALUES(?1, 0, ?2, ?1, ?3, ?4)");
            SqliteStatement writes(
                db, "INSERT INTO write_state VALUES(?1, 0, 90, ?2, ?1, ?3, ?4, 'theme 晚间A')");
            for (int station = 1; station <= kStations; ++station) {
                const std::string name = "控制柜" + std::to_string(station);
                reads.Reset();
                // Every tenth station gets 12 and a time; the others get 0 and NULL.
                reads.Bind(1, station).BindText(2, name).Bind(3, station % 10 == 0 ? 12 : 0);
                if (station % 10 == 0)
                    reads.Bind(4, kDay - 0.04);
                else
                    reads.BindNull(4);
                reads.Step();
                clock.Reset();
                clock.Bind(1, station)
                    .BindText(2, name)
                    .Bind(3, kDay - 0.5)
                    .Bind(4, station % 7 == 0 ? 300.0 : 4.0);
                clock.Step();
                writes.Reset();
                writes.Bind(1, station).BindText(2, name).Bind(3, kDay - 1.5);
                writes.BindText(4, station % 13 == 0 ? "失联" : "正常").Step();
            }
            tx.Commit();
        }
        // The checkpoint copies the WAL into the database file and truncates the WAL.
        db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    test::TempDir dir_;
};

} // namespace brellis
