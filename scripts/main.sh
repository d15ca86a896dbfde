#!/usr/bin/env bash
# Builds the programs and runs the main job: the batch runner kvtbatch runs
# the import procedure of the default installation (home/proc/vdaimport.prc)
# on the demonstration part (default/samples/demo.vda). The procedure starts
# step 1 (its answers on standard input), step 2, the face association and
# step 3 in a private temporary directory, with timing on. The Debian
# packages the build needs are installed first when missing.
#   KVT_BUILD_DIR   build directory (default: build-main)
# The import runs in a fresh copy of the default installation under
# <build>/main-run, so the command works from any directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KVT_BUILD_DIR:-$root/build-main}
"$root/scripts/need_packages.sh" build
mkdir -p "$build"
build=$(cd "$build" && pwd)
# A build directory of its own without tests and benchmarks; one that
# exists already (the test command's, say) keeps its settings.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" >/dev/null
else
  cmake -S "$root" -B "$build" -G Ninja -DKVT_TESTS=OFF -DKVT_BENCH=OFF >/dev/null
fi
programs=(kvtbatch kvtvdamn kvtvda01 kvtvdas kvtvda31)
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 4)" --target "${programs[@]}"
bin=$build/bin
echo "Programs built in $bin"

# The run directory: the default installation (home with its procedures and
# texts, zone, parent of the temporary directories), the programs on its
# EXE path, and a work directory holding the part to import.
run=$build/main-run
rm -rf "$run"
mkdir -p "$run"
cp -R "$root/default/." "$run/"
mkdir -p "$run/home/exe" "$run/zone" "$run/tmp" "$run/work"
for prog in kvtvdamn kvtvda01 kvtvdas kvtvda31; do
  cp "$bin/$prog" "$run/home/exe/"
done
cp "$run/samples/demo.vda" "$run/work/demo.vda"

# Only the installation of the run directory counts.
unset KVTCONF KVTLANG KVTNULL ENVPATH TXTPATH EXEPATH PROCDATAPATH KVTTMPDIR KVTRMTMP TMPAUTO KVTPAUSE KVTDEBUG
export KVTHOME=$run/home
export KVTZONE=$run/zone
export KVTTMP=$run/tmp
export KVTTIME=on
cd "$run/work"

# Step 1 asks for the input file, the entity type (1 surfaces) and the
# surface file to write.
echo "--- kvtbatch vdaimport (step 1's answers: demo.vda, 1, demo.kvt)"
status=0
printf 'demo.vda\n1\ndemo.kvt\n' | "$bin/kvtbatch" vdaimport || status=$?
echo
if [ "$status" != 0 ]; then
  echo "kvtbatch ended with exit code $status" >&2
  exit "$status"
fi
echo "Input part:    $run/work/demo.vda"
echo "Surface file:  $run/work/demo.kvt"
echo "Journal:       $run/zone/vda.jou"
echo "Profile:       $run/zone/kvtprof.clk"
