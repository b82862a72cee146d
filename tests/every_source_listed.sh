#!/usr/bin/env bash
# Fails when a source file of the tree is named by no build file: the build
# lists its sources by name, and a file left out would never be compiled,
# its tests never run.
#   every_source_listed.sh SOURCE_DIR
set -euo pipefail
cd "$1"
mapfile -t build_files < <(find . -path ./build -prune -o \( -name CMakeLists.txt -o -name '*.cmake' \) -print)
missing=""
while IFS= read -r source; do
  grep -qF "$(basename "$source")" "${build_files[@]}" || missing+=" $source"
done < <(find app patchlib win32_over_posix tests bench fuzz examples -name '*.cpp' -not -path 'tests/consumer/*')
if [ -n "$missing" ]; then
  echo "sources no build file names:$missing" >&2
  exit 1
fi
