#!/usr/bin/env bash
# Times the batch queue of kvtbatch:
# - N runners (N = 1, 2, 4, 8) serving M entries of one second each, against
#   the ideal M / N seconds;
# - the queue's own cost per entry (pick, start, finish) for a trivial
#   procedure: R entries served by one runner against R runs of the same
#   procedure started directly as "kvtbatch trivial".
#   KVT_BUILD_DIR  build directory holding bin/kvtbatch (default: build)
#   ENTRIES        M (default: 16)
#   RUNS           R (default: 100)
set -euo pipefail
. "$(dirname "$0")/timing_lib.sh"
prog=$build/bin/kvtbatch
require_programs "$prog"
make_scratch queue
entries=${ENTRIES:-16}
runs=${RUNS:-100}
mkdir -p "$dir/home/proc"
printf 'PROCDATA = $KVTHOME/proc\n' >>"$dir/home/config/environ.cfg"
printf 'kvtsystem sleep 1\n' >"$dir/home/proc/second.prc"
printf 'kvtecho x\n' >"$dir/home/proc/trivial.prc"

batch() {
  (cd "$dir/work" && env -i PATH=/usr/bin:/bin KVTHOME="$dir/home" KVTZONE="$dir/zone" KVTTMPDIR="$dir/tmp" \
     KVTRMTMP=no "$prog" "$@")
}

# fill COUNT PROCEDURE: a fresh base of COUNT waiting entries, added
# through the menu.
fill() {
  rm -f "$dir/zone/kvtbatch.inf"
  local k input=""
  for ((k = 0; k < $1; ++k)); do input+=$'7\n'"$2"$'\n0\n'; done
  printf '%s0\n' "$input" | batch keybatch 0 >/dev/null || [ $? = 3 ]
}

now() { date +%s.%N; }

for n in 1 2 4 8; do
  fill "$entries" second
  start=$(now)
  pids=()
  for ((i = 0; i < n; ++i)); do
    batch keybatch -2 >/dev/null &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done
  end=$(now)
  awk -v a="$start" -v b="$end" -v n="$n" -v m="$entries" 'BEGIN {
    t = b - a; ideal = m / n
    printf "%d runner(s), %d entries of 1 s: %6.2f s, ideal %5.2f s, ratio %.2f\n", n, m, t, ideal, t / ideal
  }'
done

start=$(now)
for ((k = 0; k < runs; ++k)); do batch trivial >/dev/null; done
end=$(now)
direct=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
fill "$runs" trivial
start=$(now)
batch keybatch -2 >/dev/null
end=$(now)
awk -v a="$start" -v b="$end" -v d="$direct" -v r="$runs" 'BEGIN {
  q = b - a
  printf "trivial procedure, %d runs: direct %.2f ms a run, through the queue %.2f ms an entry, ratio %.2f\n",
    r, d * 1000 / r, q * 1000 / r, q / d
}'
