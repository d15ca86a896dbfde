#!/usr/bin/env bash
# Times the face association (kvtvdas) and step 3 (kvtvda31) of the VDA-FS
# import on the work files that step 2 (kvtvda01) makes of a generated file
# of about 60 MB and of one four times as large (the generator of
# bench/step_timing.sh). Step 3 runs twice per size: on step 2's faces, then
# on the faces of the association. Prints the best time of a few runs, the
# MB/s of surface file written, the time ratios and the peak resident memory.
#   KVT_BUILD_DIR  build directory holding bin/kvtvda01, bin/kvtvdas,
#                  bin/kvtvda31 and bin/bench_vdagen (default: build)
#   STEP_MB        size of the smaller file in MB (default: 60)
#   STEP_RUNS      runs of each timed program, the best counts (default: 3)
set -euo pipefail
. "$(dirname "$0")/timing_lib.sh"
mb=${STEP_MB:-60}
gen=$build/bin/bench_vdagen
require_programs "$gen" "$build/bin/kvtvda01" "$build/bin/kvtvdas" "$build/bin/kvtvda31"
make_scratch timing3

# one_run PROGRAM -> prints "seconds peak_kb" (wall time) of one run
one_run() {
  local prog=$1 start end
  timed_run "$build/bin/$prog" '%U %S %M'
  local user sys rss
  read -r user sys rss <<<"$(tail -1 "$dir/rss")"
  echo "$(echo "$end - $start" | bc -l) $rss"
  echo "  $prog: wall $(echo "$end - $start" | bc -l | cut -c1-6) s, cpu $(echo "$user + $sys" | bc -l) s" >>"$dir/cpu.log"
}

# step PROGRAM -> the best of STEP_RUNS runs (the programs give the same
# files every time they run on the same work files)
step() {
  local best="" t m
  for ((k = 0; k < ${STEP_RUNS:-3}; k++)); do
    local one
    one=$(one_run "$1")
    read -r t m <<<"$one"
    if [ -z "$best" ] || [ "$(echo "$t < ${best%% *}" | bc -l)" = 1 ]; then best="$t $m"; fi
  done
  echo "$best"
}

# run SIZE_MB -> prints "t_step3 rss out_bytes t_faces rss cons t_step3_faces rss out_bytes"
run() {
  local size=$1 input=$dir/in-$1.vda
  "$gen" "$size" "$input" >/dev/null
  printf '%s\n%s\n' "$input" "$dir/out.kvt" >"$dir/tmp/vda.nom"
  one_run kvtvda01 >/dev/null
  rm -f "$input"
  cat "$dir"/tmp/*.vda >/dev/null
  local a b c
  a=$(step kvtvda31)
  local out1
  out1=$(stat -c %s "$dir/out.kvt")
  b=$(step kvtvdas)
  local ncons
  ncons=$(wc -l <"$dir/tmp/cons.vda")
  c=$(step kvtvda31)
  echo "$a $out1 $b $ncons $c $(stat -c %s "$dir/out.kvt")"
  rm -f "$dir/out.kvt" "$dir/zone/vda.jou"
}

# Each figure is taken in an assignment of its own, so that a failed run
# ends the script with its failure instead of giving empty figures.
small=$(run "$mb")
large=$(run "$((mb * 4))")
read -r s1 sm1 o1 f1 fm1 n1 a1 am1 p1 <<<"$small"
read -r s4 sm4 o4 f4 fm4 n4 a4 am4 p4 <<<"$large"
awk -v mb="$mb" -v s1="$s1" -v sm1="$sm1" -v o1="$o1" -v f1="$f1" -v fm1="$fm1" -v n1="$n1" -v a1="$a1" \
    -v am1="$am1" -v p1="$p1" -v s4="$s4" -v sm4="$sm4" -v o4="$o4" -v f4="$f4" -v fm4="$fm4" -v n4="$n4" \
    -v a4="$a4" -v am4="$am4" -v p4="$p4" 'BEGIN {
  printf "input %d MB and %d MB (generated VDA-FS)\n", mb, 4 * mb
  printf "step 3, step-2 faces:  %7.3f s for %6.1f MB (%6.1f MB/s, RSS %5.1f MB) | %7.3f s for %6.1f MB (%6.1f MB/s, RSS %5.1f MB) | ratio %.2f\n",
    s1, o1 / 1e6, o1 / 1e6 / s1, sm1 / 1024, s4, o4 / 1e6, o4 / 1e6 / s4, sm4 / 1024, s4 / s1
  printf "face association:      %7.3f s for %d CONS (RSS %5.1f MB) | %7.3f s for %d CONS (RSS %5.1f MB) | ratio %.2f\n",
    f1, n1, fm1 / 1024, f4, n4, fm4 / 1024, f4 / f1
  printf "step 3, associated:    %7.3f s for %6.1f MB (%6.1f MB/s, RSS %5.1f MB) | %7.3f s for %6.1f MB (%6.1f MB/s, RSS %5.1f MB) | ratio %.2f\n",
    a1, p1 / 1e6, p1 / 1e6 / a1, am1 / 1024, a4, p4 / 1e6, p4 / 1e6 / a4, am4 / 1024, a4 / a1
}'
echo "CPU time of each run (smaller size first; step 2 prepares the work files):"
cat "$dir/cpu.log"
