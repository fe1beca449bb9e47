#!/usr/bin/env bash
# Builds the Debian package from an already built tree and checks it: lintian (no errors, no warnings),
# the desktop files, the AppStream metadata and the manual pages. As root (CI, a throwaway machine) it then
# installs the package with apt-get, runs the installed brellis-cli against the installed rtu-sim on a pty,
# starts each program offscreen from its menu entry's Exec line, purges the package and checks that nothing
# it installed is left. Usage: package-test.sh [BUILD_DIR] (default build/release, configured and built).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
say() { echo "package-test: $*"; }
# Output is checked with grep reading all of it (never grep -q): under pipefail a writer that outlives an early
# grep dies of SIGPIPE and fails the check.
fail() {
    echo "package-test: FAILED: $*" >&2
    exit 1
}

[ -f "$build/CPackConfig.cmake" ] || fail "$build is not a configured build folder (no CPackConfig.cmake)"
version=$(sed -n 's/^project(brellis VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in project() of CMakeLists.txt"

work=$(mktemp -d /tmp/brellis-package-test.XXXXXX)
chmod 755 "$work"
installed=0
pids=()
cleanup() {
    local status=$?
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    if [ "$installed" -eq 1 ]; then
        say "purging the package after a failure"
        DEBIAN_FRONTEND=noninteractive timeout 300 apt-get purge -y -q brellis >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

# The package, from the binaries the tests just ran (stripped by CPack; the tests have no install rules).
rm -rf "$build/package"
timeout 300 cpack --config "$build/CPackConfig.cmake" -B "$build/package" >"$work/cpack.log" 2>&1 ||
    {
        cat "$work/cpack.log" >&2
        fail "cpack did not build the package"
    }
deb=$(realpath "$build/package/brellis_${version}_$(dpkg --print-architecture).deb")
[ -f "$deb" ] || fail "no $deb after cpack"
say "built $deb"

dpkg-deb -f "$deb" Depends | grep 'libqt6widgets6' >/dev/null || fail "Depends lacks the shared libraries (dpkg-shlibdeps)"

# lintian: errors and warnings fail. Left as information only: hardening-no-bindnow and
# hardening-no-fortify-functions (the build takes CMake's flags, not dpkg-buildflags'),
# binary-has-unneeded-section (CPack strips without removing .comment) and spare-manual-page (brellis(1)
# is the page of the four programs, each name a link to it).
lintian_status=0
timeout 300 lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$lintian_status" -eq 0 ] || fail "lintian: errors or warnings above, or it did not run (status $lintian_status)"
say "lintian: no errors, no warnings"

tree=$work/tree
dpkg-deb -x "$deb" "$tree"
for desktop in "$tree"/usr/share/applications/*.desktop; do
    desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $(basename "$desktop")"
done
timeout 60 appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml >"$work/appstream.log" 2>&1 ||
    {
        cat "$work/appstream.log" >&2
        fail "appstreamcli validate refuses the metainfo"
    }
for page in "$tree"/usr/share/man/man1/*.1.gz; do
    [ -e "$page" ] || fail "manual page $(basename "$page") points nowhere"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 timeout 30 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) ||
        fail "man cannot format $(basename "$page")"
    [ -z "$warnings" ] || fail "man --warnings on $(basename "$page"): $warnings"
done
say "desktop files, AppStream metadata and manual pages are clean"

if [ "$(id -u)" -ne 0 ]; then
    say "not root: installing and purging the package is left to CI (root on a throwaway machine)"
    exit 0
fi
if dpkg-query -W -f='${Status}' brellis 2>/dev/null | grep -E ' (installed|config-files|half-installed|unpacked)$' >/dev/null; then
    fail "brellis is already installed on this machine; remove it first (this test installs and purges it)"
fi

say "installing the package"
installed=1
DEBIAN_FRONTEND=noninteractive timeout 600 apt-get install -y -q --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    {
        tail -n 30 "$work/apt.log" >&2
        fail "apt-get install refused the package"
    }
dpkg-query -L brellis | sort >"$work/files"

[ "$(command -v brellis-cli)" = /usr/bin/brellis-cli ] || fail "brellis-cli is not /usr/bin/brellis-cli on the PATH"
[ "$(command -v rtu-sim)" = /usr/bin/rtu-sim ] || fail "rtu-sim is not /usr/bin/rtu-sim on the PATH"
got=$(timeout 10 brellis-cli --version) || fail "brellis-cli --version failed"
[ "$got" = "brellis-cli $version" ] || fail "brellis-cli --version says '$got', not 'brellis-cli $version'"
timeout 10 brellis-cli --help | grep '^usage: brellis-cli' >/dev/null || fail "brellis-cli --help prints no usage"
got=$(timeout 10 rtu-sim --version) || fail "rtu-sim --version failed"
[ "$got" = "rtu-sim $version" ] || fail "rtu-sim --version says '$got'"
# The programs answer --version and --help without a display.
for program in brellis-gprs brellis-serial brellis-modbus brellis-modbus-internal; do
    got=$(timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version) ||
        fail "$program --version failed without a display"
    [ "$got" = "$program $version" ] || fail "$program --version says '$got'"
    timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help | grep "^usage: $program" >/dev/null ||
        fail "$program --help prints no usage"
done

# The installed demo theme library is one the installed brellis-cli reads.
mkdir "$work/themes"
cp /usr/share/brellis/demo/ThemesInfo.Ini "$work/themes/"
timeout 10 brellis-cli --data-dir "$work/themes" --no-history themes list | grep . >/dev/null ||
    fail "brellis-cli lists no theme of /usr/share/brellis/demo/ThemesInfo.Ini"

# A read of the controller's clock against the installed simulator on a pty.
rtu-sim --edition serial --pty --quiet >"$work/sim.out" 2>&1 &
pids+=($!)
pty=
for _ in $(seq 50); do
    pty=$(sed -n 's/^PTY //p' "$work/sim.out")
    [ -n "$pty" ] && break
    sleep 0.1
done
[ -n "$pty" ] || fail "the installed rtu-sim printed no PTY line: $(cat "$work/sim.out")"
status=0
timeout 20 brellis-cli read 82 --port "$pty" >"$work/read.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "brellis-cli read 82 --port $pty: exit status $status: $(cat "$work/read.out")"
say "brellis-cli read 82 against rtu-sim on $pty: $(tail -n 1 "$work/read.out")"

# Each program from its menu entry, offscreen, as an ordinary user (root's copy would keep its data
# beside the program): it must still run after 3 s and have made its data folder.
mkdir -p "$work/home"
chown nobody "$work/home"
started=()
for desktop in /usr/share/applications/brellis-*.desktop; do
    program=$(basename "$desktop" .desktop)
    exec_line=$(sed -n 's/^Exec=//p' "$desktop" | head -n 1)
    [ -n "$exec_line" ] || fail "$desktop has no Exec line"
    # Field codes (%f, %u, ...) stand for what the menu passes; none is passed here.
    read -r -a command <<<"$(sed -E 's/(^| )%[fFuUdDnNickvm]//g' <<<"$exec_line")"
    timeout 30 setpriv --reuid=nobody --regid=nogroup --clear-groups \
        env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$work/home" XDG_DATA_HOME="$work/home/data" \
        XDG_RUNTIME_DIR="$work/home" QT_QPA_PLATFORM=offscreen "${command[@]}" \
        >"$work/$program.log" 2>&1 &
    pids+=($!)
    started+=("$program:$!")
done
sleep 3
for entry in "${started[@]}"; do
    program=${entry%%:*}
    pid=${entry#*:}
    kill -0 "$pid" 2>/dev/null || fail "$program from its menu entry ended within 3 s: $(cat "$work/$program.log")"
    # Its settings file shows that the start-up ran (a loaded machine may take a little longer).
    for _ in $(seq 60); do
        [ -f "$work/home/data/brellis/$program.Ini" ] && break
        sleep 0.2
    done
    [ -f "$work/home/data/brellis/$program.Ini" ] || fail "$program made no settings file in its data folder"
done
[ -f "$work/home/data/brellis/LongLat.Ini" ] || fail "the programs did not copy /usr/share/brellis/LongLat.Ini"
for entry in "${started[@]}"; do
    kill -TERM "${entry#*:}" 2>/dev/null || true
    wait "${entry#*:}" 2>/dev/null || true
done
say "the four programs started offscreen from their menu entries"

if command -v systemd-analyze >/dev/null; then
    timeout 30 systemd-analyze verify brellis-auto-send@ops.timer brellis-auto-send@ops.service \
        brellis-poll@ops.service || fail "systemd-analyze verify refuses the automatic sending's or the collector's units"
fi

kill -TERM "${pids[0]}" 2>/dev/null || true
wait "${pids[0]}" 2>/dev/null || true
pids=()

say "purging the package"
DEBIAN_FRONTEND=noninteractive timeout 300 apt-get purge -y -q brellis >"$work/apt.log" 2>&1 ||
    {
        tail -n 30 "$work/apt.log" >&2
        fail "apt-get purge failed"
    }
installed=0
if dpkg-query -W -f='${Status}' brellis 2>/dev/null | grep -vE ' not-installed$' >/dev/null; then
    fail "dpkg still knows brellis after the purge"
fi
left=()
while read -r path; do
    # Shared folders (/usr/bin, the icon theme's) stay; every file, link and folder of our own must go.
    case "$path" in
    /usr/share/brellis* | /usr/share/doc/brellis*) own=1 ;;
    *) own=0 ;;
    esac
    if [ -L "$path" ] || { [ -e "$path" ] && { [ "$own" -eq 1 ] || [ ! -d "$path" ]; }; }; then
        left+=("$path")
    fi
done <"$work/files"
[ "${#left[@]}" -eq 0 ] || fail "left after the purge: ${left[*]}"
say "package installed, used and purged without a trace"
