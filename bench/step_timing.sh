#!/usr/bin/env bash
# Times step 2 of the VDA-FS import (kvtvda01) on a generated file of about
# 60 MB and on one four times as large; prints MB/s, the time ratio and the
# peak resident memory of each run.
#   KVT_BUILD_DIR  build directory holding bin/kvtvda01 and bin/bench_vdagen
#                  (default: build)
#   STEP_MB        size of the smaller file in MB (default: 60)
#   RUNS           runs per size; the best time is shown (default: 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KVT_BUILD_DIR:-$root/build}
mb=${STEP_MB:-60}
prog=$build/bin/kvtvda01
gen=$build/bin/bench_vdagen
for f in "$prog" "$gen"; do
  [ -x "$f" ] || { echo "missing $f: build first" >&2; exit 2; }
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/kvt-timing-XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/home/config" "$dir/home/txt" "$dir/zone" "$dir/tmp" "$dir/work"
printf '[var]\nKVTLANG = en\n[path]\nENV = $KVTHOME/config\nTXT = $KVTHOME/txt\n' >"$dir/home/config/environ.cfg"
cp "$root"/default/home/txt/* "$dir/home/txt/" 2>/dev/null || true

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
    local start end rc=0
    start=$(date +%s.%N)
    (cd "$dir/work" && env -i PATH=/usr/bin:/bin KVTHOME="$dir/home" KVTZONE="$dir/zone" KVTTMPDIR="$dir/tmp" \
       /usr/bin/time -f '%M' -o "$dir/rss" "$prog" >"$dir/console" 2>"$dir/err") || rc=$?
    end=$(date +%s.%N)
    if [ "$rc" != 0 ]; then
      echo "kvtvda01 ended with exit code $rc on $input:" >&2
      tail -5 "$dir/err" >&2
      exit 1
    fi
    best=$(awk -v a="$start" -v b="$end" -v best="$best" 'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
    peak=$(awk -v m="$(tail -1 "$dir/rss")" -v p="$peak" 'BEGIN { print (m > p ? m : p) }')
  done
  echo "$best $peak $(stat -c %s "$input")"
  rm -f "$input"
}

read -r t1 m1 b1 <<<"$(run "$mb")"
read -r t4 m4 b4 <<<"$(run "$((mb * 4))")"
awk -v t1="$t1" -v t4="$t4" -v b1="$b1" -v b4="$b4" -v m1="$m1" -v m4="$m4" 'BEGIN {
  printf "step 2 on %6.1f MB: %7.3f s, %7.1f MB/s, peak RSS %6.1f MB\n", b1 / 1e6, t1, b1 / 1e6 / t1, m1 / 1024
  printf "step 2 on %6.1f MB: %7.3f s, %7.1f MB/s, peak RSS %6.1f MB\n", b4 / 1e6, t4, b4 / 1e6 / t4, m4 / 1024
  printf "time ratio (4x input): %.2f\n", t4 / t1
}'
