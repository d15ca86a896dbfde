#!/usr/bin/env bash
# Runs the import programs of a build on VDA-FS files and keeps every output
# of each run, so that two builds can be compared with `diff -r` (or `cmp`):
#   bench/import_outputs.sh OUTDIR FILE...
# For each FILE, OUTDIR/<file name>/ receives
#   surfaces/   step 1 (type 1), step 2, step 3, the face association, step 3
#               again: each step's console text (<step>.out), standard error
#               (<step>.err) and exit code (<step>.rc); the work files after
#               step 2 (tmp2/), after the face association (tmp3/) and at the
#               end (tmp/); the surface file of each step 3 (step3.kvt,
#               step3-faces.kvt); the import journal (zone.jou)
#   curves/     step 1 (type 2): console, error, exit code, the curve file,
#               the temporary directory and the journal
# The runs take place in one fixed directory (KVT_OUTPUTS_RUN, default
# /tmp/kvt-import-outputs-run), the input linked in as part.vda, so that no
# path of the run differs between two builds.
#   KVT_BUILD_DIR  build directory holding bin/kvtvdamn ... (default: build)
set -euo pipefail
. "$(dirname "$0")/timing_lib.sh"
[ $# -ge 2 ] || { echo "usage: $0 OUTDIR FILE..." >&2; exit 2; }
out=$1
shift
bin=$(cd "$build/bin" 2>/dev/null && pwd) || { echo "missing $build/bin: build first" >&2; exit 2; }
require_programs "$bin/kvtvdamn" "$bin/kvtvda01" "$bin/kvtvdas" "$bin/kvtvda31"
run=${KVT_OUTPUTS_RUN:-/tmp/kvt-import-outputs-run}
mkdir -p "$out"
out=$(cd "$out" && pwd)
trap 'rm -rf "$run"' EXIT
declare -A seen

# A fresh installation in $run with the input linked in as work/part.vda.
fresh() {
  rm -rf "$run"
  mkdir -p "$run/home/config" "$run/home/txt" "$run/zone" "$run/tmp" "$run/work"
  write_environ "$run/home"
  cp "$root"/default/home/txt/* "$run/home/txt/"
  ln -s "$1" "$run/work/part.vda"
}

# step DEST NAME PROGRAM [INPUT]: runs the program in the installation, its
# console text, standard error and exit code kept in DEST as NAME.*.
step() {
  local dest=$1 name=$2 prog=$3 input=${4:-} rc=0
  (cd "$run/work" && printf '%s' "$input" | env -i PATH=/usr/bin:/bin KVTHOME="$run/home" KVTZONE="$run/zone" \
     KVTTMPDIR="$run/tmp" "$bin/$prog" >"$dest/$name.out" 2>"$dest/$name.err") || rc=$?
  echo "$rc" >"$dest/$name.rc"
}

# keep_tmp DEST NAME: a copy of the temporary directory as DEST/NAME.
keep_tmp() { cp -R "$run/tmp" "$1/$2"; }

for file in "$@"; do
  input=$(cd "$(dirname "$file")" && pwd)/$(basename "$file")
  dest=$out/$(basename "$file")
  [ -n "${seen[$dest]:-}" ] && { echo "$file: a file of that name is in the list already" >&2; exit 2; }
  seen[$dest]=1
  rm -rf "$dest"
  mkdir -p "$dest/surfaces" "$dest/curves"

  fresh "$input"
  s=$dest/surfaces
  step "$s" step1 kvtvdamn $'part.vda\n1\nout.kvt\n'
  step "$s" step2 kvtvda01
  keep_tmp "$s" tmp2
  step "$s" step3 kvtvda31
  [ -f "$run/work/out.kvt" ] && cp "$run/work/out.kvt" "$s/step3.kvt"
  step "$s" faces kvtvdas
  keep_tmp "$s" tmp3
  step "$s" step3-faces kvtvda31
  [ -f "$run/work/out.kvt" ] && cp "$run/work/out.kvt" "$s/step3-faces.kvt"
  keep_tmp "$s" tmp
  [ -f "$run/zone/vda.jou" ] && cp "$run/zone/vda.jou" "$s/zone.jou"

  fresh "$input"
  c=$dest/curves
  step "$c" step1 kvtvdamn $'part.vda\n2\nout.crv\n'
  [ -f "$run/work/out.crv" ] && cp "$run/work/out.crv" "$c/out.crv"
  keep_tmp "$c" tmp
  [ -f "$run/zone/vda.jou" ] && cp "$run/zone/vda.jou" "$c/zone.jou"
  echo "$(basename "$file"): $(cat "$s"/*.rc | tr '\n' ' ')/ curves $(cat "$c/step1.rc")"
done
