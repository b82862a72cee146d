#!/usr/bin/env bash
# Requests to Wine's server per target file: the Windows tool run under
# Wine with WINEDEBUG=+server on small files (20 lines, folders of 100, one
# PatchLine each), once with N files and once with 3N; the difference over
# 2N leaves out what starting a Wine process costs. Counted: every request
# of the tool's own thread, and of every process (the mount manager's
# answers among them), and the opens (create_file) of targets and of new
# files.
# Usage: bench/wine_requests.sh [N] [TOOL.exe]   (default 100, build/win32/bin/patchrun.exe)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-100}
tool=${2:-$root/build/win32/bin/patchrun.exe}
work=$(mktemp -d)
export WINEPREFIX=$work/prefix
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT

# The workload of `count` files in $work/tree, its Listing hits.txt.
make_tree() {
  local count=$1 i line
  rm -rf "$work/tree" && mkdir -p "$work/tree"
  for ((i = 0; i < count; i++)); do
    mkdir -p "$work/tree/d$((i / 100))"
    for ((line = 1; line <= 20; line++)); do echo "line $line of file $i"; done \
      >"$work/tree/d$((i / 100))/f$i.txt"
    echo "d$((i / 100))\\f$i.txt(7): edited $i"
  done >"$work/hits.txt"
  mv "$work/hits.txt" "$work/tree/hits.txt"
}

# The counts of one run on `count` files: tool's requests, all requests,
# target opens, new-file opens.
count_run() {
  make_tree "$1"
  (cd "$work/tree" && WINEDEBUG=+server wine "$tool" "Z:${work//\//\\}\\tree\\hits.txt" \
    2>"$work/server.log" >/dev/null)
  wineserver -w
  grep -v ') = \|: \*' "$work/server.log" >"$work/requests.log"
  local thread
  thread=$(grep -m1 'create_file(.*res_hits' "$work/requests.log" | cut -d: -f1)
  echo "$(grep -c "^$thread: " "$work/requests.log")" "$(wc -l <"$work/requests.log")" \
    "$(grep -c 'create_file(.*\\\\f[0-9]*\.txt"' "$work/requests.log")" \
    "$(grep -c 'create_file(.*\\\\~pr[0-9a-v]*"' "$work/requests.log")"
}

wine wineboot >/dev/null 2>&1 || true
wineserver -w
read -r -a small < <(count_run "$n")
read -r -a large < <(count_run $((3 * n)))
for i in 0 1 2 3; do
  awk -v name="$(echo "tool_thread all_processes target_opens new_file_opens" | cut -d' ' -f$((i + 1)))" \
    -v a="${small[$i]}" -v b="${large[$i]}" -v n="$n" 'BEGIN { printf "%s per file: %.1f\n", name, (b - a) / (2 * n) }'
done
