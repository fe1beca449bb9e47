#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: a normal build, the Debian package built from it
# (checked, and as root installed, used and purged), an AddressSanitizer + UndefinedBehaviorSanitizer build,
# the threaded communication tests under ThreadSanitizer, and each fuzz target for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)
# A second clone of the same sources (CI's fresh clone after a run here) compiles from ccache's cache: paths
# count relative to the clone, and the build folder is no part of a result's key.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

configure_and_build() {
    local dir=$1 target=$2
    shift 2
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" --target "$target"
}

echo "== the core stays free of Qt"
if grep -rnE '^\s*#\s*include\s*[<"](Q[A-Za-z]|qt)' src/core; then
    echo "src/core must not include Qt" >&2
    exit 1
fi

echo "== normal build"
configure_and_build build/release all -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build/release --output-on-failure -j "$jobs" --timeout 300

echo "== Debian package (from the normal build)"
bash scripts/package-test.sh build/release

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
configure_and_build build/asan all -DCMAKE_BUILD_TYPE=Debug -DBRELLIS_SANITIZE=ON -DBRELLIS_BENCH=OFF
lsan_options=
if [ -f tests/gui/lsan.supp ]; then
    lsan_options=suppressions=$PWD/tests/gui/lsan.supp
fi
LSAN_OPTIONS=$lsan_options ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 600

echo "== ThreadSanitizer build (the communication threads and the history's writer)"
configure_and_build build/tsan brellis_comm_tests -DCMAKE_BUILD_TYPE=Debug -DBRELLIS_TSAN=ON -DBRELLIS_BENCH=OFF -DBRELLIS_GUI=OFF
cmake --build build/tsan -j "$jobs" --target brellis_history_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" --timeout 600 -L 'comm|history'

echo "== fuzzing"
bash scripts/fuzz.sh "${BRELLIS_FUZZ_SECONDS:-20}"
