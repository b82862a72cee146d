#!/usr/bin/env bash
# What a user gets from a build, tried as a user would:
#   package_test.sh installed BUILD_DIR [EMULATOR [TOOLCHAIN]]
#     installs the build into a scratch prefix, builds tests/consumer outside
#     the tree against the installed package and runs it
#   package_test.sh release BUILD_DIR [EMULATOR]
#     makes the release archive, unpacks it and runs its tool on its example,
#     which must come out as the build's own tool leaves it
# EMULATOR runs Windows programs (cmake/wine-test); empty for native ones.
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
emulator=${3:-}
toolchain=${4:-}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$build/scratch/package-$mode
rm -rf "$work"
mkdir -p "$work"
# The Wine tests run as a user of their own: it must write what a run writes.
chmod 777 "$work"

# A path as the program reads it: under Wine the host's / is drive Z:.
program_path() {
  if [ -n "$emulator" ]; then echo "Z:${1//\//\\}"; else echo "$1"; fi
}
run() {
  if [ -n "$emulator" ]; then "$emulator" "$@"; else "$@"; fi
}

installed() {
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
  # What the POSIX layer's files share among themselves is no consumer's.
  local private
  private=$(find "$work/prefix/include" -path '*/internal/*' -o -name system_calls.h)
  if [ -n "$private" ]; then
    printf 'private headers installed:\n%s\n' "$private" >&2
    exit 1
  fi
  local configure=(-S "$root/tests/consumer" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
                   -DCMAKE_PREFIX_PATH="$work/prefix")
  [ -z "$toolchain" ] || configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
  cmake "${configure[@]}" >/dev/null
  cmake --build "$work/build" >/dev/null
  mkdir -m 777 "$work/logs"
  local program=$work/build/consumer
  [ -z "$emulator" ] || program=$program.exe
  local got
  got=$(run "$program" "$(program_path "$work/logs")" | tr -d '\r')
  local want=$'path \\dump.txt\nfloat 2.5 upper PATCHED\ntoken 1 read ABC'
  if [ "$got" != "$want" ]; then
    printf 'the consumer printed:\n%s\nnot:\n%s\n' "$got" "$want" >&2
    exit 1
  fi
  echo "a program outside the tree built against the installed package and ran"
}

release() {
  local archive
  archive=$(bash "$root/scripts/release.sh" "$build" "$work/archive")
  mkdir "$work/unpacked"
  (cd "$work/unpacked" && cmake -E tar xf "$archive")
  local top
  top=$(find "$work/unpacked" -mindepth 1 -maxdepth 1 -type d)
  local tool examples own=$build/bin/patchrun
  if [ -n "$emulator" ]; then
    tool=$top/patchrun.exe
    examples=$top/examples
    own=$own.exe
  else
    tool=$top/bin/patchrun
    examples=$top/share/doc/patchrun/examples
  fi
  for file in "$tool" "$examples/hits.txt"; do
    [ -f "$file" ] || { echo "the archive has no ${file#"$top"/}" >&2; exit 1; }
  done
  find "$top" -name README.md | grep -q . || { echo "the archive has no README.md" >&2; exit 1; }
  find "$top" -name CHANGELOG.md | grep -q . || { echo "the archive has no CHANGELOG.md" >&2; exit 1; }
  mkdir -m 777 "$work/own-bin"
  cp "$own" "$work/own-bin/"
  # Both run on the example at one path: the ResultLog names it.
  local tool_run
  for tool_run in "from-archive:$tool" "from-build:$work/own-bin/$(basename "$own")"; do
    cp -r "$examples" "$work/run"
    chmod -R a+rwX "$work/run"
    # The example names a file that is not there: some PatchLine is not replaced (1).
    run "${tool_run#*:}" "$(program_path "$work/run/hits.txt")" || [ $? -eq 1 ]
    mv "$work/run" "$work/${tool_run%%:*}"
  done
  [ -f "$work/from-archive/res_hits.txt" ] || { echo "the archive's tool wrote no ResultLog" >&2; exit 1; }
  if diff -r "$examples" "$work/from-archive" >/dev/null; then
    echo "the archive's tool changed nothing" >&2
    exit 1
  fi
  diff -r "$work/from-build" "$work/from-archive"
  echo "$(basename "$archive"): its tool ran its example as the build's tool does"
}

"$mode"
