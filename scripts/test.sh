#!/usr/bin/env bash
# Builds everything and runs every test: native, native-asan, and the
# 32-bit Windows build under Wine, then a one-minute run of the fuzz target.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

status=0
for preset in native native-asan win32; do
  echo "== $preset"
  rm -rf "build/$preset/scratch"
  cmake --preset "$preset" -DPATCHRUN_TESTS=ON >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" || status=1
done
echo "== fuzz (60 s)"
bash fuzz/run.sh 60 || status=1
exit $status
