# Shared by the timing scripts of bench/ (sourced after `set -euo pipefail`).
# Sets root (the source tree) and build (KVT_BUILD_DIR, default build).
# Command substitutions keep `set -e`, so that a failed timed run inside one
# ends it with the failure, and the script with it.
shopt -s inherit_errexit
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KVT_BUILD_DIR:-$root/build}

# require_programs FILE... : ends the script (exit 2) unless every file is
# an executable.
require_programs() {
  local f
  for f in "$@"; do
    [ -x "$f" ] || { echo "missing $f: build first" >&2; exit 2; }
  done
}

# write_environ HOME [VAR_LINES [PATH_LINES]]: HOME/config/environ.cfg with
# KVTLANG = en and VAR_LINES in [var], ENV and TXT and PATH_LINES in [path]
# (each a text of whole lines, $'...' in the caller).
write_environ() {
  printf '[var]\nKVTLANG = en\n%s[path]\nENV = $KVTHOME/config\nTXT = $KVTHOME/txt\n%s' "${2:-}" "${3:-}" \
    >"$1/config/environ.cfg"
}

# make_scratch TAG [VAR_LINES [PATH_LINES]]: sets dir to a fresh
# installation, removed at exit: home/config/environ.cfg (write_environ),
# home/txt (the default texts), zone, tmp, work.
make_scratch() {
  dir=$(mktemp -d "${TMPDIR:-/tmp}/kvt-$1-XXXXXX")
  trap 'rm -rf "$dir"' EXIT
  mkdir -p "$dir/home/config" "$dir/home/txt" "$dir/zone" "$dir/tmp" "$dir/work"
  write_environ "$dir/home" "${2:-}" "${3:-}"
  cp "$root"/default/home/txt/* "$dir/home/txt/" 2>/dev/null || true
}

# run_installed WORKDIR [NAME=VALUE...] COMMAND... : runs COMMAND in WORKDIR
# with the installation's environment only (the assignments added to it),
# its output in $dir/console and $dir/err; sets start and end (date +%s.%N)
# around it and rc to its exit code.
run_installed() {
  local work=$1
  shift
  rc=0
  start=$(date +%s.%N)
  (cd "$work" && env -i PATH=/usr/bin:/bin KVTHOME="$dir/home" KVTZONE="$dir/zone" KVTTMPDIR="$dir/tmp" \
     "$@" >"$dir/console" 2>"$dir/err") || rc=$?
  end=$(date +%s.%N)
}

# timed_run PROGRAM TIME_FORMAT [WHAT]: runs PROGRAM in $dir/work (see
# run_installed), /usr/bin/time's figures (TIME_FORMAT) in $dir/rss; sets
# start and end around it. A run that fails ends the script after the last
# lines of its standard error ("... on WHAT" names the input where given).
timed_run() {
  local prog=$1 rc
  run_installed "$dir/work" /usr/bin/time -f "$2" -o "$dir/rss" "$prog"
  if [ "$rc" != 0 ]; then
    echo "$(basename "$prog") ended with exit code $rc${3:+ on $3}:" >&2
    tail -5 "$dir/err" >&2
    exit 1
  fi
}

# once WORKDIR [NAME=VALUE...] COMMAND... : the wall time of one run (see
# run_installed), in s. A run that fails ends the script.
once() {
  local work=$1 start end rc
  shift
  run_installed "$work" "$@"
  if [ "$rc" != 0 ]; then
    echo "$* ended with exit code $rc:" >&2
    tail -n 5 "$dir/console" "$dir/err" >&2
    exit 1
  fi
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

# best_of ROUNDS NAME... : in each of ROUNDS rounds, the caller's
# `measure NAME` for every name in turn, so that a change in the machine's
# load touches them all alike; each name's best time goes into the caller's
# associative array best (declare -A best first).
best_of() {
  local rounds=$1 k n t
  shift
  for ((k = 0; k < rounds; ++k)); do
    for n in "$@"; do
      t=$(measure "$n")
      best[$n]=$(awk -v t="$t" -v b="${best[$n]:-}" 'BEGIN { print (b == "" || t < b) ? t : b }')
    done
  done
}

# side_by_side PAIRS "COMMAND_A" "COMMAND_B" : PAIRS rounds of one whole run
# of each command in turn (A B A B ..., each through once in $dir/work; the
# commands are split into words at blanks), so that a change in the
# machine's load touches both alike. Sets a_median and b_median (s) and
# ratio, the median of the rounds' ratios A/B.
side_by_side() {
  local pairs=$1 a=$2 b=$3 k ta="" tb=""
  for ((k = 0; k < pairs; ++k)); do
    ta+="$(once "$dir/work" $a) "
    tb+="$(once "$dir/work" $b) "
  done
  a_median=$(median $ta)
  b_median=$(median $tb)
  ratio=$(pair_ratio "$ta" "$tb")
}

# median TIME... : the median of the times.
median() {
  printf '%s\n' "$@" | sort -g | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}

# pair_ratio "A_TIMES" "B_TIMES" : the median of the ratios A/B of the
# times of one round.
pair_ratio() {
  local -a a=($1) b=($2) r=()
  local k
  for ((k = 0; k < ${#a[@]}; ++k)); do r+=("$(awk -v x="${a[k]}" -v y="${b[k]}" 'BEGIN { print x / y }')"); done
  median "${r[@]}"
}
