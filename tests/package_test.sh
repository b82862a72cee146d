#!/usr/bin/env bash
# What a user gets from a build, tried as a user would:
#   package_test.sh installed BUILD_DIR [EMULATOR [TOOLCHAIN]]
#     installs the build into a scratch prefix, checks what the POSIX layer's
#     archives export, builds tests/consumer outside the tree against the
#     installed package (the core alone, and the user interface part) and
#     runs it
#   package_test.sh release BUILD_DIR [EMULATOR]
#     makes the release archive, checks what it holds, unpacks it and runs
#     its tool on its example, which must come out as the build's own tool
#     leaves it
#   package_test.sh debian BUILD_DIR
#     makes the Debian packages of a native build, lints them, checks their
#     control fields and contents, unpacks them into a scratch root with
#     dpkg -x, reads the manual page there with man, runs the tool there on
#     its example and builds tests/consumer against the development package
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
# A tool that keeps its TraceFile in the user's state folder keeps it here.
export XDG_STATE_HOME=$work/state

fail() {
  printf '%s\n' "$@" >&2
  exit 1
}

# A path as the program reads it: under Wine the host's / is drive Z:.
program_path() {
  if [ -n "$emulator" ]; then echo "Z:${1//\//\\}"; else echo "$1"; fi
}
run() {
  if [ -n "$emulator" ]; then "$emulator" "$@"; else "$@"; fi
}

# Every name the POSIX layer's archives define for others to link is a
# Win32 call its installed headers declare: its own names are in its
# namespace, where they meet no consumer's (AddressSanitizer's indicators
# of those names are its own, not the layer's).
layer_exports_win32_alone() {
  local archives
  mapfile -t archives < <(find "$work/prefix" -name 'libwin32_over_posix_*.a')
  [ "${#archives[@]}" -eq 2 ] || { echo "not the POSIX layer's two archives: ${archives[*]}" >&2; exit 1; }
  local name own=""
  while IFS= read -r name; do
    grep -rqE "(^|[^A-Za-z0-9_])$name[[:space:]]*\(" "$work/prefix/include/win32_over_posix" || own+=" $name"
  done < <(nm -g --defined-only -C "${archives[@]}" | sed -n 's/^[0-9a-f]* [TDBR] //p' |
           grep -v -e '^std::' -e '^win32_over_posix::' -e '^__odr_asan\.' | sed 's/(.*//' | sort -u)
  if [ -n "$own" ]; then
    echo "the POSIX layer exports names of its own:$own" >&2
    exit 1
  fi
}

# Fails unless every FILE is a file under TOP.
has_files() {
  local top=$1 file
  shift
  for file in "$@"; do
    [ -f "$top/$file" ] || fail "no $file in $top"
  done
}

# Fails unless the folder BIN holds the tool alone: nothing else a user
# never asked for lands on a PATH.
tool_alone_in() {
  local listed
  listed=$(ls -A "$1")
  [ "$listed" = patchrun ] || fail "$1 holds more than the tool:" "$listed"
}

# Builds tests/consumer outside the tree against the package in PREFIX and
# runs it.
consumer_runs() {
  local prefix=$1
  local configure=(-S "$root/tests/consumer" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
                   -DCMAKE_PREFIX_PATH="$prefix" -DCONSUMER_UI=ON)
  [ -z "$toolchain" ] || configure+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
  cmake "${configure[@]}" >/dev/null
  cmake --build "$work/build" >/dev/null
  # The core needs no X11 to link.
  if ninja -C "$work/build" -t commands consumer | tail -n 1 | grep -qi x11; then
    echo "the core's consumer links X11" >&2
    exit 1
  fi
  local ui_program=$work/build/ui_consumer
  [ -z "$emulator" ] || ui_program=$ui_program.exe
  run "$ui_program" || { echo "the user interface part's consumer failed: $?" >&2; exit 1; }
  mkdir -m 777 "$work/logs"
  local program=$work/build/consumer
  [ -z "$emulator" ] || program=$program.exe
  local got
  got=$(run "$program" "$(program_path "$work/logs")" | tr -d '\r')
  local want=$'path \\dump.txt\nfloat 2.5 upper PATCHED\ntoken 1 read ABC'
  [ "$got" = "$want" ] || fail "the consumer printed:" "$got" "not:" "$want"
}

# Runs TOOL on a copy of EXAMPLES, and the build's own tool on another at
# the same path (the ResultLog names it): TOOL must change the example, and
# leave it, and exit, as the build's tool does.
runs_as_build() {
  local tool=$1 examples=$2 own=$build/bin/patchrun
  [ -z "$emulator" ] || own=$own.exe
  mkdir -m 777 "$work/own-bin"
  cp "$own" "$work/own-bin/"
  local tool_run exits=()
  for tool_run in "packaged:$tool" "from-build:$work/own-bin/$(basename "$own")"; do
    cp -r "$examples" "$work/run"
    chmod -R a+rwX "$work/run"
    local code=0
    run "${tool_run#*:}" "$(program_path "$work/run/hits.txt")" || code=$?
    exits+=("$code")
    mv "$work/run" "$work/${tool_run%%:*}"
  done
  [ -f "$work/packaged/res_hits.txt" ] || fail "the packaged tool wrote no ResultLog"
  ! diff -r "$examples" "$work/packaged" >/dev/null || fail "the packaged tool changed nothing"
  diff -r "$work/from-build" "$work/packaged"
  [ "${exits[0]}" = "${exits[1]}" ] || fail "the packaged tool exited ${exits[0]}, the build's ${exits[1]}"
}

installed() {
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
  # What the POSIX layer's files share among themselves is no consumer's.
  local private
  private=$(find "$work/prefix/include" -path '*/internal/*' -o -name system_calls.h)
  [ -z "$private" ] || fail "private headers installed:" "$private"
  [ -n "$emulator" ] || layer_exports_win32_alone
  consumer_runs "$work/prefix"
  echo "a program outside the tree built against the installed package and ran"
}

# Fails when README names a program, script or document that the folder
# TOP does not hold: its reader has only what the archive gave.
names_only_what_it_holds() {
  local readme=$1 top=$2 named
  for named in $(grep -oE '[[:alnum:]_.\\/-]+\.(exe|bat|cmd|ps1|sh|md)\b' "$readme" | sort -u); do
    named=${named//\\//}
    [ -f "$top/$named" ] || [ -n "$(find "$top" -name "$(basename "$named")")" ] ||
      fail "$readme names $named, which the archive lacks"
  done
}

release() {
  local archive
  archive=$(bash "$root/scripts/release.sh" "$build" "$work/archive" | grep -E '\.(zip|tar\.gz)$')
  mkdir "$work/unpacked"
  (cd "$work/unpacked" && cmake -E tar xf "$archive")
  local top
  top=$(find "$work/unpacked" -mindepth 1 -maxdepth 1 -type d)
  local tool examples
  if [ -n "$emulator" ]; then
    tool=$top/patchrun.exe
    examples=$top/examples
    has_files "$top" patchrun.exe README.txt CHANGELOG.txt LICENSE.txt examples/hits.txt examples/notes.txt \
      examples/src/greet.c
    # Windows' own editors show a text with LF ends as one line.
    local text
    for text in README.txt CHANGELOG.txt LICENSE.txt; do
      ! grep -q $'[^\r]$' "$top/$text" || fail "$text has a line without CR LF"
    done
    cmp -s <(tr -d '\r' <"$top/LICENSE.txt") "$root/LICENSE" || fail "LICENSE.txt is not the licence"
    names_only_what_it_holds "$top/README.txt" "$top"
  else
    tool=$top/bin/patchrun
    examples=$top/share/doc/patchrun/examples
    has_files "$top" bin/patchrun share/man/man1/patchrun.1 libexec/patchrun/ui_demo \
      libexec/patchrun/window_demo share/doc/patchrun/README.md share/doc/patchrun/CHANGELOG.md \
      share/doc/patchrun/LICENSE share/doc/patchrun/examples/hits.txt
    tool_alone_in "$top/bin"
  fi
  runs_as_build "$tool" "$examples"
  echo "$(basename "$archive"): its tool ran its example as the build's tool does"
}

# What a package holds beyond its copyright and changelog, one row a package.
expected_contents=(
  "patchrun usr/bin/patchrun usr/share/man/man1/patchrun.1.gz usr/share/doc/patchrun/README.md
     usr/share/doc/patchrun/docs/listing.md usr/share/doc/patchrun/examples/hits.txt"
  "libpatchlib-dev usr/include/patchlib/files/file_io.h usr/lib/libpatchlib.a usr/lib/libwinmain.a
     usr/lib/cmake/patchlib/patchlib-config.cmake"
  "patchrun-demos usr/libexec/patchrun/ui_demo usr/libexec/patchrun/window_demo"
)

# The C and C++ runtime: all that the tool may depend on.
runtime_packages="libc6 libgcc-s1 libstdc++6"

# The package names of a Depends field, without versions.
depended_on() {
  dpkg-deb -f "$1" Depends | tr ',' '\n' | sed -E 's/^ *//; s/[ (].*//' | sort -u
}

# The package that holds the library at PATH, whether or not dpkg knows it
# by its /usr path.
owner_of() {
  { dpkg -S "$1" || dpkg -S "${1#/usr}" || dpkg -S "/usr$1"; } 2>/dev/null | sed -n '1s/:.*//p'
}

# Fails unless PACKAGE's Depends names each package that holds a library
# PROGRAM loads and, given ONLY, none but those of ONLY.
depends_on_what_it_loads() {
  local package=$1 program=$2 only=${3:-} needed library owner
  local depends
  depends=$(depended_on "$package")
  for needed in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    library=$(ldd "$program" | awk -v needed="$needed" '$1 == needed { print $3 }')
    owner=$(owner_of "$library")
    [ -n "$owner" ] || fail "no installed package holds $library, which $program loads"
    grep -qx "$owner" <<<"$depends" || fail "$(basename "$package") loads $library but depends not on $owner"
  done
  [ -z "$only" ] && return
  local extra
  extra=$(grep -vxF -f <(tr ' ' '\n' <<<"$only") <<<"$depends" || true)
  [ -z "$extra" ] || fail "$(basename "$package") depends on more than the C and C++ runtime:" "$extra"
}

debian() {
  command -v lintian >/dev/null || fail "lintian is missing (scripts/deps.sh installs it)"
  local version arch
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  arch=$(dpkg --print-architecture)
  local released made
  released=$(bash "$root/scripts/release.sh" "$build" "$work/release")
  mapfile -t made < <(grep '\.deb$' <<<"$released")
  [ ${#made[@]} -gt 0 ] || fail "release.sh made no Debian package:" "$released"
  local lint
  lint=$(lintian --fail-on error "${made[@]}" 2>&1) || fail "lintian found errors:" "$lint"
  local target=$work/root row name package field
  for row in "${expected_contents[@]}"; do
    read -r name _ <<<"$row"
    package=$work/release/${name}_${version}_$arch.deb
    [ -f "$package" ] || fail "release.sh made no $(basename "$package"):" "${made[@]}"
    for field in "Package $name" "Version $version" "Architecture $arch"; do
      [ "$(dpkg-deb -f "$package" "${field%% *}")" = "${field#* }" ] ||
        fail "$(basename "$package"): ${field%% *} is $(dpkg-deb -f "$package" "${field%% *}"), not ${field#* }"
    done
    for field in Maintainer Description Section; do
      [ -n "$(dpkg-deb -f "$package" "$field")" ] || fail "$(basename "$package") has no $field"
    done
    rm -rf "$work/one"
    dpkg -x "$package" "$work/one"
    # shellcheck disable=SC2086  # the row's paths are words
    has_files "$work/one" ${row#"$name"} usr/share/doc/$name/changelog.gz
    cmp -s "$work/one/usr/share/doc/$name/copyright" "$root/LICENSE" || fail "$name's copyright is not the licence"
    dpkg -x "$package" "$target"
  done
  tool_alone_in "$target/usr/bin"
  depends_on_what_it_loads "$work/release/patchrun_${version}_$arch.deb" "$target/usr/bin/patchrun" \
    "$runtime_packages"
  depends_on_what_it_loads "$work/release/patchrun-demos_${version}_$arch.deb" \
    "$target/usr/libexec/patchrun/window_demo"

  # man as a user runs it finds the page, and shows it without a warning.
  local page
  page=$(MANPATH=$target/usr/share/man man -w patchrun)
  [ "$page" = "$target/usr/share/man/man1/patchrun.1.gz" ] || fail "man patchrun finds $page"
  local warnings
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about the installed page:" "$warnings"

  runs_as_build "$target/usr/bin/patchrun" "$target/usr/share/doc/patchrun/examples"
  consumer_runs "$target/usr"
  echo "the Debian packages lint clean, hold what they should, and their tool and library work from $target"
}

"$mode"
