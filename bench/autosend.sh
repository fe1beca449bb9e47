#!/usr/bin/env bash
# Times one `brellis-cli auto-send` run over N simulated GPRS terminals (default 200) on 127.0.0.1: a data
# folder with N stations, a library theme whose loop 1 switches at sunset and sunrise, today's user times,
# and rtu-sim playing every terminal. Prints the run's last lines and its wall-clock time. Takes about 3 s
# a station: run it by hand, never from ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-200}
build=${BUILD:-build/dev}
port=${PORT:-6920}
cli="$build/tools/cli/brellis-cli"
sim="$build/tools/rtu-sim/rtu-sim"
[ -x "$cli" ] && [ -x "$sim" ] || { echo "build brellis-cli and rtu-sim in $build first" >&2; exit 1; }

work=$(mktemp -d)
simpid=""
trap '[ -n "$simpid" ] && kill "$simpid" 2>/dev/null; rm -rf "$work"' EXIT
{
    for i in $(seq "$count"); do
        printf '[%d]\r\nName=S%04d\r\nCommDevice=2\r\nRtuAddress=%d\r\nPhoneNumber=138%08d\r\n' \
            "$i" "$i" "$i" "$i"
        printf 'LoopsAreStreetLamp=65535\r\nIpAddress=\r\nIpPort=0\r\nAnswered=0\r\n'
    done
} >"$work/StationsInfo.Ini"
{
    printf '[Names]\r\nNight=2026-01-01 00:00:00\r\n[Night_1]\r\nIsStreetLamp=0\r\nIsUsed1=1\r\n'
    printf 'OnTime1=00:00:00\r\nOnTimeMode1=0\r\nOffTime1=00:00:00\r\nOffTimeMode1=0\r\nLampsMode1=1\r\n'
} >"$work/ThemesInfo.Ini"
printf '[Items]\r\n%s=18:30-06:00\r\n' "$(date +%m-%d)" >"$work/CustomStd.Ini"

args=()
for i in $(seq "$count"); do
    args+=(--device-id "$(printf '138%08d' "$i")" --address "$i")
done
"$sim" --edition gprs --gprs "127.0.0.1:$port" "${args[@]}" --register-every 5 --quiet &
simpid=$!

start=$(date +%s.%N)
set +e
"$cli" --edition gprs --data-dir "$work" auto-send --themes Night,-,- --udp-port "$port" --wait 120 \
    >"$work/out.txt"
status=$?
set -e
end=$(date +%s.%N)
tail -n 3 "$work/out.txt"
grep -c "数据成功." "$work/out.txt" | sed 's/^/acknowledged writes: /'
echo "auto-send over $count terminals: status $status, $(echo "$end - $start" | bc) s"
