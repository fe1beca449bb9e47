#!/usr/bin/env bash
# Takes a PNG of each program's main window under Xvfb (with the CJK font, so every text renders), into
# build/screenshots/, a second after each window appeared (its deferred start-up done); then the year check
# window (year-check.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target brellis-gprs brellis-serial brellis-modbus brellis-modbus-internal

# shellcheck source=scripts/xvfb-lib.sh
source scripts/xvfb-lib.sh
out=$PWD/build/screenshots
mkdir -p "$out"
work=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$work"' EXIT
start_xvfb

for program in brellis-gprs brellis-serial brellis-modbus brellis-modbus-internal; do
    mkdir -p "$work/$program"
    "$build/src/programs/$program" --data-dir "$work/$program" &
    pid=$!
    id=$(wait_main_window "$pid")
    if [ -z "$id" ]; then
        echo "screenshots: $program showed no window" >&2
        kill "$pid" 2>/dev/null || true
        exit 1
    fi
    sleep 1 # the deferred start-up and the first status line
    import -window "$id" "$out/$program.png"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "screenshots: $out/$program.png"
done

# The year check window ("全年检查") for a city theme at Harbin, its summer daylight finding chosen. The window
# is drawn on the offscreen platform by its own test, which saves it when BRELLIS_SCREENSHOT_DIR is set.
cmake --build "$build" -j "$(nproc)" --target brellis_gui_tests
BRELLIS_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=offscreen "$build/tests/gui/brellis_gui_tests" \
    --gtest_filter=YearCheckWindow.RendersARealisticTheme >/dev/null
echo "screenshots: $out/year-check.png"

# The working pages after reading a simulated controller, both location dialogs, and every edition's main
# window drawn by itself (a start message of the internal edition cannot cover it), through the GUI tests.
cmake --build "$build" -j "$(nproc)" --target brellis_gui_tests rtu-sim
BRELLIS_SCREENSHOT_DIR="$out" "$build/tests/gui/brellis_gui_tests" --gtest_filter='PageScreenshots.*'
ls "$out"/page-*.png "$out"/dialog-*.png "$out"/*-window.png

# The schedule page holding a realistic theme, its hover highlight, the loop mode dialog and the theme library
# dialog, grabbed on the offscreen platform by the GUI test program. (README's picture is a real window under a
# window manager, taken after the window had been open a minute.)
cmake --build "$build" -j "$(nproc)" --target brellis_gui_tests
BRELLIS_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=offscreen "$build/tests/gui/brellis_gui_tests" \
    --gtest_filter='ScheduleScreenshots.*'
echo "screenshots: $out/schedule-page.png, schedule-page-hover.png, loop-mode-dialog.png, theme-library-dialog.png, temp-on-off-page.png"

# The remote pages (status table, automatic sending) need remote mode, stations and a status reply: a window
# test builds them up offscreen and saves each page.
cmake --build "$build" -j "$(nproc)" --target brellis_gui_tests
BRELLIS_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=offscreen "$build/tests/gui/brellis_gui_tests" \
    --gtest_filter='RemotePagesLayoutTest.*' >/dev/null
echo "screenshots: $out/remote-status-table.png $out/remote-auto-run.png"

# The history window and the alarm view over a prepared day of sweeps (README's pictures come from a live demo).
cmake --build "$build" -j "$(nproc)" --target brellis_gui_history_tests
BRELLIS_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=offscreen "$build/tests/gui/brellis_gui_history_tests" \
    --gtest_filter='HistoryScreenshots.*' >/dev/null
echo "screenshots: $out/history-window.png $out/alarm-view.png"

# The status table on the two small desks (docs/status-table-*.png): the offscreen platform with one screen of
# each size and window frames, the window fitted to it as the programs fit it.
for size in 1024x768 1366x768; do
    printf '{"windowFrameMargins": true, "screens": [{"name": "desk", "x": 0, "y": 0, "width": %s, "height": %s, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}\n' \
        "${size%x*}" "${size#*x}" >"$work/screen-$size.json"
    BRELLIS_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM="offscreen:configfile=$work/screen-$size.json" \
        "$build/tests/gui/brellis_gui_tests" --gtest_filter='PageScreenshots.StatusTableOnThisScreen' >/dev/null
    echo "screenshots: $out/status-table-$size.png"
done
