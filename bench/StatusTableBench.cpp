// The remote pages with a register of 1000 stations in the GPRS edition's remote mode (offscreen window):
// how long the status table takes to rebuild after a status reply, and the longest stretch the window is
// held while a write to every station is handed to the command queue (the runner's longest turn; the
// queue takes 300 commands, so the turns measured are those that fill it, and every later turn is the same
// work once the sender has made room).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "RemoteWindowBench.h"
#include "WidgetBenchMain.h"
#include "app/AppState.h"
#include "app/Editions.h"
#include "comm/uthrdSender.h"
#include "dialogs/DialogService.h"
#include "mainwindow/ufrmTest.h"
#include "pages/AllStationsRunner.h"
#include "pages/AutoRunPage.h"
#include "pages/StatusTablePage.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "support/FreeUdpPort.h"
#include "support/TempDir.h"
#include "util/Paths.h"

using namespace brellis;

namespace {

constexpr int kStations = 1000;

RemoteWindow& Remote() {
    static RemoteWindow remote(kStations, true);
    return remote;
}

void BM_StatusTableRebuildAfterAReply(benchmark::State& state) {
    RemoteWindow& r = Remote();
    const UiCallbacks ui = r.window->MakeUiCallbacks();
    std::int32_t number = 1;
    for (auto _ : state) {
        ui.StationStatus(number, (number & 1) != 0);
        number = number % 128 + 1;
    }
    state.counters["stations"] = kStations;
}
BENCHMARK(BM_StatusTableRebuildAfterAReply)->Unit(benchmark::kMillisecond);

void BM_StatusTableRebuildOnListRefresh(benchmark::State& state) {
    RemoteWindow& r = Remote();
    for (auto _ : state)
        r.window->RefreshStationList();
}
BENCHMARK(BM_StatusTableRebuildOnListRefresh)->Unit(benchmark::kMillisecond);

void BM_LongestWindowHoldWhileWritingToAllStations(benchmark::State& state) {
    RemoteWindow& r = Remote();
    auto* page = r.window->findChild<AutoRunPage*>("tsAutoRun");
    TTheme theme{};
    ResetTheme(theme);
    theme[0].Pairs[0].IsUsed = true;
    theme[0].Pairs[0].LampsMode = kLampsAllOn;
    theme[0].Pairs[0].OnTime = EncodeTime(19, 0);
    theme[0].Pairs[0].OffTime = EncodeTime(5, 0);
    for (auto _ : state) {
        AllStationsRunner& runner = page->Runner();
        const auto start = std::chrono::steady_clock::now();
        runner.Start("bench", 1,
                     [&](int) { r.window->State().TestStation->CurrentRtu().WriteNormalTheme(theme); });
        while (runner.Running() && FreeTaskRoom() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const double filled =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.counters["longest_turn_ms"] = runner.LongestTurnMs();
        state.counters["fill_300_ms"] = filled;
        state.counters["queued"] = static_cast<double>(QueuedTasks());
        runner.Cancel();
    }
}
BENCHMARK(BM_LongestWindowHoldWhileWritingToAllStations)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return brellis::RunWidgetBenchmarks(argc, argv);
}
