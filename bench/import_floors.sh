#!/usr/bin/env bash
# The import steps against their floors, side by side: on generated VDA-FS
# files of 60 MB and of four times that (bench_vdagen), pairs of runs in
# turn (A B A B ...), the median of each and of the pair ratios A/B:
#   step 2 (kvtvda01)        against bench_bare_scanner on the same file
#   step 3 (kvtvda31)        against bench_bare_writer on step 2's data.vda
#   the whole road (step 1 with its answers, step 2, the face association,
#   step 3)                  against bench_bare_scanner
# and the peak resident memory of each step at each size, with the time
# ratios of the larger size to the smaller. The console of the steps goes
# to a file, as in a batch run whose output is kept.
#   KVT_BUILD_DIR  build directory (default: build); a Release build
#   STEP_MB        size of the smaller file in MB (default: 60)
#   PAIRS          pairs per comparison (default: 7)
set -euo pipefail
. "$(dirname "$0")/timing_lib.sh"
mb=${STEP_MB:-60}
pairs=${PAIRS:-7}
bin=$(cd "$build/bin" 2>/dev/null && pwd) || { echo "missing $build/bin: build first" >&2; exit 2; }
require_programs "$bin/kvtvdamn" "$bin/kvtvda01" "$bin/kvtvdas" "$bin/kvtvda31" "$bin/bench_vdagen" \
  "$bin/bench_bare_scanner" "$bin/bench_bare_writer"
make_scratch floors

# in_zone COMMAND...: the command in the installation's work directory with
# its environment only, the console in $dir/console.
in_zone() {
  (cd "$dir/work" && env -i PATH=/usr/bin:/bin KVTHOME="$dir/home" KVTZONE="$dir/zone" KVTTMPDIR="$dir/tmp" \
     "$@" >"$dir/console" 2>"$dir/err")
}

# The commands compared; each ends the script when it fails.
step2() { in_zone "$bin/kvtvda01"; }
step3() { in_zone "$bin/kvtvda31"; }
scanner() { "$bin/bench_bare_scanner" "$input" "$dir/bare.out" >/dev/null; }
writer() { "$bin/bench_bare_writer" "$dir/tmp/data.vda" "$dir/bare.out" >/dev/null; }
road() {
  rm -f "$dir/zone/vda.jou"
  printf 'part.vda\n1\nout.kvt\n' | in_zone "$bin/kvtvdamn"
  in_zone "$bin/kvtvda01"
  in_zone "$bin/kvtvdas"
  in_zone "$bin/kvtvda31"
}

# seconds COMMAND: its wall time.
seconds() {
  local a b
  a=$(date +%s%N)
  "$@" || { echo "$* failed:" >&2; tail -5 "$dir/err" >&2; exit 1; }
  b=$(date +%s%N)
  echo "$(((b - a) / 1000))"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare NAME A B: PAIRS pairs of A and B in turn; prints
# "median_a median_b median_ratio" (seconds) and the line of the figures.
compare() {
  local name=$1 a=$2 b=$3 k ta tb ra="" rb="" rr=""
  "$a" >/dev/null; "$b" >/dev/null  # warm-up
  for ((k = 0; k < pairs; ++k)); do
    ta=$(seconds "$a")
    tb=$(seconds "$b")
    ra+="$ta"$'\n'
    rb+="$tb"$'\n'
    rr+="$(awk -v a="$ta" -v b="$tb" 'BEGIN { print a / b }')"$'\n'
  done
  local ma mb mr
  ma=$(printf '%s' "$ra" | median)
  mb=$(printf '%s' "$rb" | median)
  mr=$(printf '%s' "$rr" | median)
  awk -v n="$name" -v a="$ma" -v b="$mb" -v r="$mr" -v an="$a" -v bn="$b" 'BEGIN {
    printf "  %-28s %-8s %8.3f s   %-8s %8.3f s   ratio %.3f\n", n, an, a / 1e6, bn, b / 1e6, r }' >&2
  echo "$ma $mb $mr"
}

# peak_kb COMMAND: the peak resident memory of one run of a step.
peak_kb() {
  (cd "$dir/work" && env -i PATH=/usr/bin:/bin KVTHOME="$dir/home" KVTZONE="$dir/zone" KVTTMPDIR="$dir/tmp" \
     /usr/bin/time -f %M -o "$dir/rss" "$bin/$1" >/dev/null 2>&1)
  tail -1 "$dir/rss"
}

declare -A t
for size in "$mb" "$((mb * 4))"; do
  input=$dir/work/part.vda
  "$bin/bench_vdagen" "$size" "$input" >/dev/null
  printf '%s\n%s\n' "$input" "$dir/work/out.kvt" >"$dir/tmp/vda.nom"
  echo "input $(stat -c %s "$input") bytes (${size} MB asked):" >&2
  # Each figure in an assignment of its own, so that a failed run ends the
  # script.
  r=$(compare "step 2 / bare scanner" step2 scanner)
  t[s2_$size]=${r%% *}
  r=$(compare "step 3 / bare writer" step3 writer)
  t[s3_$size]=${r%% *}
  r=$(compare "whole road / bare scanner" road scanner)
  t[road_$size]=${r%% *}
  step2 && echo "  peak memory: step 2 $(peak_kb kvtvda01) KB, face association $(peak_kb kvtvdas) KB," \
    "step 3 $(peak_kb kvtvda31) KB" >&2
  rm -f "$input" "$dir/bare.out" "$dir/work/out.kvt" "$dir"/tmp/*.vda
done
big=$((mb * 4))
awk -v a="${t[s2_$mb]}" -v b="${t[s2_$big]}" -v c="${t[s3_$mb]}" -v d="${t[s3_$big]}" -v e="${t[road_$mb]}" \
    -v f="${t[road_$big]}" 'BEGIN {
  printf "4x the input: step 2 %.2fx the time, step 3 %.2fx, the whole road %.2fx\n", b / a, d / c, f / e }' >&2
