#!/usr/bin/env bash
# A city on one machine: N simulated GPRS terminals (default 1000) played by P rtu-sim processes (default 4)
# on 127.0.0.1, a data folder with N stations, and two timed runs of brellis-cli through the terminal lanes:
# `auto-send` of three themes, and one `poll` sweep of item 113. Each run prints its wall-clock time, the
# resident memory of brellis-cli, and the two floors the time approaches:
#   pacing floor = stations x commands x (round trip + the terminal's gap) / commands in flight
#   rate floor   = stations x commands / MaxDatagramsPerSecond
# Usage: bench/city.sh [N] [P]; BUILD (default build/release), PORT, PARALLEL (default 1000), RATE (default
# 2000), RUNS (default "auto-send poll"), PERF (a profiler's command line to put before brellis-cli) from
# the environment. Run it by hand, never from ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-1000}
procs=${2:-4}
build=${BUILD:-build/release}
port=${PORT:-6930}
parallel=${PARALLEL:-1000}
rate=${RATE:-2000}
cli="$build/tools/cli/brellis-cli"
sim="$build/tools/rtu-sim/rtu-sim"
[ -x "$cli" ] && [ -x "$sim" ] || { echo "build brellis-cli and rtu-sim in $build first" >&2; exit 1; }

work=$(mktemp -d)
simpids=()
cleanup() {
    for pid in "${simpids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# Controller addresses 1..254 and round again: a terminal reaches its controller by its own address.
address() { echo $(( ($1 - 1) % 254 + 1 )); }
{
    for i in $(seq "$count"); do
        printf '[%d]\r\nName=S%05d\r\nCommDevice=2\r\nRtuAddress=%d\r\nPhoneNumber=138%08d\r\n' \
            "$i" "$i" "$(address "$i")" "$i"
        printf 'LoopsAreStreetLamp=65535\r\nIpAddress=\r\nIpPort=0\r\nAnswered=0\r\n'
    done
} >"$work/StationsInfo.Ini"
{
    printf '[Names]\r\nNight=2026-01-01 00:00:00\r\n[Night_1]\r\nIsStreetLamp=0\r\nIsUsed1=1\r\n'
    printf 'OnTime1=00:00:00\r\nOnTimeMode1=0\r\nOffTime1=00:00:00\r\nOffTimeMode1=0\r\nLampsMode1=1\r\n'
} >"$work/ThemesInfo.Ini"
printf '[Items]\r\n%s=18:30-06:00\r\n' "$(date +%m-%d)" >"$work/CustomStd.Ini"
printf '[System]\r\nMaxDatagramsPerSecond=%d\r\n' "$rate" >"$work/brellis-gprs.Ini"

# Each run's terminals register anew: the simulators start with it.
start_terminals() {
    simpids=()
    for p in $(seq 0 $((procs - 1))); do
        args=()
        for i in $(seq $((p + 1)) "$procs" "$count"); do
            args+=(--device-id "$(printf '138%08d' "$i")" --address "$(address "$i")")
        done
        "$sim" --edition gprs --gprs "127.0.0.1:$port" "${args[@]}" --register-every 2 --quiet &
        simpids+=($!)
    done
}
stop_terminals() {
    for pid in "${simpids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    simpids=()
}

# Round trip of a terminal on loopback: a few ms; the gap a terminal needs after each datagram: 3 s (remote).
floors() { # commands per station
    local commands=$1
    local inflight=$(( parallel < count ? parallel : count ))
    echo "floors: pacing $(echo "scale=1; $count * $commands * 3.0 / $inflight" | bc) s," \
        "rate $(echo "scale=2; $count * $commands / $rate" | bc) s"
}

run() { # label, commands per station, brellis-cli arguments...
    local label=$1 commands=$2
    shift 2
    start_terminals
    local start end status
    start=$(date +%s.%N)
    set +e
    # The moment the registrations are counted splits the time into the registrations and the work.
    /usr/bin/time -f '%M' -o "$work/rss.txt" ${PERF:-} "$cli" --edition gprs --data-dir "$work" "$@" |
        while IFS= read -r line; do
            case $line in 已注册的控制点*) date +%s.%N >"$work/registered.txt" ;; esac
            printf '%s\n' "$line"
        done >"$work/out.txt"
    status=${PIPESTATUS[0]}
    set -e
    end=$(date +%s.%N)
    stop_terminals
    tail -n 2 "$work/out.txt" | cut -c1-200
    echo "$label over $count terminals ($procs simulators, $parallel in flight): status $status," \
        "$(echo "$end - $start" | bc) s from start to exit (registrations $(echo "$(cat "$work/registered.txt") - $start" | bc) s)," \
        "brellis-cli $(( $(tail -n 1 "$work/rss.txt") / 1024 )) MB"
    floors "$commands"
}

runs=${RUNS:-auto-send poll}
if [[ " $runs " == *" auto-send "* ]]; then
run "auto-send of three themes" 3 auto-send --themes Night,Night,Night --udp-port "$port" --wait 120 \
    --parallel "$parallel"
grep -c "数据成功." "$work/out.txt" | sed 's/^/acknowledged writes: /'
fi
if [[ " $runs " == *" poll "* ]]; then
    run "poll, one sweep of item 113" 1 poll --udp-port "$port" --wait 120 --sweeps 1 --parallel "$parallel"
fi
