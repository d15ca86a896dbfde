#!/usr/bin/env bash
# Times the batch runner kvtbatch on its procedure lines:
#  - lines that start no process (add, set, echo into a file, compare,
#    goto): lines per second, with 1 and with 10,000 files in the current
#    directory, and with the loop at the end of a 20-line and of a
#    20,000-line command file (the cost per line must not grow with either:
#    at most 1.2 times);
#  - lines that start a process (system true), side by side with sh
#    starting the same commands (at most 2 times sh's time).
# Each of these figures is the best of RUNS runs (default 7); the per-line
# cost is the difference between a run of ITER loop turns (default 40000)
# and a run of one turn, so that start-up and loading do not count.
#  - the five-line loop as a whole run of TURNS turns (default 100000),
#    side by side with the same loop in dash (loop.sh below): PAIRS
#    alternating pairs (default 11), medians and the median of the pairs'
#    ratios (at most 1.5 times dash's time);
#  - the peak memory (maximum resident size) of the loop over 1,000,000
#    turns against 10,000 turns (at most 1.5 times), and dash's.
# Ends with exit code 1 when kvtbatch fails or a goal is missed.
#   KVT_BUILD_DIR  build directory holding bin/kvtbatch (default: build)
set -euo pipefail
. "$(dirname "$0")/timing_lib.sh"
prog=$build/bin/kvtbatch
dash=$(command -v dash || true)
require_programs "$prog" "$dash" /usr/bin/time
make_scratch runner $'KVTRMTMP = no\n' $'PROCDATA = $KVTHOME/proc\n'
mkdir -p "$dir/home/proc" "$dir/work-many"
runs=${RUNS:-7}
iter=${ITER:-40000}
spawns=${SPAWNS:-1000}
(cd "$dir/work-many" && seq -f "f%05g.dat" 1 10000 | xargs touch)

# The loop: five lines run per turn, and two label lines passed.
loop_body() {
  cat <<'EOF'
kvtset I 0
:turn
kvtadd I
kvtset A x
kvtecho line %I%
if %I% = %1 kvtgoto fin
kvtgoto turn
:fin
EOF
}
loop_body >"$dir/home/proc/short.prc"
{
  echo "kvtgoto start"
  for ((i = 0; i < 20000; i++)); do echo "kvtecho never"; done
  echo ":start"
  loop_body
} >"$dir/home/proc/long.prc"
cat >"$dir/home/proc/spawn.prc" <<'EOF'
kvtset I 0
:turn
kvtadd I
kvtsystem true
if %I% = %1 kvtgoto fin
kvtgoto turn
:fin
EOF

# The measurements, taken in turn in every round so that a change in the
# machine's load touches them all alike; each keeps its best time.
names=(few_full few_one many_full many_one long_full long_one spawn_full spawn_one sh)
declare -A best
measure() {
  case $1 in
    few_full) once "$dir/work" "$prog" short "$iter" ;;
    few_one) once "$dir/work" "$prog" short 1 ;;
    many_full) once "$dir/work-many" "$prog" short "$iter" ;;
    many_one) once "$dir/work-many" "$prog" short 1 ;;
    long_full) once "$dir/work" "$prog" long "$iter" ;;
    long_one) once "$dir/work" "$prog" long 1 ;;
    spawn_full) once "$dir/work" "$prog" spawn "$spawns" ;;
    spawn_one) once "$dir/work" "$prog" spawn 1 ;;
    sh) once "$dir/work" /bin/sh -c "i=0; while [ \$i -lt $spawns ]; do sh -c true; i=\$((i+1)); done" ;;
  esac
}
best_of "$runs" "${names[@]}"

awk -v ff="${best[few_full]}" -v fo="${best[few_one]}" -v mf="${best[many_full]}" -v mo="${best[many_one]}" \
    -v lf="${best[long_full]}" -v lo="${best[long_one]}" -v kf="${best[spawn_full]}" -v ko="${best[spawn_one]}" \
    -v sf="${best[sh]}" -v n="$iter" -v m="$spawns" 'BEGIN {
  lines = 5 * (n - 1)
  few = (ff - fo) * 1e6 / lines; many = (mf - mo) * 1e6 / lines; long = (lf - lo) * 1e6 / lines
  printf "lines without a process, 1 file, 20-line file:       %7.3f us/line, %9.0f lines/s\n", few, 1e6 / few
  printf "lines without a process, 10,000 files in the cwd:   %7.3f us/line  (%.2fx)\n", many, many / few
  printf "lines without a process, 20,000-line command file:  %7.3f us/line  (%.2fx)\n", long, long / few
  kv = (kf - ko) * 1e6 / (m - 1); shv = sf * 1e6 / m
  printf "system true: kvtbatch %8.1f us/command, sh %8.1f us/command (%.2fx)\n", kv, shv, kv / shv
  ok = 1e6 / few >= 100000 && many / few <= 1.2 && long / few <= 1.2 && kv / shv <= 2
  if (!ok) { print "a goal is missed"; exit 1 }
}'

# The same five lines in dash: add, set, echo, the test, the jump back.
cat >"$dir/loop.sh" <<'EOF'
export I=0
while :; do
  export I=$((I + 1))
  export A=x
  echo line $I
  if [ "$I" = "$1" ]; then break; fi
done
EOF
turns=${TURNS:-100000}
pairs=${PAIRS:-11}
side_by_side "$pairs" "$prog short $turns" "$dash $dir/loop.sh $turns"

# peak_kb COMMAND... : the maximum resident size of one run, in kB.
peak_kb() {
  local rc
  run_installed "$dir/work" /usr/bin/time -f %M -o "$dir/rss" "$@"
  [ "$rc" = 0 ] || { echo "$* ended with exit code $rc" >&2; tail -n 5 "$dir/err" >&2; exit 1; }
  tail -n 1 "$dir/rss"
}
big=$(peak_kb "$prog" short 1000000)
small=$(peak_kb "$prog" short 10000)
dash_big=$(peak_kb "$dash" "$dir/loop.sh" 1000000)
dash_small=$(peak_kb "$dash" "$dir/loop.sh" 10000)

awk -v k="$a_median" -v d="$b_median" -v r="$ratio" -v n="$turns" -v p="$pairs" -v big="$big" -v small="$small" \
    -v db="$dash_big" -v ds="$dash_small" 'BEGIN {
  printf "five-line loop, %d turns: kvtbatch %.3f s, dash %.3f s (%.2fx, medians of %d pairs)\n", n, k, d, r, p
  printf "peak memory of the loop: kvtbatch %d kB for 1,000,000 turns, %d kB for 10,000 (%.2fx); dash %d kB and %d kB\n", \
    big, small, big / small, db, ds
  if (r > 1.5 || big / small > 1.5) { print "a goal is missed"; exit 1 }
}'
