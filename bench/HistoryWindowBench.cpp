// The history windows on a district's history (1,000 stations, 20 days of raw rows at 300 s, about 1 GB, see
// HistoryDistrict.h): the longest stretch the window's thread is held from opening the station's history
// window (its default seven days: 2,016 status reads and their commands) or the alarm view until the answer
// is shown (target: 50 ms), and how long the answer takes to appear. The thread is held by the window's own
// work only (building, painting, filling the lists); the queries run on a thread of their own. Measured as
// the longest single pass of the event loop, offscreen unless QT_QPA_PLATFORM says otherwise.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "HistoryDistrict.h"
#include "WidgetBenchMain.h"
#include "dialogs/ufrmHistory.h"
#include "util/Clock.h"

using namespace brellis;

namespace {

using Steady = std::chrono::steady_clock;

double MsSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

struct Hold {
    double longestMs = 0;
    double shownAfterMs = 0;
};

// open builds and shows the window on this thread (a hold of its own); the event loop then runs in single
// passes until loading says the answer is shown.
template <typename Window> Hold Measure(const std::function<Window*()>& open) {
    Hold hold;
    const auto start = Steady::now();
    Window* window = open();
    hold.longestMs = MsSince(start);
    while (window->Loading()) {
        const auto pass = Steady::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        hold.longestMs = std::max(hold.longestMs, MsSince(pass));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The lists filled are painted after the answer: that pass counts too.
    const auto paint = Steady::now();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    hold.longestMs = std::max(hold.longestMs, MsSince(paint));
    hold.shownAfterMs = MsSince(start);
    delete window;
    return hold;
}

// The clock stands on the district's last day, so that the windows' default periods cover its rows.
void AtTheDistrictsLastDay() {
    static ManualClock clock(kDay + 0.75);
    SetClock(&clock);
}

void BM_HistoryWindowOpensOnADistrict(benchmark::State& state) {
    AtTheDistrictsLastDay();
    const District& district = District::Get();
    Hold worst;
    double warm = 0; // the opens after the program's first (fonts and style loaded once per program)
    bool first = true;
    int rows = 0;
    for (auto _ : state) {
        const Hold h = Measure<TfrmHistory>([&] {
            auto* w = new TfrmHistory(StationRef{17, "控制柜17", 17}, district.Folder());
            w->show();
            return w;
        });
        worst.longestMs = std::max(worst.longestMs, h.longestMs);
        if (!std::exchange(first, false))
            warm = std::max(warm, h.longestMs);
        worst.shownAfterMs = std::max(worst.shownAfterMs, h.shownAfterMs);
        state.SetIterationTime(h.shownAfterMs / 1000.0);
    }
    // The rows the window showed, to be sure it showed the period's rows.
    TfrmHistory check(StationRef{17, "控制柜17", 17}, district.Folder());
    while (check.Loading()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rows = check.findChild<QTreeWidget*>("lvCommands")->topLevelItemCount();
    if (rows == 0)
        state.SkipWithError("the window showed no rows");
    state.counters["longest_hold_ms"] = worst.longestMs;
    state.counters["longest_hold_warm_ms"] = warm;
    state.counters["shown_after_ms"] = worst.shownAfterMs;
    state.counters["command_rows"] = rows;
}
BENCHMARK(BM_HistoryWindowOpensOnADistrict)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AlarmViewOpensOnADistrict(benchmark::State& state) {
    AtTheDistrictsLastDay();
    const District& district = District::Get();
    Hold worst;
    double warm = 0;
    bool first = true;
    for (auto _ : state) {
        const Hold h = Measure<TfrmAlarms>([&] {
            auto* w = new TfrmAlarms(district.Folder(), district.Folder() + "/none.Ini");
            w->show();
            return w;
        });
        worst.longestMs = std::max(worst.longestMs, h.longestMs);
        if (!std::exchange(first, false))
            warm = std::max(warm, h.longestMs);
        worst.shownAfterMs = std::max(worst.shownAfterMs, h.shownAfterMs);
        state.SetIterationTime(h.shownAfterMs / 1000.0);
    }
    state.counters["longest_hold_ms"] = worst.longestMs;
    state.counters["longest_hold_warm_ms"] = warm;
    state.counters["shown_after_ms"] = worst.shownAfterMs;
}
BENCHMARK(BM_AlarmViewOpensOnADistrict)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunWidgetBenchmarks(argc, argv);
}
