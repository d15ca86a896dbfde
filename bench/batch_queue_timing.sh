#!/usr/bin/env bash
# Times the batch queue of kvtbatch:
# - N runners (N = 1, 2, 4, 8) serving M entries of one second each, against
#   the ideal M / N seconds;
# - the queue's own cost per entry (pick, start, finish) for a trivial
#   procedure: R entries served by one runner against R runs of the same
#   procedure started directly as "kvtbatch trivial";
# - in alternating rounds, medians: 64 trivial entries, each with a private
#   temporary directory (so that lock.tmp and lock.rep are both taken), served
#   by 1 and by 8 runners, beside a queue of flock(1) and sh doing the same
#   work (a pick and a mark under one lock, a private directory made under
#   another, one process per entry) with 1 and 8 workers; 64 entries of 0.2 s
#   served by 8 runners against the ideal 1.6 s; 100 entries of 0.1 s served
#   by 4 runners against the ideal 2.5 s.
# - with PARTS holding "hosts" (root, namespaces, FUSE, sshd and sshfs): the
#   two-host queue of tests/runner/hosts, 100 entries of 0.1 s served by two
#   runners on each host, one over sshfs, against the ideal 2.5 s (three
#   queues a run of the test program, ROUNDS runs).
# With BASELINE set to another kvtbatch, the measurements of the rounds are
# taken for it too, in the same rounds (before and after side by side); for
# "hosts", the runner_hosts_tests beside it (its build's) in turn.
#   KVT_BUILD_DIR  build directory holding bin/kvtbatch (default: build)
#   ENTRIES        M (default: 16)
#   RUNS           R (default: 100)
#   ROUNDS         rounds of the side-by-side measurements (default: 7)
#   PARTS          which parts run: any of "scaling", "cost", "rounds",
#                  "hosts" (default: the first three)
set -euo pipefail
. "$(dirname "$0")/timing_lib.sh"
prog=$build/bin/kvtbatch
require_programs "$prog" ${BASELINE:+"$BASELINE"}
make_scratch queue '' $'PROCDATA = $KVTHOME/proc\n'
entries=${ENTRIES:-16}
runs=${RUNS:-100}
rounds=${ROUNDS:-7}
parts=${PARTS:-scaling cost rounds}
mkdir -p "$dir/home/proc" "$dir/tmproot"
printf 'kvtsystem sleep 1\n' >"$dir/home/proc/second.prc"
printf 'kvtsystem sleep 0.2\n' >"$dir/home/proc/fifth.prc"
printf 'kvtsystem sleep 0.1\n' >"$dir/home/proc/tenth.prc"
printf 'kvtecho x\n' >"$dir/home/proc/trivial.prc"

# A run in the shared temporary directory.
batch() {
  (cd "$dir/work" && env -i PATH=/usr/bin:/bin KVTHOME="$dir/home" KVTZONE="$dir/zone" KVTTMPDIR="$dir/tmp" \
     KVTRMTMP=no "${PROG:-$prog}" "$@")
}
# A run that makes a private temporary directory under $dir/tmproot.
batch_private() {
  (cd "$dir/work" && env -i PATH=/usr/bin:/bin KVTHOME="$dir/home" KVTZONE="$dir/zone" KVTTMP="$dir/tmproot" \
     "${PROG:-$prog}" "$@")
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
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { print b - a }'; }

# serve HOW N: N runners started at once serve the queue (HOW is batch or
# batch_private); the wall time in s. A runner that fails ends the script.
serve() {
  local how=$1 n=$2 i p start pids=()
  start=$(now)
  for ((i = 0; i < n; ++i)); do
    "$how" keybatch -2 >/dev/null &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || { echo "a runner ended with exit code $?" >&2; exit 1; }; done
  since "$start"
}

# The flock(1) queue: $fq/next holds the next entry's number; a worker
# picks it and marks it done under $fq/queue.lock, makes its private
# directory under $fq/rep.lock, and runs each entry in a process of its own.
fq=$dir/flockq
mkdir -p "$fq/tmp"
flock_worker() {
  local count=$1 k d
  while :; do
    k=$(flock "$fq/queue.lock" sh -c 'k=$(cat "$1"); if [ "$k" -le "$2" ]; then echo $((k + 1)) >"$1"; echo "$k"; fi' \
          sh "$fq/next" "$count")
    [ -n "$k" ] || break
    d=$(flock "$fq/rep.lock" mktemp -d "$fq/tmp/XXXXXX")
    (cd "$d" && echo x >/dev/null)
    rmdir "$d"
    flock "$fq/queue.lock" sh -c 'echo "$1" >>"$2"' sh "$k" "$fq/done"
  done
}
flock_queue() {
  local n=$1 count=$2 i p start pids=()
  echo 1 >"$fq/next"
  : >"$fq/done"
  start=$(now)
  for ((i = 0; i < n; ++i)); do
    flock_worker "$count" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done
  since "$start"
  [ "$(wc -l <"$fq/done")" = "$count" ] || { echo "the flock(1) queue lost entries" >&2; exit 1; }
}

case " $parts " in *" scaling "*)
for n in 1 2 4 8; do
  fill "$entries" second
  t=$(serve batch "$n")
  awk -v t="$t" -v n="$n" -v m="$entries" 'BEGIN {
    ideal = m / n
    printf "%d runner(s), %d entries of 1 s: %6.2f s, ideal %5.2f s, ratio %.2f\n", n, m, t, ideal, t / ideal
  }'
done
;; esac

case " $parts " in *" cost "*)
start=$(now)
for ((k = 0; k < runs; ++k)); do batch trivial >/dev/null; done
direct=$(since "$start")
fill "$runs" trivial
q=$(serve batch 1)
awk -v q="$q" -v d="$direct" -v r="$runs" 'BEGIN {
  printf "trivial procedure, %d runs: direct %.2f ms a run, through the queue %.2f ms an entry, ratio %.2f\n",
    r, d * 1000 / r, q * 1000 / r, q / d
}'
;; esac

case " $parts " in *" rounds "*)
# Each measurement of a round appends its time to times[NAME]; the names
# of programs are "now" and, with BASELINE, "before".
declare -A times
progs=(now)
[ -n "${BASELINE:-}" ] && progs+=(before)
program_of() { if [ "$1" = before ]; then echo "$BASELINE"; else echo "$prog"; fi; }
note() { times[$1]="${times[$1]:-} $2"; }
median() {
  tr ' ' '\n' <<<"${times[$1]}" | awk 'NF' | sort -g | awk '{ v[NR] = $1 } END {
    printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
for ((round = 0; round < rounds; ++round)); do
  for who in "${progs[@]}"; do
    export PROG; PROG=$(program_of "$who")
    for n in 1 8; do
      fill 64 trivial
      t=$(serve batch_private "$n")
      note "$who.trivial.$n" "$t"
    done
    fill 64 fifth
    t=$(serve batch_private 8)
    note "$who.fifth.8" "$t"
    fill 100 tenth
    t=$(serve batch_private 4)
    note "$who.tenth.4" "$t"
    unset PROG
  done
  for n in 1 8; do
    t=$(flock_queue "$n" 64)
    note "flock.$n" "$t"
  done
done
echo "medians of $rounds rounds:"
for who in "${progs[@]}"; do
  awk -v w="$who" -v one="$(median "$who.trivial.1")" -v eight="$(median "$who.trivial.8")" \
      -v f1="$(median flock.1)" -v f8="$(median flock.8)" 'BEGIN {
    printf "%-6s 64 trivial entries: 1 runner %4.0f ms, 8 runners %4.0f ms, 8 against 1 %.2f; ", w, one * 1000,
      eight * 1000, eight / one
    printf "flock(1) queue: 1 worker %4.0f ms, 8 workers %4.0f ms, 8 runners against 8 workers %.2f\n", f1 * 1000,
      f8 * 1000, eight / f8
  }'
  awk -v w="$who" -v t="$(median "$who.fifth.8")" 'BEGIN {
    printf "%-6s 64 entries of 0.2 s, 8 runners: %.2f s, ideal 1.60 s, ratio %.2f\n", w, t, t / 1.6 }'
  awk -v w="$who" -v t="$(median "$who.tenth.4")" 'BEGIN {
    printf "%-6s 100 entries of 0.1 s, 4 runners: %.2f s, ideal 2.50 s, ratio %.2f\n", w, t, t / 2.5 }'
done
if [ -n "${BASELINE:-}" ]; then
  for m in trivial.1 trivial.8 fifth.8 tenth.4; do
    awk -v m="$m" -v a="$(median "now.$m")" -v b="$(median "before.$m")" 'BEGIN {
      printf "now against before, %s: %.3f s against %.3f s, ratio %.2f\n", m, a, b, a / b }'
  done
fi
;; esac

case " $parts " in *" hosts "*)
declare -A hosts_times
hosts_tests=(now)
[ -n "${BASELINE:-}" ] && hosts_tests+=(before)
tests_of() { if [ "$1" = before ]; then echo "$(dirname "$BASELINE")/runner_hosts_tests"; else echo "$build/bin/runner_hosts_tests"; fi; }
for who in "${hosts_tests[@]}"; do require_programs "$(tests_of "$who")"; done
for ((round = 0; round < rounds; ++round)); do
  for who in "${hosts_tests[@]}"; do
    out=$("$(tests_of "$who")" --gtest_filter=TwoHosts.FourRunnersServeOneQueueThreeTimes 2>&1) || {
      echo "$out" | tail -20 >&2
      exit 1
    }
    case $out in *"[  SKIPPED ]"*) echo "the two hosts cannot be made here:" >&2; echo "$out" | grep -i skip >&2; exit 0;; esac
    hosts_times[$who]="${hosts_times[$who]:-} $(awk '/^round [0-9]+: / { printf "%s ", $3 }' <<<"$out")"
  done
done
for who in "${hosts_tests[@]}"; do
  tr ' ' '\n' <<<"${hosts_times[$who]}" | awk 'NF' | sort -g | awk -v w="$who" '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%-6s two hosts, 100 entries of 0.1 s, 4 runners: median %.2f s of %d queues (%.2f to %.2f), ideal 2.50 s, ratio %.2f\n",
      w, m, NR, v[1], v[NR], m / 2.5 }'
done
;; esac
