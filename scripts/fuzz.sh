#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for the given number of seconds
# (default 60), starting from its seed corpus. New inputs go to a scratch copy, not into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

bash scripts/install-deps.sh
CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBRELLIS_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$(nproc)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
for target in build/fuzz/tests/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=${target##*/fuzz_}
    mkdir -p "$scratch/$name"
    if [ -d "tests/fuzz/corpus/$name" ]; then
        cp -r "tests/fuzz/corpus/$name/." "$scratch/$name/"
    fi
    echo "-- fuzz_$name for ${seconds}s"
    if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="$scratch/" "$scratch/$name" >"$scratch/$name.log" 2>&1; then
        tail -n 60 "$scratch/$name.log"
        for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
            [ -e "$crash" ] && { echo "input $crash:"; od -A x -t x1z "$crash" | head -n 20; }
        done
        status=1
    else
        grep -E '^Done|^#[0-9]+ *DONE' "$scratch/$name.log" | tail -n 1 || true
    fi
done
exit $status
