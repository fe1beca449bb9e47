// A whole year of a full theme (16 loops of six pairs each, every time mode) at one place: the window
// recomputes this on every change of place or year, so it has to stay well under 20 ms.
#include <benchmark/benchmark.h>

#include "schedule/YearCheck.h"
#include "support/SchedulePair.h"

using namespace brellis;

namespace {

// Six pairs a loop, each side in a different mode, so every kind of resolution and the wrap across noon
// are exercised.
TTheme FullTheme() {
    TTheme theme;
    ResetTheme(theme);
    const TDateTime quarter = EncodeTime(0, 15);
    for (int n = 0; n < kLoopsPerTheme; ++n) {
        auto& p = theme[static_cast<std::size_t>(n)].Pairs;
        p[0] = Pair(kModeSun, 0, kModeAfterSunset, EncodeTime(1, n % 4 * 10));
        p[1] = Pair(kModeRelative, quarter, kModeClock, EncodeTime(22, n % 6 * 5));
        p[2] = Pair(kModeClock, EncodeTime(22, 30), kModeRelative, EncodeTime(1, 0));
        p[3] = Pair(kModeRelative, quarter, kModeBeforeSunrise, EncodeTime(2, 0));
        p[4] = Pair(kModeBeforeSunrise, EncodeTime(1, 30), kModeBeforeSunrise, EncodeTime(0, 30));
        p[5] = Pair(kModeBeforeSunrise, quarter, kModeAfterSunrise, EncodeTime(0, n % 3 * 10));
    }
    return theme;
}

void BM_YearCheckFullTheme(benchmark::State& state) {
    const TTheme theme = FullTheme();
    const TYearCheckPlace harbin{126.63, 45.75, 8};
    for (auto _ : state) {
        TYearCheck check = CheckYear(theme, harbin, 2026);
        benchmark::DoNotOptimize(check.Findings.data());
    }
    state.SetLabel("16 loops x 6 pairs x 365 nights, target <= 20 ms");
}
BENCHMARK(BM_YearCheckFullTheme)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
