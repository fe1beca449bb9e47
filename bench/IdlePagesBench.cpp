// The main window at rest: the processor time the whole program uses over 5 s while one page is shown and
// nobody touches it, in percent of one core (target: below 1 %), for every page of the GPRS edition in
// remote mode with automatic sending on (so "自动运行" shows its themes) and the UDP server open. The window
// is offscreen unless QT_QPA_PLATFORM says otherwise (run it with QT_QPA_PLATFORM=xcb under Xvfb and a window
// manager to measure a real window).
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QTabWidget>

#include <sys/resource.h>

#include <chrono>
#include <string>

#include "RemoteWindowBench.h"
#include "WidgetBenchMain.h"

using namespace brellis;

namespace {

constexpr double kRestSeconds = 5.0;

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void RunEvents(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

RemoteWindow& Remote() {
    static RemoteWindow remote(3, false);
    // Automatic sending on, so that "自动运行" shows its themes.
    auto* autoRun = remote.window->findChild<QCheckBox*>("cbAutoRun");
    if (!autoRun->isChecked())
        autoRun->click();
    return remote;
}

void BM_IdleCpuOfAPage(benchmark::State& state) {
    RemoteWindow& r = Remote();
    auto* tabs = r.window->findChild<QTabWidget*>("pcMain");
    const int index = static_cast<int>(state.range(0));
    if (index >= tabs->count() || !tabs->isTabVisible(index)) {
        state.SkipWithError("no such page");
        return;
    }
    tabs->setCurrentIndex(index);
    RunEvents(1.0); // let the page settle
    state.SetLabel(tabs->tabText(index).toStdString());
    double cpu = 0;
    int heightGrowth = 0;
    for (auto _ : state) {
        const int height = r.window->height();
        const double before = ProcessCpuSeconds();
        RunEvents(kRestSeconds);
        cpu = ProcessCpuSeconds() - before;
        heightGrowth = r.window->height() - height;
    }
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / kRestSeconds;
    state.counters["height_growth_px"] = heightGrowth;
}
BENCHMARK(BM_IdleCpuOfAPage)->DenseRange(0, 5)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    return RunWidgetBenchmarks(argc, argv);
}
