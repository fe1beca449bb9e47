// The data monitor keeping up with a busy line: 10,000 lines appended on the window's thread with time
// stamps shown and every line kept in the history, the way the sender hands them over (every other line a
// reply with the frame behind it), with the window's events handled between them as the event loop would.
// The target: 10,000 lines in no more than 2 s of the window's time, with or without the traffic log.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <string>

#include "support/TempDir.h"
#include "widgets/DataMonitor.h"
#include "WidgetBenchMain.h"

using namespace brellis;

namespace {

constexpr int kLines = 10000;

void AppendLines(benchmark::State& state, bool trafficLog) {
    test::TempDir logs;
    const Bytes frame("\xFA\x01\x47\x0B\x52\x20\x14\x07\x31\x12\x34\x56\x04\xE2\xF5", 15);
    for (auto _ : state) {
        state.PauseTiming();
        DataMonitor monitor;
        monitor.resize(860, 300);
        monitor.show();
        monitor.SetTimeStamps(true);
        if (trafficLog)
            monitor.SetTrafficLogFolder(logs.path());
        QCoreApplication::processEvents();
        state.ResumeTiming();
        for (int i = 0; i < kLines; ++i) {
            if (i % 2 == 0)
                monitor.AddText("读取一号柜的RTU时钟...");
            else
                monitor.AddFrameText("从一号柜收到了正确的RTU时钟数据.", frame, false, 82);
            if (i % 20 == 0)
                QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(monitor.History().Size());
    }
    state.counters["lines"] = kLines;
}

void BM_MonitorAppend10000Lines(benchmark::State& state) {
    AppendLines(state, false);
}
BENCHMARK(BM_MonitorAppend10000Lines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MonitorAppend10000LinesWithTrafficLog(benchmark::State& state) {
    AppendLines(state, true);
}
BENCHMARK(BM_MonitorAppend10000LinesWithTrafficLog)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return brellis::RunWidgetBenchmarks(argc, argv);
}
