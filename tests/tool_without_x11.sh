#!/usr/bin/env bash
# The tool as a machine without X11 builds it: configured with X11 not to
# be found, the tool still builds, its link line names no X11 library and
# none of the files compiled for it read an X11 header.
#   tool_without_x11.sh SOURCE_DIR BUILD_DIR CXX_COMPILER
set -euo pipefail
source=$(cd "$1" && pwd)
work=$2/scratch/without-x11
rm -rf "$work"
cmake -S "$source" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$3" \
      -DPATCHRUN_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON >/dev/null
cmake --build "$work" --target patchrun -j 4 >/dev/null
link=$(ninja -C "$work" -t commands bin/patchrun | tail -n 1)
if grep -qi x11 <<<"$link"; then
  printf 'the tool links X11:\n%s\n' "$link" >&2
  exit 1
fi
headers=$(ninja -C "$work" -t deps | grep -i '/x11/' || true)
if [ -n "$headers" ]; then
  printf 'the tool'"'"'s build reads X11 headers:\n%s\n' "$headers" >&2
  exit 1
fi
echo "the tool built with no X11 to find, linked and compiled without it"
