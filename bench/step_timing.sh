#!/usr/bin/env bash
# Times step 2 of the VDA-FS import (kvtvda01) on a generated file of about
# 60 MB and on one four times as large; prints MB/s, the time ratio and the
# peak resident memory of each run.
#   KVT_BUILD_DIR  build directory holding bin/kvtvda01 and bin/bench_vdagen
#                  (default: build)
#   STEP_MB        size of the smaller file in MB (default: 60)
#   RUNS           runs per size; the best time is shown (default: 3)
set -euo pipefail
. "$(dirname "$0")/timing_lib.sh"
mb=${STEP_MB:-60}
prog=$build/bin/kvtvda01
gen=$build/bin/bench_vdagen
require_programs "$prog" "$gen"
make_scratch timing

# run SIZE_MB -> prints "seconds peak_kb bytes": the best wall time of
# RUNS runs (default 3) and the largest peak resident memory.
runs=${RUNS:-3}
run() {
  local size=$1 input=$dir/in-$1.vda best="" peak=0
  "$gen" "$size" "$input" >/dev/null
  printf '%s\n%s\n' "$input" "$dir/out.kvt" >"$dir/tmp/vda.nom"
  # Warm the page cache so that the figure is the program's, not the disk's.
  cat "$input" >/dev/null
  for ((k = 0; k < runs; ++k)); do
    local start end
    timed_run "$prog" '%M' "$input"
    best=$(awk -v a="$start" -v b="$end" -v best="$best" 'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
    peak=$(awk -v m="$(tail -1 "$dir/rss")" -v p="$peak" 'BEGIN { print (m > p ? m : p) }')
  done
  echo "$best $peak $(stat -c %s "$input")"
  rm -f "$input"
}

# Each figure is taken in an assignment of its own, so that a failed run
# ends the script with its failure instead of giving empty figures.
small=$(run "$mb")
large=$(run "$((mb * 4))")
read -r t1 m1 b1 <<<"$small"
read -r t4 m4 b4 <<<"$large"
awk -v t1="$t1" -v t4="$t4" -v b1="$b1" -v b4="$b4" -v m1="$m1" -v m4="$m4" 'BEGIN {
  printf "step 2 on %6.1f MB: %7.3f s, %7.1f MB/s, peak RSS %6.1f MB\n", b1 / 1e6, t1, b1 / 1e6 / t1, m1 / 1024
  printf "step 2 on %6.1f MB: %7.3f s, %7.1f MB/s, peak RSS %6.1f MB\n", b4 / 1e6, t4, b4 / 1e6 / t4, m4 / 1024
  printf "time ratio (4x input): %.2f\n", t4 / t1
}'
