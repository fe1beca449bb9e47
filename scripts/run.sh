#!/usr/bin/env bash
# Installs what is missing, builds brellis-serial and the controller simulator, and starts both: rtu-sim plays
# a controller (address 1) on one end of a pty pair, and brellis-serial runs with a demo data folder whose
# settings name the other end as its port. Press "打开", confirm the port dialog, and read the controller.
# The simulator stops when the window closes. Arguments go to brellis-serial.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display; start it from a desktop session (or see scripts/screenshots.sh for Xvfb)" >&2
    exit 1
fi

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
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
