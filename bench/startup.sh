#!/usr/bin/env bash
# Times brellis-serial under Xvfb: from starting the process to its main window being viewable, and its
# resident memory two seconds after that. RUNS launches (default 10), each with a fresh data folder; prints
# every run and the median. The window is found by polling the X server every few milliseconds, so each
# time is late by at most one poll (about 5 ms).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
build=${BUILD:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELLIS_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target brellis-serial >/dev/null

# shellcheck source=scripts/xvfb-lib.sh
source scripts/xvfb-lib.sh
work=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$work"' EXIT
start_xvfb

times=()
rss=()
for i in $(seq "$runs"); do
    mkdir -p "$work/$i"
    start=$(date +%s%N)
    "$build/src/programs/brellis-serial" --data-dir "$work/$i" &
    pid=$!
    id=$(wait_main_window "$pid")
    end=$(date +%s%N)
    if [ -z "$id" ]; then
        echo "startup: no window" >&2
        exit 1
    fi
    sleep 2
    kb=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB/\1/p' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    ms=$(((end - start) / 1000000))
    times+=("$ms")
    rss+=("$((kb / 1024))")
    echo "run $i: window after $ms ms, resident $((kb / 1024)) MB"
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
echo "median: window after $(median "${times[@]}") ms, resident $(median "${rss[@]}") MB (targets: <= 400 ms, <= 80 MB)"
