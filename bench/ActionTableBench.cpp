// Cost of turning themes into action tables before a schedule write, and of reading a received table back
// as a theme: a full theme of 16 loops with six pairs each whose switchings merge into 15 actions.
#include <benchmark/benchmark.h>

#include "protocol/TimeTable.h"
#include "schedule/SunTable.h"
#include "support/SchedulePair.h"

using namespace brellis;

namespace {

// Every loop switches on and off six times a night, the first five pairs at the same clock times in all
// loops. The sixth pair comes in three patterns that add actions only at the end of each loop's run, so the
// table, read in its own order as a TRtu42 controller keeps it, still gives the theme back: 12 actions for
// the first pattern, two more for the second and one for the third, 15 in all, the most a table holds.
TTheme FullTheme() {
    TTheme theme;
    ResetTheme(theme);
    for (int n = 0; n < kLoopsPerTheme; ++n) {
        TOnOffInfo& loop = theme[static_cast<std::size_t>(n)];
        for (int i = 0; i < 5; ++i)
            loop.Pairs[static_cast<std::size_t>(i)] = Pair(kModeClock, EncodeTime((17 + 2 * i) % 24, 0),
                                                           kModeClock, EncodeTime((18 + 2 * i) % 24, 0));
        switch (n % 3) {
        case 0:
            loop.Pairs[5] = Pair(kModeClock, EncodeTime(3, 0), kModeClock, EncodeTime(5, 0));
            break;
        case 1:
            loop.Pairs[5] = Pair(kModeClock, EncodeTime(3, 10), kModeSun, 0);
            break;
        default:
            loop.Pairs[5] = Pair(kModeClock, EncodeTime(3, 0), kModeClock, EncodeTime(4, 30));
            break;
        }
    }
    return theme;
}

void BM_MakeTimeTableFullTheme(benchmark::State& state) {
    const TTheme theme = FullTheme();
    TTheme empty;
    ResetTheme(empty);
    TRtu42TimeTable table;
    if (!MakeTimeTable(theme, empty, empty, table) || table.NormalTable().Count() != 15) {
        state.SkipWithError("the full theme does not make a table of 15 actions");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(MakeTimeTable(theme, empty, empty, table));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MakeTimeTableFullTheme);

void BM_MakeTimeTableThreeFullThemes(benchmark::State& state) {
    const TTheme theme = FullTheme();
    TRtu42TimeTable table;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MakeTimeTable(theme, theme, theme, table));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MakeTimeTableThreeFullThemes);

// A received table is loaded, which reads it as a theme once to check it, and then shown as a theme.
void BM_LoadAndReadBackFullTable(benchmark::State& state) {
    SetSunsetTime(EncodeTime(18, 41));
    SetSunriseTime(EncodeTime(6, 9));
    TTheme empty;
    ResetTheme(empty);
    TRtu42TimeTable made;
    MakeTimeTable(FullTheme(), empty, empty, made);
    const Bytes bytes = made.NormalTable().Encode();
    TRtu42ActionTable table;
    TTheme theme;
    if (!table.Load(bytes) || !table.ToTheme(theme)) {
        state.SkipWithError("the full table does not read back");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Load(bytes));
        benchmark::DoNotOptimize(table.ToTheme(theme));
    }
}
BENCHMARK(BM_LoadAndReadBackFullTable);

} // namespace

BENCHMARK_MAIN();
