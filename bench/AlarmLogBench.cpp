// The alarm log and the switching checks: the alarm view's list (active and unacknowledged alarms) out of a
// city's log of 1,000 stations × 400 days (two alarms a station a day, all but the last day's ended and
// acknowledged: 800,000 rows); one station's burning hours over a year (16 loops × 365 days); and what the
// writer pays per answered status read for judging it by the sun, against the same reads without a place.
#include <benchmark/benchmark.h>

#include <string>

#include "checks/SwitchingChecks.h"
#include "history/SqliteHistoryStore.h"
#include "support/TempDir.h"
#include "util/DateTime.h"

using namespace brellis;

namespace {

constexpr int kStations = 1000;
constexpr int kDays = 400;
const TDateTime kFirstDay = EncodeDate(2025, 11, 9);

// A city's log and a year of one station's burning hours, written straight into the tables (a real writer
// would take hours to make them).
class City {
public:
    City() {
        auto store = SqliteHistoryStore::OpenForWriting(dir_.path(), kFirstDay + kDays);
        SqliteDb& db = store->Db();
        db.Exec("BEGIN");
        SqliteStatement alarm(db,
                              "INSERT INTO alarm_log(station, akey, name, address, kind, item, loops, detail,"
                              " raised, ended, ended_why, acknowledged, acknowledged_by, note)"
                              " VALUES(?1, 0, ?2, ?1, ?3, 0, ?4, ?5, ?6, ?7, ?8, ?9, ?10, '')");
        for (int day = 0; day < kDays; ++day)
            for (int station = 1; station <= kStations; ++station)
                for (int k = 0; k < 2; ++k) {
                    const bool last = day == kDays - 1;
                    const TDateTime raised = kFirstDay + day + 0.3 + k * 0.2;
                    alarm.Reset();
                    alarm.Bind(1, station).BindText(2, "控制柜" + std::to_string(station));
                    alarm.BindText(3, k == 0 ? "失联" : "白天亮灯").Bind(4, k == 0 ? 0 : 1);
                    alarm.BindText(5, k == 0 ? "连续 3 次读状态无应答" : "回路1 在白天亮灯").Bind(6, raised);
                    if (last) {
                        alarm.BindNull(7).BindText(8, "").BindNull(9).BindText(10, "");
                    } else {
                        alarm.Bind(7, raised + 0.05).BindText(8, "恢复应答").Bind(9, raised + 0.1);
                        alarm.BindText(10, "值班员");
                    }
                    alarm.Step();
                }
        SqliteStatement loops(db, "INSERT INTO daily_loops VALUES(7, 0, ?1, ?2, 600)");
        for (int day = 0; day < 365; ++day)
            for (int loop = 1; loop <= 16; ++loop) {
                loops.Reset();
                loops.Bind(1, static_cast<std::int64_t>(kFirstDay) + day).Bind(2, loop).Step();
            }
        db.Exec("COMMIT");
    }
    const std::string& Folder() const { return dir_.path(); }

private:
    test::TempDir dir_;
};

City& TheCity() {
    static City city;
    return city;
}

void BM_AlarmViewListOfACitysLog(benchmark::State& state) {
    auto store = SqliteHistoryStore::OpenForReading(TheCity().Folder());
    std::size_t rows = 0;
    for (auto _ : state)
        rows = store->AlarmLog({}).size();
    state.counters["alarms_listed"] = static_cast<double>(rows);
}
BENCHMARK(BM_AlarmViewListOfACitysLog)->Unit(benchmark::kMillisecond);

void BM_BurningHoursOfOneStationOverAYear(benchmark::State& state) {
    auto store = SqliteHistoryStore::OpenForReading(TheCity().Folder());
    const StationRef station{7, "", 7};
    for (auto _ : state)
        benchmark::DoNotOptimize(store->BurningHours(station, kFirstDay, kFirstDay + 364));
}
BENCHMARK(BM_BurningHoursOfOneStationOverAYear)->Unit(benchmark::kMillisecond);

// 10,000 answered reads of 200 stations at noon with a loop on, by the writer: with the place the sun judges
// each one (and the alarms are raised once), without it nothing is judged. The difference is the check's
// cost per read.
void WriteNoonReads(benchmark::State& state, bool withPlace) {
    std::vector<HistoryRecord> reads;
    for (int n = 0; n < 10000; ++n)
        reads.emplace_back(StatusRecord{EncodeDate(2026, 6, 21) + 0.5 + (n / 200) * 300.0 / 86400.0,
                                        {1 + n % 200, "控制柜", 1 + n % 200},
                                        Outcome::Ok,
                                        0x0001,
                                        0,
                                        false});
    for (auto _ : state) {
        state.PauseTiming();
        test::TempDir dir;
        auto store = SqliteHistoryStore::OpenForWriting(dir.path(), EncodeDate(2026, 6, 21));
        if (withPlace)
            store->SetPlace({116.4, 39.9, 8});
        state.ResumeTiming();
        for (std::size_t i = 0; i < reads.size(); i += 200)
            store->Write({reads.begin() + static_cast<std::ptrdiff_t>(i),
                          reads.begin() + static_cast<std::ptrdiff_t>(i + 200)},
                         0, EncodeDate(2026, 6, 21));
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["reads"] = benchmark::Counter(10000, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WriterNoonReadsJudgedByTheSun(benchmark::State& state) {
    WriteNoonReads(state, true);
}
BENCHMARK(BM_WriterNoonReadsJudgedByTheSun)->Unit(benchmark::kMillisecond);

void BM_WriterNoonReadsWithoutAPlace(benchmark::State& state) {
    WriteNoonReads(state, false);
}
BENCHMARK(BM_WriterNoonReadsWithoutAPlace)->Unit(benchmark::kMillisecond);

void BM_LitByDayRule(benchmark::State& state) {
    const TYearCheckPlace beijing{116.4, 39.9, 8};
    TDateTime time = EncodeDate(2026, 6, 21) + 0.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LitByDay(0x0001, time, beijing));
        time += 1.0 / 86400;
    }
}
BENCHMARK(BM_LitByDayRule);

} // namespace

BENCHMARK_MAIN();
