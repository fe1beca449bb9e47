#!/usr/bin/env bash
# brellis-cli against mbpoll (Debian package mbpoll, a Modbus master on libmodbus, as a peer): RUNS reads
# (default 20) of the controller clock's four registers by `brellis-cli --edition modbus read 82` and by
# mbpoll, alternating, against one rtu-sim on a pty; then RUNS reads of the clock by brellis-cli in the
# native framing against a native rtu-sim, and a few with --paced for comparison. Each time is a whole
# process run: start, request, reply, exit. Prints every median and the ratios to mbpoll (target: within
# 2x, the native framing at the same speed). Without mbpoll the brellis-cli times are printed alone.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
paced_runs=${PACED_RUNS:-5}
build=${BUILD:-build/bench}
# A build folder of another kind (BUILD=build/dev) is used as it is configured.
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRELLIS_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target brellis-cli rtu-sim >/dev/null
cli="$build/tools/cli/brellis-cli"
sim="$build/tools/rtu-sim/rtu-sim"

work=$(mktemp -d)
sims=()
cleanup() {
    for pid in "${sims[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Starts rtu-sim of the edition on a pty of its own (in this shell, so that the clean-up knows it).
start_sim() {
    "$sim" --edition "$1" --pty --quiet >"$work/sim-$1" 2>&1 &
    sims+=("$!")
}

# The pty path rtu-sim of the edition printed.
pty_of() {
    local out="$work/sim-$1"
    for _ in $(seq 200); do
        if grep -q '^PTY ' "$out"; then
            sed -n 's/^PTY //p' "$out" | head -n 1
            return
        fi
        sleep 0.05
    done
    echo "rtu-sim --edition $1 did not start" >&2
    exit 1
}

# Runs the command once and prints its time in microseconds; a failed read ends the benchmark.
time_us() {
    local start end
    start=$(date +%s%N)
    if ! "$@" >"$work/out" 2>&1; then
        echo "failed: $*" >&2
        cat "$work/out" >&2
        exit 1
    fi
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

start_sim modbus
start_sim serial
modbus_pty=$(pty_of modbus)
native_pty=$(pty_of serial)
have_mbpoll=1
command -v mbpoll >/dev/null || have_mbpoll=0
[ "$have_mbpoll" = 1 ] || echo "mbpoll is not installed (Debian package mbpoll): brellis-cli is timed alone"

# The clock is item 82 at register 800 (mbpoll counts references from 1): four registers, eight bytes.
cli_modbus=("$cli" --edition modbus read 82 --port "$modbus_pty")
cli_native=("$cli" --edition serial read 82 --port "$native_pty")
mbpoll_clock=(mbpoll -m rtu -a 1 -r 801 -c 4 -t 4 -1 -q -b 9600 -P none "$modbus_pty")

cli_times=()
mbpoll_times=()
native_times=()
for _ in $(seq "$runs"); do
    cli_times+=("$(time_us "${cli_modbus[@]}")")
    [ "$have_mbpoll" = 0 ] || mbpoll_times+=("$(time_us "${mbpoll_clock[@]}")")
    native_times+=("$(time_us "${cli_native[@]}")")
done
paced_times=()
for _ in $(seq "$paced_runs"); do
    paced_times+=("$(time_us "${cli_modbus[@]}" --paced)")
done

cli_median=$(median "${cli_times[@]}")
native_median=$(median "${native_times[@]}")
paced_median=$(median "${paced_times[@]}")
echo "brellis-cli --edition modbus read 82:  median $(ms "$cli_median") ms of $runs"
echo "brellis-cli --edition serial read 82:  median $(ms "$native_median") ms of $runs"
echo "brellis-cli --edition modbus --paced:  median $(ms "$paced_median") ms of $paced_runs"
if [ "$have_mbpoll" = 1 ]; then
    mbpoll_median=$(median "${mbpoll_times[@]}")
    echo "mbpoll, the same four registers:       median $(ms "$mbpoll_median") ms of $runs"
    echo "ratio brellis-cli modbus / mbpoll: $(ratio "$cli_median" "$mbpoll_median") (target <= 2)"
    echo "ratio brellis-cli native / mbpoll: $(ratio "$native_median" "$mbpoll_median")"
    echo "ratio --paced / mbpoll:            $(ratio "$paced_median" "$mbpoll_median")"
fi
