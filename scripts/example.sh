#!/usr/bin/env bash
# Builds the native tool and runs it on the shipped example, in a scratch
# copy, then shows the ResultLog and what changed in the target files. The
# tool is then build/example/bin/patchrun.
set -euo pipefail
cd "$(dirname "$0")/.."

# The example needs the compiler, CMake and Ninja alone: none of the tests'
# world, not even Xlib (the tool builds without the library's windows).
# What is missing is installed as root, or named.
bash scripts/deps.sh build
# A build of its own without the tests: the tool alone needs only the compiler.
cmake --preset native -B build/example -DPATCHRUN_TESTS=OFF >/dev/null
cmake --build build/example --target patchrun >/dev/null

work=$(mktemp -d)
cp -r examples/. "$work/before"
cp -r examples/. "$work/after"
echo "== Listing examples/hits.txt"
sed 's/\r$//' examples/hits.txt
# A full path: the same on every build (the Windows one takes a relative
# path from its own folder).
# The example names a file that is gone: the exit status is 1.
build/example/bin/patchrun "$work/after/hits.txt" || echo "== exit status $?"

log="$work/after/res_hits.txt"
echo "== ResultLog $log (the message shown from Shift_JIS, CR as \\r)"
if [ ! -f "$log" ]; then
  echo "(none written)"
elif command -v iconv >/dev/null; then
  iconv -f CP932 -t UTF-8 "$log" | sed 's/\r$/\\r/'
else
  cat -A "$log"
fi
echo "== changes to the target files"
diff -r "$work/before" "$work/after" --exclude=res_hits.txt || true
