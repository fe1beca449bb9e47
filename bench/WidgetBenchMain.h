// The main of the benchmarks that measure widgets: Qt's offscreen platform unless another one is asked
// for, a private runtime folder, then every benchmark the command line selects.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>

#include "support/TempDir.h"

namespace brellis {

inline int RunWidgetBenchmarks(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    test::TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace brellis
