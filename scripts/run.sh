#!/usr/bin/env bash
# Installs what is missing, builds brellis-serial and the controller simulator, and starts both: rtu-sim plays
# a controller (address 1) on one end of a pty pair, and brellis-serial runs with a demo data folder whose
# settings name the other end as its port. Press "打开", confirm the port dialog, and read the controller.
# The simulator stops when the window closes. Arguments go to brellis-serial.
#
# `scripts/run.sh gprs` shows the remote pages instead: brellis-gprs with a demo register of three stations
# and three rtu-sim GPRS terminals on 127.0.0.1 (the third one silent). Choose "远程遥控", press "打开" and
# accept the port; the terminals register within a few seconds. Then try "遥控状态表" (tick "全部站点",
# press "循环读状态") and "自动运行" (the demo's time table has today's times; "载入" offers the demo's themes).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display; start it from a desktop session (or see scripts/screenshots.sh for Xvfb)" >&2
    exit 1
fi

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

if [ "${1:-}" = gprs ]; then
    shift
    cmake --build "$build" -j "$(nproc)" --target brellis-gprs brellis-cli rtu-sim
    demo=$PWD/build/demo-gprs
    port=${BRELLIS_DEMO_PORT:-6020}
    mkdir -p "$demo"
    cli() { "$build/tools/cli/brellis-cli" --edition gprs --data-dir "$demo" "$@"; }
    if ! cli stations list | grep . >/dev/null; then
        cli stations add 东门配电柜 1 --phone 13800000001 --comm-device 2 >/dev/null
        cli stations add 西湖路二号柜 2 --phone 13800000002 --comm-device 2 >/dev/null
        cli stations add 火车站广场 3 --phone 13800000003 --comm-device 2 >/dev/null
    fi
    printf '[Items]\r\n%s=18:30-06:00\r\n' "$(date +%m-%d)" >"$demo/CustomStd.Ini"
    # The same theme library as the serial demo, so "载入" on "自动运行" and "定开设置" has themes to offer.
    bash scripts/demo-themes.sh "$demo"
    settings=$demo/brellis-gprs.Ini
    if [ -f "$settings" ] && grep -q '^\[System\]' "$settings"; then
        sed -i -e '/^ServerPort=/d' "$settings"
        sed -i "/^\[System\]/a ServerPort=$port" "$settings"
    else
        printf '[System]\nServerPort=%s\n' "$port" >"$settings"
    fi
    sim=$build/tools/rtu-sim/rtu-sim
    "$sim" --edition gprs --gprs "127.0.0.1:$port" --device-id 13800000001 --address 1 \
        --device-id 13800000002 --address 2 --register-every 5 --quiet &
    answering=$!
    "$sim" --edition gprs --gprs "127.0.0.1:$port" --device-id 13800000003 --address 3 \
        --register-every 5 --silent --quiet &
    silent=$!
    trap 'kill "$answering" "$silent" 2>/dev/null || true; wait "$answering" "$silent" 2>/dev/null || true' EXIT
    echo "run.sh: three GPRS terminals on 127.0.0.1:$port (the third silent); data folder $demo"
    status=0
    "$build/src/programs/brellis-gprs" --data-dir "$demo" "$@" || status=$?
    exit "$status"
fi
cmake --build "$build" -j "$(nproc)" --target brellis-serial rtu-sim

demo=$PWD/build/demo
mkdir -p "$demo"
# A few themes in the library, ready to load on "定开设置" and write to the simulated controller.
bash scripts/demo-themes.sh "$demo"
sim_out=$(mktemp)
"$build/tools/rtu-sim/rtu-sim" --edition serial --pty --quiet >"$sim_out" &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -f "$sim_out"' EXIT

pty=
for _ in $(seq 100); do
    pty=$(sed -n 's/^PTY //p' "$sim_out")
    [ -n "$pty" ] && break
    sleep 0.05
done
if [ -z "$pty" ]; then
    echo "run.sh: rtu-sim did not start" >&2
    exit 1
fi

# The demo settings: the simulator's pty as the port and the simulated controller's address. The program
# fills in every other key when it starts.
settings=$demo/brellis-serial.Ini
if [ -f "$settings" ] && grep -q '^\[System\]' "$settings"; then
    sed -i -e '/^PortName=/d' -e '/^RtuAddress=/d' "$settings"
    sed -i "/^\[System\]/a PortName=$pty\nRtuAddress=1" "$settings"
else
    printf '[System]\nPortName=%s\nRtuAddress=1\n' "$pty" >"$settings"
fi

echo "run.sh: controller simulated on $pty; data folder $demo"
"$build/src/programs/brellis-serial" --data-dir "$demo" "$@"
