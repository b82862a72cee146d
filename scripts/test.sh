#!/usr/bin/env bash
# Builds everything and runs every test: native, native-asan, and the
# 32-bit Windows build under Wine, each on a virtual X display of its own,
# then a one-minute run of the patch-run fuzz target and a 20-second run of
# the text fuzz target.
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
  bash scripts/with-display.sh ctest --preset "$preset" -j "$(nproc)" || status=1
done
echo "== fuzz (60 s)"
bash fuzz/run.sh 60 || status=1
echo "== fuzz text (20 s)"
bash fuzz/run.sh 20 text_fuzz || status=1
exit $status
