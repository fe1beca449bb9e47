// Cost of the largest decode: a reply to item 50 holding three full action tables (15 actions each), which
// loads every action and reads each table back as a theme, for both generations and both framings.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/RtuData.h"
#include "protocol/TimeTable.h"
#include "schedule/OnOffInfo.h"
#include "support/DirectCableStation.h"

using namespace brellis;

namespace {

// Fifteen distinct actions: loops 1..7 each on and off at their own times, loop 8 on with loop 1 and off
// at a time of its own.
TTheme FullTheme(int shift) {
    TTheme theme;
    ResetTheme(theme);
    for (int loop = 0; loop < 8; ++loop) {
        TOnceOnOffInfo& pair = theme[loop].Pairs[0];
        pair.IsUsed = true;
        pair.OnTime = EncodeTime(17, loop == 7 ? shift : loop * 5 + shift);
        pair.OffTime = EncodeTime(5, loop * 5 + shift);
        if (loop == 7)
            pair.OffTime = EncodeTime(4, 0);
    }
    return theme;
}

template <class TimeTable> Bytes FullPayload() {
    TimeTable table;
    if (!MakeTimeTable(FullTheme(0), FullTheme(1), FullTheme(2), table))
        std::abort();
    for (int theme : {kThemeNormal, kThemeWeekend, kThemeHoliday})
        if (table.Table(theme).Count() != 15)
            std::abort();
    return table.Encode();
}

Bytes Reply(FramingKind kind, const Bytes& payload) {
    if (kind == FramingKind::Native)
        return FramingOf(kind).BuildReadFrame(1, kItemOnOffTimes, payload);
    Bytes reply{'\x01', '\x03', static_cast<char>(payload.size())};
    reply += payload;
    FramingOf(kind).AppendCheck(reply);
    return reply;
}

template <class Rtu, class TimeTable> void DecodeAllThemes(benchmark::State& state, FramingKind kind) {
    ScopedFraming framing(kind);
    const test::DirectCableStation station("B");
    Rtu rtu(1, &station, "");
    const Bytes reply = Reply(kind, FullPayload<TimeTable>());
    RtuData data;
    for (auto _ : state) {
        const bool accepted = rtu.DecodeReply(kItemOnOffTimes, reply, data);
        if (!accepted)
            state.SkipWithError("reply rejected");
        benchmark::DoNotOptimize(accepted);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(reply.size()));
}

void BM_DecodeAllThemes42(benchmark::State& state, FramingKind kind) {
    DecodeAllThemes<TRtu42, TRtu42TimeTable>(state, kind);
}

void BM_DecodeAllThemes4(benchmark::State& state, FramingKind kind) {
    DecodeAllThemes<TRtu4, TRtu4TimeTable>(state, kind);
}

// Repeated runs, reported as mean, median and spread.
void Aggregates(benchmark::internal::Benchmark* b) {
    b->Repetitions(9)->ReportAggregatesOnly(true);
}

BENCHMARK_CAPTURE(BM_DecodeAllThemes42, Native, FramingKind::Native)->Apply(Aggregates);
BENCHMARK_CAPTURE(BM_DecodeAllThemes42, Modbus, FramingKind::Modbus)->Apply(Aggregates);
BENCHMARK_CAPTURE(BM_DecodeAllThemes4, Native, FramingKind::Native)->Apply(Aggregates);

} // namespace

BENCHMARK_MAIN();
