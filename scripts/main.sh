#!/usr/bin/env bash
# Builds the programs and runs the main job: a whole surface import of the
# demonstration part that ships with the default installation
# (default/samples/demo.vda), through step 1 (answered on standard input),
# step 2, the face association and step 3.
#   KVT_BUILD_DIR   build directory (default: build-main)
# The import runs in a fresh copy of the default installation under
# <build>/main-run, so the command works from any directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KVT_BUILD_DIR:-$root/build-main}
mkdir -p "$build"
build=$(cd "$build" && pwd)
# A build directory of its own without tests and benchmarks; one that
# exists already (the test command's, say) keeps its settings.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" >/dev/null
else
  cmake -S "$root" -B "$build" -G Ninja -DKVT_TESTS=OFF -DKVT_BENCH=OFF >/dev/null
fi
targets=()
for prog in kvtvdamn kvtvda01 kvtvdas kvtvda31; do
  [ -f "$root/apps/$prog.cpp" ] && targets+=("$prog")
done
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 4)" --target "${targets[@]}"
fi
bin=$build/bin
echo "Programs built in $bin"

# The run directory: the default installation's home, zone and temporary
# directory, and a work directory holding the part to import.
run=$build/main-run
rm -rf "$run"
mkdir -p "$run"
cp -R "$root/default/." "$run/"
mkdir -p "$run/zone" "$run/tmp" "$run/work"
cp "$run/samples/demo.vda" "$run/work/demo.vda"

# Only the installation of the run directory counts.
unset KVTCONF KVTLANG KVTNULL ENVPATH TXTPATH
export KVTHOME=$run/home
export KVTZONE=$run/zone
export KVTTMPDIR=$run/tmp
export KVTTMP=$run/tmp
cd "$run/work"

missing=0
step() {
  local prog=$1
  if [ ! -x "$bin/$prog" ]; then
    echo "--- $prog: not built yet, skipped"
    missing=1
    return 0
  fi
  echo "--- $prog"
  "$bin/$prog"
  echo
}

# Step 1 asks for the input file, the entity type (1 surfaces) and the
# surface file to write.
if [ -x "$bin/kvtvdamn" ]; then
  echo "--- kvtvdamn (answers: demo.vda, 1, demo.kvt)"
  printf 'demo.vda\n1\ndemo.kvt\n' | "$bin/kvtvdamn"
  echo
else
  echo "--- kvtvdamn: not built yet, skipped"
  missing=1
fi
step kvtvda01
step kvtvdas
step kvtvda31

echo
echo "Input part:    $run/work/demo.vda"
if [ "$missing" = 0 ]; then
  echo "Surface file:  $run/work/demo.kvt"
else
  echo "Surface file:  $run/work/demo.kvt (not complete: not every step is built yet)"
fi
echo "Journal:       $run/zone/vda.jou"
