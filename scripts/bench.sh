#!/usr/bin/env bash
# Builds the benchmarks (optimised) and runs each; extra arguments go to every benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELLIS_TESTS=OFF >/dev/null
cmake --build build/bench -j "$(nproc)"
for b in build/bench/bench/*Bench; do
    [ -x "$b" ] || continue
    echo "== ${b##*/}"
    "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
done
