#!/usr/bin/env bash
# Makes the release files of one build, into OUT_DIR (default: the build's
# "release" folder), and prints their paths, one a line:
#   win32 build:  patchrun-<version>-win32.zip: the exe, a README for its
#                 reader, the CHANGELOG, the licence and the example, for a
#                 Windows user to unpack and run (texts with CR LF ends)
#   native build: patchrun-<version>-<system>-<machine>.tar.gz: what
#                 `cmake --install` puts in a prefix (the tool and its manual
#                 page, the demos under libexec/patchrun, the library with its
#                 headers and CMake package, the documents and the example);
#                 and the Debian packages patchrun, libpatchlib-dev and
#                 patchrun-demos (CPack, cmake/debian_packages.cmake)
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

# A text as Windows' own editors read it.
windows_text() { sed 's/\r*$/\r/' "$1" >"$2"; }

if [ -f "$build/bin/patchrun.exe" ]; then
  name=patchrun-$version-win32
  mkdir -p "$stage/$name/examples/src"
  cp "$build/bin/patchrun.exe" "$stage/$name/"
  windows_text "$root/docs/zip-README.txt" "$stage/$name/README.txt"
  windows_text "$root/CHANGELOG.md" "$stage/$name/CHANGELOG.txt"
  windows_text "$root/LICENSE" "$stage/$name/LICENSE.txt"
  cp "$root/examples/hits.txt" "$root/examples/notes.txt" "$stage/$name/examples/"
  cp "$root/examples/src/greet.c" "$stage/$name/examples/src/"
  archive=$out/$name.zip
  rm -f "$archive"
  (cd "$stage" && cmake -E tar cf "$archive" --format=zip "$name")
  echo "$archive"
  exit 0
fi

name=patchrun-$version-$(uname -s | tr 'A-Z' 'a-z')-$(uname -m)
cmake --install "$build" --prefix "$stage/$name" >/dev/null
archive=$out/$name.tar.gz
rm -f "$archive"
(cd "$stage" && cmake -E tar czf "$archive" "$name")
echo "$archive"

# CPack says what it does on standard error too: shown only when it fails.
if ! cpack --config "$build/CPackConfig.cmake" -B "$stage/deb" >"$stage/cpack.log" 2>&1; then
  cat "$stage/cpack.log" >&2
  exit 1
fi
for package in "$stage"/deb/*.deb; do
  mv "$package" "$out/"
  echo "$out/$(basename "$package")"
done
