#!/usr/bin/env bash
# Installs every Debian package that building, running and testing brellis needs.
# Idempotent: when everything is present it changes nothing and asks no registry.
set -euo pipefail

packages=(
    build-essential g++ cmake ninja-build pkg-config git ccache
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang-14 libclang-rt-14-dev
    qt6-base-dev libgl-dev qt6-translations-l10n
    xvfb xauth x11-utils fonts-wqy-microhei imagemagick
    socat libmodbus-dev hyperfine libssl-dev libsqlite3-dev
    xdg-utils
    file dpkg-dev lintian appstream desktop-file-utils man-db
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep 'install ok installed' >/dev/null; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
