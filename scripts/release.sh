#!/usr/bin/env bash
# Makes the release archive of one build, into OUT_DIR (default: the build's
# "release" folder), and prints its path:
#   win32 build:  patchrun-<version>-win32.zip: the exe, README, CHANGELOG
#                 and the example, for a Windows user to unpack and run
#   native build: patchrun-<version>-<system>-<machine>.tar.gz: what
#                 `cmake --install` puts in a prefix (the tool, the example
#                 programs, the library with its headers and CMake package,
#                 the README, CHANGELOG and example)
#   scripts/release.sh BUILD_DIR [OUT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: scripts/release.sh BUILD_DIR [OUT_DIR]}" && pwd)
out=${2:-$build/release}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "no project version in $build/CMakeCache.txt" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

if [ -f "$build/bin/patchrun.exe" ]; then
  name=patchrun-$version-win32
  mkdir -p "$stage/$name/examples/src"
  cp "$build/bin/patchrun.exe" "$root/README.md" "$root/CHANGELOG.md" "$stage/$name/"
  cp "$root/examples/hits.txt" "$root/examples/notes.txt" "$stage/$name/examples/"
  cp "$root/examples/src/greet.c" "$stage/$name/examples/src/"
  archive=$out/$name.zip
  format=zip
else
  name=patchrun-$version-$(uname -s | tr 'A-Z' 'a-z')-$(uname -m)
  cmake --install "$build" --prefix "$stage/$name" >/dev/null
  archive=$out/$name.tar.gz
  format=gnutar
fi
rm -f "$archive"
if [ "$format" = zip ]; then
  (cd "$stage" && cmake -E tar cf "$archive" --format=zip "$name")
else
  (cd "$stage" && cmake -E tar czf "$archive" "$name")
fi
echo "$archive"
