#!/usr/bin/env bash
# Lists and copies a tree of 10,000 files in 500 directories with ListTree +
# CopyNextListedFile and deletes it with DeleteTree, next to cp -r and
# rm -rf on the same tree in the same run. Prints the median of the rounds
# and the ratios.
#   bench/tree_bench.sh [BUILD_DIR] [ROUNDS]   (default build/native, 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/native}
rounds=${2:-5}
driver=$build/bin/tree_bench
[ -x "$driver" ] || cmake --build "$build" --target tree_bench >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/tree_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/tree_bench_make.py" "$work/source"

# The library's paths use backslashes; the POSIX layer maps them back.
win() { printf '%s' "${1//\//\\}"; }
now() { date +%s%N; }
# Runs the command and appends its time in milliseconds to the named list.
declare -A times
timed() {
  local name=$1 start end
  shift
  # Each step starts with nothing left to write back from the one before.
  sync
  start=$(now)
  "$@" >/dev/null
  end=$(now)
  times[$name]+="$(( (end - start) / 1000 )) "
}

for round in $(seq "$rounds"); do
  timed cp cp -r "$work/source" "$work/cp"
  timed list_copy "$driver" copy "$(win "$work/source")" "$(win "$work/ours")"
  if [ "$round" = 1 ]; then diff -r "$work/source" "$work/ours" >/dev/null; fi
  timed rm rm -rf "$work/cp"
  timed delete "$driver" delete "$(win "$work/ours")"
  [ ! -e "$work/ours" ] || { echo "DeleteTree left the tree" >&2; exit 1; }
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ms() { awk -v us="$1" 'BEGIN {printf "%.1f ms", us / 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2fx", a / b}'; }
cp_us=$(echo "${times[cp]}" | median)
ours_us=$(echo "${times[list_copy]}" | median)
rm_us=$(echo "${times[rm]}" | median)
del_us=$(echo "${times[delete]}" | median)
echo "median of $rounds rounds, 10,000 files in 500 directories"
echo "copy:   ListTree + CopyNextListedFile $(ms "$ours_us"), cp -r $(ms "$cp_us"), ratio $(ratio "$ours_us" "$cp_us")"
echo "delete: DeleteTree $(ms "$del_us"), rm -rf $(ms "$rm_us"), ratio $(ratio "$del_us" "$rm_us")"
