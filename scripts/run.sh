#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it. Until the windows arrive the program is the
# headless brellis-cli; arguments go to it (without any, it shows what it can do).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target brellis-cli
if [ "$#" -eq 0 ]; then
    set -- --help
fi
exec build/release/tools/cli/brellis-cli "$@"
