#!/usr/bin/env bash
# Builds the native tool and runs it on the shipped example, in a scratch
# copy, then shows the ResultLog and what changed in the target files.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v cmake >/dev/null && command -v ninja >/dev/null && command -v g++ >/dev/null ||
  bash scripts/deps.sh
cmake --preset native >/dev/null
cmake --build --preset native --target patchrun >/dev/null

work=$(mktemp -d)
cp -r examples/. "$work/before"
cp -r examples/. "$work/after"
build/native/bin/patchrun "$work/after/hits.txt"

echo "== ResultLog $work/after/res_hits.txt"
cat -A "$work/after/res_hits.txt" 2>/dev/null || echo "(none written)"
echo "== changes to the target files"
diff -r "$work/before" "$work/after" --exclude=res_hits.txt || true
