#!/usr/bin/env bash
# The text searches and the replace-all next to their contenders, in one
# run: FindInBuffer against glibc memmem, FindString against strstr,
# FindChar against memchr on a 64 MiB text (no hit, and a hit at the very
# end); ReplaceAllInBlock against Python's bytes.replace on a 16 MiB text
# with about 1 M hits and no quotes, growing and shrinking, checking that
# both give the same bytes and that the block ends as long as the result;
# and ReplaceAllInBlock on twice the text. Every figure is the median of
# ROUNDS runs.
#   bench/text_bench.sh [BUILD_DIR] [ROUNDS]   (default build/native, 7)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/native}
rounds=${2:-7}
driver=$build/bin/text_bench
[ -x "$driver" ] || cmake --build "$build" --target text_bench >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/text_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/text_bench_make.py" search "$work/search.txt" 64
python3 "$here/text_bench_make.py" replace "$work/replace16.txt" 16
python3 "$here/text_bench_make.py" replace "$work/replace32.txt" 32

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2fx", a / b}'; }
verdict() { awk -v a="$1" -v b="$2" -v aim="$3" 'BEGIN {print (a <= aim * b) ? "met" : "NOT met"}'; }

echo "median of $rounds runs; ratio = ours / contender"
echo "64 MiB text, pattern \"patchrun_needle_Q7\", byte '@' (aim 1.5x)"
"$driver" search "$work/search.txt" "$rounds" | while read -r name ours theirs; do
  printf '  %-24s ours %8.2f ms  contender %8.2f ms  %s  %s\n' "$name" "$ours" "$theirs" \
    "$(ratio "$ours" "$theirs")" "$(verdict "$ours" "$theirs" 1.5)"
done

hits=$(python3 -c "import sys; print(open(sys.argv[1], 'rb').read().count(b'foo'))" "$work/replace16.txt")
echo "16 MiB text, $hits hits of \"foo\" (aim 2x)"
for new in barbaz x; do
  read -r _ ours size < <("$driver" replace "$work/replace16.txt" foo "$new" "$rounds" "$work/ours")
  read -r _ theirs length < <(python3 "$here/text_bench_replace.py" "$work/replace16.txt" foo "$new" \
    "$rounds" "$work/theirs")
  cmp -s "$work/ours" "$work/theirs" || { echo "results differ for foo -> $new" >&2; exit 1; }
  # Growth leaves the block exactly as long as the result; shrinking keeps it.
  [ "$new" = x ] || [ "$size" = "$length" ] || { echo "block $size, result $length" >&2; exit 1; }
  printf '  foo -> %-6s ReplaceAllInBlock %8.2f ms  bytes.replace %8.2f ms  %s  %s  (same bytes, block %s)\n' \
    "$new" "$ours" "$theirs" "$(ratio "$ours" "$theirs")" "$(verdict "$ours" "$theirs" 2)" "$size"
done
read -r _ double _ < <("$driver" replace "$work/replace32.txt" foo barbaz "$rounds" "$work/ours")
read -r _ single _ < <("$driver" replace "$work/replace16.txt" foo barbaz "$rounds" "$work/ours")
echo "  twice the text: $double ms against $single ms, $(ratio "$double" "$single") (linear: about 2x)"
