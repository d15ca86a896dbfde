#!/usr/bin/env bash
# Times the preprocessing of a procedure by kvtbatch as a whole process,
# side by side with dash reading a shell script of the same shape without
# running it (dash -n: read and parsed):
#  - a procedure of PP_LINES lines (default 100,000), blocks of 20 lines of a
#    working mix: a comment, set, echo, a block if with else holding del,
#    execut and copy, a loop holding echo, a one-line if with goto and add,
#    a label, a one-line if with set, execut, system and call lines, a
#    blank line; its first statement is kvtexit, so that none of it runs.
#    The shell script has the same lines (assignments, echo, if/else/fi,
#    for loops, commands, ":" for a label). Goal: at most 1.5 times dash.
#  - the same procedure of ten times the lines: at most 11 times the time
#    of PP_LINES lines (linear growth).
# Every run preprocesses anew: with KVTRMTMP unset a run works in a private
# temporary directory that its end removes with the command file. A command
# text beyond the runner's memory budget runs as a file without lines (exit
# code 3 and a note on standard error); the time is the preprocessing's all
# the same, and a first run kept aside checks the command file it writes.
# PAIRS pairs of runs (default 21) in turn, A B A B; the figures are
# medians, each ratio the median of the ratios of the pairs. Ends with exit
# code 1 when a run fails or a goal is missed.
#   KVT_BUILD_DIR  build directory holding bin/kvtbatch (default: build)
set -euo pipefail
. "$(dirname "$0")/timing_lib.sh"
prog=$build/bin/kvtbatch
require_programs "$prog"
command -v dash >/dev/null || { echo "dash is needed for the comparison" >&2; exit 2; }
make_scratch preproc '' $'PROCDATA = $KVTHOME/proc\n'
mkdir -p "$dir/home/proc" "$dir/keep"
lines=${PP_LINES:-100000}
pairs=${PAIRS:-21}

# make_sources N NAME: $dir/home/proc/NAME.prc and $dir/NAME.sh of N lines
# and one.
make_sources() {
  awk -v n="$1" -v prc="$dir/home/proc/$2.prc" -v sh="$dir/$2.sh" '
  function both(p, s) { print p > prc; print s > sh }
  BEGIN {
    both("kvtexit", "exit 0")
    for (k = 0; 20 * k < n; k++) {
      both("# block " k, "# block " k)
      both("kvtset A" k " value", "A" k "=value")
      both("kvtecho line " k " of the procedure %A" k "%", "echo line " k " of the procedure $A" k)
      both("if exist $TMP/f" k ".dat then", "if [ -e $TMP/f" k ".dat ]; then")
      both("  kvtdel $TMP/x" k ".tmp", "  rm $TMP/x" k ".tmp")
      both("  kvtexecut kvtvda01 a" k " b", "  kvtvda01 a" k " b")
      both("else", "else")
      both("  kvtcopy a" k ".dat b.dat", "  cp a" k ".dat b.dat > $TMP/poubel")
      both("endif", "fi")
      both("do f x *.dat", "for f in *.dat; do")
      both("  kvtecho f", "  echo $f")
      both("  if f = b" k ".dat kvtgoto next" k, "  if [ $f = b" k ".dat ]; then break; fi")
      both("  kvtadd I", "  I=$((I+1))")
      both("enddo", "done")
      both(":next" k, ": next" k)
      both("if not %A" k "% = 1 kvtset B 2", "if [ \"$A" k "\" != 1 ]; then B=2; fi")
      both("kvtexecut prog x y", "prog x y")
      both("kvtsystem ls -l", "ls -l")
      both("kvtcall sub %1 %2", "sub \"$1\" \"$2\"")
      both("", "")
    }
  }'
}
make_sources "$lines" small
make_sources $((10 * lines)) large
dash -n "$dir/small.sh"

# run_env COMMAND...: COMMAND in $dir/work with the installation's
# environment only.
run_env() {
  (cd "$dir/work" && exec env -i PATH=/usr/bin:/bin KVTHOME="$dir/home" KVTZONE="$dir/zone" KVTTMP="$dir/tmp" \
     "$@" >"$dir/console" 2>"$dir/err")
}

# A run that keeps its command file: it must end with the closing label.
run_env KVTRMTMP=no KVTTMPDIR="$dir/keep" "$prog" small || true
[ "$(tail -n 1 "$dir/keep/small.ppp" 2>/dev/null)" = ":fin_proc_kvt" ] || {
  echo "kvtbatch wrote no whole command file:" >&2
  tail -n 5 "$dir/console" "$dir/err" >&2
  exit 1
}

# The exit code of a timed kvtbatch run: 0, or 3 for a command text that
# does not fit the memory budget.
check_run() {
  local rc=$1
  if [ "$rc" != 0 ] && ! { [ "$rc" = 3 ] && grep -q "does not fit in memory" "$dir/err"; }; then
    echo "kvtbatch ended with exit code $rc:" >&2
    tail -n 5 "$dir/console" "$dir/err" >&2
    exit 1
  fi
}

# timed WHAT: the wall time of one run in microseconds.
timed() {
  local rc=0 t0 t1
  t0=$EPOCHREALTIME
  case $1 in
    small) run_env "$prog" small || rc=$? ;;
    large) run_env "$prog" large || rc=$? ;;
    dash) run_env dash -n "$dir/small.sh" || rc=$? ;;
  esac
  t1=$EPOCHREALTIME
  [ "$1" = dash ] && [ "$rc" != 0 ] && { echo "dash -n ended with exit code $rc" >&2; exit 1; }
  [ "$1" != dash ] && check_run "$rc"
  echo $(((${t1/./} - ${t0/./})))
}

# pair A B: PAIRS pairs after one warm-up pair; sets medians to the
# medians of A, of B and of A/B.
pair() {
  local a b k
  timed "$1" >/dev/null
  timed "$2" >/dev/null
  : >"$dir/pairs"
  for ((k = 0; k < pairs; ++k)); do
    a=$(timed "$1")
    b=$(timed "$2")
    echo "$a $b" >>"$dir/pairs"
  done
  medians=$(awk '
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { a[NR] = $1; b[NR] = $2; r[NR] = $1 / $2 }
    END { print median(a, NR), median(b, NR), median(r, NR) }' "$dir/pairs")
}

pair small dash
read -r k_small d_small r_dash <<<"$medians"
pair large small
read -r k_large k_small2 r_linear <<<"$medians"
awk -v n="$lines" -v ks="$k_small" -v ds="$d_small" -v rd="$r_dash" -v kl="$k_large" -v ks2="$k_small2" \
    -v rl="$r_linear" -v p="$pairs" 'BEGIN {
  printf "medians of %d pairs of whole processes:\n", p
  printf "kvtbatch preprocessing %7d lines %8.1f ms, dash -n of the same shape %8.1f ms (%.2fx)\n", n, ks / 1000, ds / 1000, rd
  printf "kvtbatch preprocessing %7d lines %8.1f ms, %7d lines %8.1f ms (%.2fx)\n", 10 * n, kl / 1000, n, ks2 / 1000, rl
  if (rd > 1.5 || rl > 11) { print "a goal is missed"; exit 1 }
}'
