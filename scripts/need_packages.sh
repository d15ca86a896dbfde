#!/usr/bin/env bash
# Makes sure the Debian packages that the given uses need (scripts/packages)
# are installed: installs the missing ones when run as root or when sudo is
# at hand, else names the command to run and ends with exit code 1.
#   scripts/need_packages.sh build test
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || { echo "usage: $0 USE..." >&2; exit 2; }

wanted=()
while read -r package uses; do
  case "$package" in ''|'#'*) continue ;; esac
  for use in $uses; do
    for asked in "$@"; do
      if [ "$use" = "$asked" ]; then wanted+=("$package"); continue 3; fi
    done
  done
done <"$root/scripts/packages"
[ ${#wanted[@]} -gt 0 ] || exit 0

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "note: not a Debian system, the packages are not checked; the build needs: ${wanted[*]}" >&2
  exit 0
fi
missing=()
for p in "${wanted[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

install=(apt-get install -y -qq "${missing[@]}")
if [ "$(id -u)" = 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
  sudo=(sudo)
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them as root, then run this command again:" >&2
  echo "    apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${install[@]}"
