// The station history's costs: the writer thread storing 100,000 status reads; the hand-over of one settled
// command from the sender (what the sender thread pays per command); one station's 90 days of reads at a
// 300 s cycle queried for its window; availability of 10,000 stations over 30 days from the daily
// summaries; the file's size per status read as a real read stores it (counter "bytes_per_status_read"); and
// on a district's history (1,000 stations, 20 days of raw rows, about 1 GB) the alarms and a one-shot run's
// history cost.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/HistoryLink.h"
#include "history/HistoryRecorder.h"
#include "history/SqliteHistoryStore.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "support/TempDir.h"
#include "util/Clock.h"

#include "HistoryDistrict.h"

using namespace brellis;

namespace {

const StationRef kStation{17, "东门配电柜", 17};

StatusRecord Read(int n, int station = 17) {
    return {kDay + n * 300.0 / 86400.0,
            {station, "东门配电柜", station},
            n % 50 == 0 ? Outcome::Lost : Outcome::Ok,
            n % 3 == 0 ? 0x00FF : 0,
            0x05,
            false};
}

// The writer thread's work for 100,000 status reads, as the cyclic read makes them (500 sweeps of 200
// stations, 300 s apart, so each station has a row a sweep and a daily summary a day), in transactions of
// the argument's size: the writer takes whatever has queued up as one transaction, so a burst makes a few
// large ones and a quiet cycle many small ones (each commit writes the index pages it touched again). Run
// here on the measuring thread so that its CPU time is what is reported (on a busy machine the real time
// also holds other programs' turns).
void BM_WriterStores100kStatusRows(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    std::vector<std::vector<HistoryRecord>> batches(100000 / size);
    for (std::size_t n = 0; n < 100000; ++n)
        batches[n / size].emplace_back(Read(static_cast<int>(n / 200), 1 + static_cast<int>(n % 200)));
    for (auto _ : state) {
        state.PauseTiming();
        test::TempDir dir;
        auto store = SqliteHistoryStore::OpenForWriting(dir.path(), kDay);
        state.ResumeTiming();
        for (const auto& batch : batches)
            store->Write(batch, 0, kDay);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WriterStores100kStatusRows)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// What the sender thread pays per command: the records of a status reply made and queued.
void BM_HandOverOfOneStatusReply(benchmark::State& state) {
    SetFraming(FramingKind::Native);
    test::TempDir dir;
    auto recorder =
        std::shared_ptr<HistoryRecorder>(OpenHistoryRecorder(dir.path(), dir.File("none.Ini"), nullptr));
    const auto sink = HistorySink(recorder);
    SettledCommand command;
    command.Time = kDay;
    command.Station.Number = 17;
    command.Station.Name = "东门配电柜";
    command.Station.Address = 17;
    command.Item = kItemLoopInputs;
    command.Frame = CurrentFraming().BuildReadFrame(17, kItemLoopInputs, {});
    command.Reply = CurrentFraming().BuildReadFrame(17, kItemLoopInputs, std::string("\x00\xFF\x05\x00", 4));
    command.Outcome = SettleOutcome::Answered;
    for (auto _ : state)
        sink(command);
    recorder->Flush();
}
BENCHMARK(BM_HandOverOfOneStatusReply)->Unit(benchmark::kNanosecond);

// One station's 90 days of reads at a 300 s cycle (25,920 rows) among other stations' rows, read back for
// the history window.
void BM_QueryOneStation90Days(benchmark::State& state) {
    test::TempDir dir;
    auto store = SqliteHistoryStore::OpenForWriting(dir.path(), kDay);
    std::vector<HistoryRecord> batch;
    for (int n = 0; n < 90 * 288; ++n)
        for (int station : {16, 17, 18})
            batch.emplace_back(Read(n, station));
    store->Write(batch, 0, kDay);
    for (auto _ : state) {
        const auto rows = store->StatusReads(kStation, kDay, kDay + 90);
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != 90 * 288)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_QueryOneStation90Days)->Unit(benchmark::kMillisecond);

// Availability of 10,000 stations over 30 days: 300,000 daily summaries (the raw rows, 86 million at a
// 300 s cycle, are not needed for it).
void BM_Availability10kStations30Days(benchmark::State& state) {
    test::TempDir dir;
    auto store = SqliteHistoryStore::OpenForWriting(dir.path(), kDay);
    {
        SqliteTransaction tx(store->Db());
        SqliteStatement insert(store->Db(),
                               "INSERT INTO daily VALUES(?1, 0, ?2, ?3, ?1, 288, ?4, ?5, 0, ?6, ?7, 600)");
        for (int station = 1; station <= 10000; ++station)
            for (int day = 0; day < 30; ++day) {
                insert.Reset();
                const int lost = (station * 7 + day) % 13;
                insert.Bind(1, station).Bind(2, static_cast<std::int64_t>(kDay) + day);
                insert.BindText(3, "控制柜" + std::to_string(station)).Bind(4, 288 - lost).Bind(5, lost);
                insert.Bind(6, kDay + day + 0.001).Bind(7, kDay + day + 0.999).Step();
            }
        tx.Commit();
    }
    for (auto _ : state) {
        const auto rows = store->AvailabilityByStation(kDay, kDay + 29);
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != 10000)
            state.SkipWithError("wrong station count");
    }
}
BENCHMARK(BM_Availability10kStations30Days)->Unit(benchmark::kMillisecond);

// The file's size after a million status reads of 1,000 stations, each stored as a real read stores it (its
// status row and its command row with the frame and the reply, through HistoryRecordsOf), with the daily
// summaries and the alarms' state.
void BM_FileSizePerMillionStatusReads(benchmark::State& state) {
    SetFraming(FramingKind::Native);
    for (auto _ : state) {
        test::TempDir dir;
        {
            auto store = SqliteHistoryStore::OpenForWriting(dir.path(), kDay);
            std::vector<HistoryRecord> batch;
            SettledCommand command;
            command.Item = kItemLoopInputs;
            command.Outcome = SettleOutcome::Answered;
            for (int n = 0; n < 1000000; ++n) {
                const int station = 1 + n % 1000;
                command.Time = kDay + (n / 1000) * 300.0 / 86400.0;
                command.Frame = CurrentFraming().BuildReadFrame(station, kItemLoopInputs, {});
                command.Reply = CurrentFraming().BuildReadFrame(station, kItemLoopInputs,
                                                                std::string("\x00\xFF\x05\x00", 4));
                for (HistoryRecord& r :
                     HistoryRecordsOf(command, {station, "控制柜" + std::to_string(station), station}))
                    batch.push_back(std::move(r));
                if (batch.size() >= 20000) {
                    store->Write(batch, 0, kDay);
                    batch.clear();
                }
            }
            store->Db().Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        state.counters["bytes_per_status_read"] =
            static_cast<double>(std::filesystem::file_size(dir.File(kHistoryFileName))) / 1e6;
    }
}
BENCHMARK(BM_FileSizePerMillionStatusReads)->Unit(benchmark::kSecond)->Iterations(1);

// `history alarms` and the alarm view: a connection of their own opened on the district's file and its
// alarms read from the state the writers keep.
void BM_AlarmsOfADistrict(benchmark::State& state) {
    const District& district = District::Get();
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(district.Folder() + "/" + kHistoryFileName)) / 1e6;
    for (auto _ : state) {
        const auto alarms =
            SqliteHistoryStore::OpenForReading(district.Folder())->Alarms(AlarmLimits{3, 120});
        benchmark::DoNotOptimize(alarms.data());
        if (alarms.size() != 100 + 142 + 76)
            state.SkipWithError("wrong alarm count");
    }
}
BENCHMARK(BM_AlarmsOfADistrict)->Unit(benchmark::kMillisecond);

// What a one-shot `brellis-cli read` pays for its history on the district's file over --no-history: the
// recorder opened (no pruning), one status read's two rows handed over, written, and the recorder closed.
void BM_OneShotReadsHistoryCost(benchmark::State& state) {
    const District& district = District::Get();
    SettledCommand command;
    command.Station.Number = 17;
    command.Station.Name = "控制柜17";
    command.Station.Address = 17;
    command.Item = kItemLoopInputs;
    command.Frame = CurrentFraming().BuildReadFrame(17, kItemLoopInputs, {});
    command.Reply = CurrentFraming().BuildReadFrame(17, kItemLoopInputs, std::string("\x00\xFF\x05\x00", 4));
    command.Outcome = SettleOutcome::Answered;
    for (auto _ : state) {
        command.Time = Now();
        auto recorder = std::shared_ptr<HistoryRecorder>(
            OpenHistoryRecorder(district.Folder(), district.Folder() + "/none.Ini", nullptr, false));
        HistorySink(recorder)(command);
        recorder.reset();
    }
}
BENCHMARK(BM_OneShotReadsHistoryCost)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
