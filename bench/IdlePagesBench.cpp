// The main window at rest: the processor time the whole program uses over 5 s while one page is shown and
// nobody touches it, in percent of one core (target: below 1 %), for every page of the GPRS edition in
// remote mode with automatic sending on (so "自动运行" shows its themes) and the UDP server open. The window
// is offscreen unless QT_QPA_PLATFORM says otherwise (run it with QT_QPA_PLATFORM=xcb under Xvfb and a window
// manager to measure a real window).
#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>

#include "WidgetBenchMain.h"
#include "app/Editions.h"
#include "dialogs/DialogService.h"
#include "mainwindow/ufrmTest.h"
#include "stations/DataStoreIni.h"
#include "support/FreeUdpPort.h"
#include "support/TempDir.h"
#include "util/Paths.h"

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

struct RemoteWindow {
    test::TempDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<TfrmTest> window;

    RemoteWindow() {
        ApplyEdition(*FindEdition("brellis-gprs"));
        InitPaths(dir.path());
        window = std::make_unique<TfrmTest>();
        window->resize(1211, 616);
        window->show();
        while (!window->StartUpDone())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        window->findChild<QComboBox*>("cmbControlMode")->setCurrentIndex(1);
        TIDataTest& store = *window->State().Store;
        for (int n = 1; n <= 3; ++n)
            store.AddStation("控制柜" + std::to_string(n), 2, 0xFFFF, "1380000000" + std::to_string(n), n);
        window->RefreshStationList();
        dialogs.AnswerInput(std::to_string(test::FreeUdpPort()));
        window->findChild<QPushButton*>("btnOpenClose")->click();
        auto* autoRun = window->findChild<QCheckBox*>("cbAutoRun");
        if (!autoRun->isChecked())
            autoRun->click();
    }
};

RemoteWindow& Remote() {
    static RemoteWindow remote;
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
