# Helpers for running the programs under Xvfb: a private display, and waiting for a program's main window.
# Sourced by scripts/screenshots.sh and bench/startup.sh.

# Starts Xvfb on a free display and exports DISPLAY; the caller stops it with stop_xvfb.
start_xvfb() {
    local fd_file
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        XDG_RUNTIME_DIR=$(mktemp -d)
        chmod 700 "$XDG_RUNTIME_DIR"
        export XDG_RUNTIME_DIR
    fi
    fd_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1366x900x24 -nolisten tcp 3>"$fd_file" 2>/dev/null &
    XVFB_PID=$!
    for _ in $(seq 200); do
        if [ -s "$fd_file" ]; then break; fi
        sleep 0.02
    done
    export DISPLAY=":$(head -n1 "$fd_file")"
    rm -f "$fd_file"
}

stop_xvfb() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
}

# Prints the id of the first viewable top-level window of process PID whose name starts with "Orvane",
# waiting up to 20 s; prints nothing when none appears.
wait_main_window() {
    local pid=$1 id
    for _ in $(seq 2000); do
        for id in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Orvane.*/\1/p'); do
            if xwininfo -id "$id" 2>/dev/null | grep 'Map State: IsViewable' >/dev/null; then
                echo "$id"
                return 0
            fi
        done
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.005
    done
}
