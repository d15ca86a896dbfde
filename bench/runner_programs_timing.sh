#!/usr/bin/env bash
# Times the start of programs by kvtbatch: a procedure loop that starts a
# stand-in program (a "#!/bin/sh" script that exits at once) with execut,
# side by side with sh starting the same program in a loop. The cost per
# start is the difference between a run of SPAWNS starts (default 1000) and
# a run of one, so that start-up and loading do not count; the goal is at
# most 2 times sh's cost. Each figure is the best of RUNS runs (default 7).
# Then STARTS starts (default 1000) of a copy of /bin/true by kvtexecut as
# a whole run, side by side with dash starting the same program as often
# (starts.sh below): PAIRS alternating pairs (default 11), medians and the
# median of the pairs' ratios; the goal is at most 1.05 times dash's time.
# Ends with exit code 1 when kvtbatch fails or a goal is missed.
#   KVT_BUILD_DIR  build directory holding bin/kvtbatch (default: build)
set -euo pipefail
. "$(dirname "$0")/timing_lib.sh"
prog=$build/bin/kvtbatch
dash=$(command -v dash || true)
require_programs "$prog" "$dash"
make_scratch programs $'KVTRMTMP = no\n' $'PROCDATA = $KVTHOME/proc\nEXE = $KVTHOME/exe\n'
mkdir -p "$dir/home/proc" "$dir/home/exe"
printf '#!/bin/sh\nexit 0\n' >"$dir/home/exe/stand"
chmod 755 "$dir/home/exe/stand"
runs=${RUNS:-7}
spawns=${SPAWNS:-1000}
cat >"$dir/home/proc/starts.prc" <<'EOF2'
kvtset I 0
:turn
kvtadd I
kvtexecut stand
if %I% = %1 kvtgoto fin
kvtgoto turn
:fin
EOF2

names=(execut_full execut_one sh)
declare -A best
measure() {
  case $1 in
    execut_full) once "$dir/work" "$prog" starts "$spawns" ;;
    execut_one) once "$dir/work" "$prog" starts 1 ;;
    sh) once "$dir/work" /bin/sh -c "i=0; while [ \$i -lt $spawns ]; do '$dir/home/exe/stand'; i=\$((i+1)); done" ;;
  esac
}
best_of "$runs" "${names[@]}"

awk -v kf="${best[execut_full]}" -v ko="${best[execut_one]}" -v sf="${best[sh]}" -v m="$spawns" 'BEGIN {
  kv = (kf - ko) * 1e6 / (m - 1); shv = sf * 1e6 / m
  printf "execut of a stand-in: kvtbatch %8.1f us/start, sh %8.1f us/start (%.2fx)\n", kv, shv, kv / shv
  if (kv / shv > 2) { print "the goal is missed"; exit 1 }
}'

cp /bin/true "$dir/home/exe/true"
cat >"$dir/home/proc/trues.prc" <<'EOF'
kvtset I 0
:turn
kvtadd I
kvtexecut true
if %I% = %1 kvtgoto fin
kvtgoto turn
:fin
EOF
# The same loop in dash: the count, the start, the test.
cat >"$dir/starts.sh" <<EOF
I=0
while :; do
  export I=\$((I + 1))
  "$dir/home/exe/true"
  if [ "\$I" = "\$1" ]; then break; fi
done
EOF
starts=${STARTS:-1000}
pairs=${PAIRS:-11}
side_by_side "$pairs" "$prog trues $starts" "$dash $dir/starts.sh $starts"
awk -v k="$a_median" -v d="$b_median" -v r="$ratio" -v n="$starts" -v p="$pairs" 'BEGIN {
  printf "%d starts of a copy of /bin/true: kvtbatch %.1f us/start, dash %.1f us/start (%.3fx, medians of %d pairs)\n", \
    n, k * 1e6 / n, d * 1e6 / n, r, p
  if (r > 1.05) { print "the goal is missed"; exit 1 }
}'
