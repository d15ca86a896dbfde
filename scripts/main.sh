#!/usr/bin/env bash
# Builds the programs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KVT_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DKVT_TESTS=OFF -DKVT_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 4)"
echo "Programs built in $build/bin"
