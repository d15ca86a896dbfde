#!/usr/bin/env bash
# Builds everything and runs every test. The Debian packages the build
# needs are installed first when missing (scripts/need_packages.sh).
#   KVT_BUILD_DIR   build directory (default: build)
#   KVT_SANITIZE=1  AddressSanitizer and UndefinedBehaviorSanitizer build
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KVT_BUILD_DIR:-$root/build}
sanitize=${KVT_SANITIZE:-0}
jobs=$(nproc 2>/dev/null || echo 4)
"$root/scripts/need_packages.sh" build test
flags=(-DKVT_WERROR=ON)
[ "$sanitize" = 1 ] && flags+=(-DKVT_SANITIZE=ON)
cmake -S "$root" -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs"
