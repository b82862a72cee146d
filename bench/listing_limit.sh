#!/usr/bin/env bash
# The largest Listing a build of the tool runs. The Listing is read whole
# into memory, so its size is bound by the process's address space (the
# 32-bit Windows build) and by the 32-bit size every build reads it by (a
# Listing of 4 GiB or more is refused by design). Sparse Listings, one
# PatchLine at the start and one at the end with NUL bytes between, are
# bisected between one that runs and one that does not, down to STEP.
#
#   bench/listing_limit.sh [BUILD_DIR] [STEP_MIB]
#
# BUILD_DIR: build/native (the default) or build/win32, whose patchrun.exe
# runs under Wine in a prefix of its own in the data folder (its first
# start takes some 10 s). STEP_MIB defaults to 16. A run counts when both
# PatchLines were applied and the ResultLog ends in Completed. The data
# goes to $LISTING_LIMIT_DIR (default $TMPDIR or /tmp); the files are
# sparse and take no room, but each run takes memory of its Listing's
# size (up to 4 GiB).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
step=$(( ${2:-16} << 20 ))

run=()
if [ -x "$build/bin/patchrun" ]; then
  tool=$build/bin/patchrun
elif [ -f "$build/bin/patchrun.exe" ]; then
  tool=$build/bin/patchrun.exe
  command -v wine >/dev/null || { echo "needs wine for $tool" >&2; exit 1; }
  run=(wine)
else
  echo "no patchrun in $build/bin: build first (cmake --preset native && cmake --build --preset native)" >&2
  exit 1
fi

work=$(mktemp -d "${LISTING_LIMIT_DIR:-${TMPDIR:-/tmp}}/listing-limit.XXXXXX")
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
# The POSIX tool's TraceFile goes to the state folder, the Windows one's beside it.
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all XDG_STATE_HOME=$work/state
cp "$tool" "$work/"
program=$work/$(basename "$tool")
echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)," \
  "$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)"
echo "tool: $tool ${run[*]:+(under $(wine --version))}"

# Whether the tool runs a Listing of `$1` bytes.
runs() {
  local size=$1 listing=$work/hits.txt
  rm -rf "$work/hits.txt" "$work/res_hits.txt" "$work/D.TXT" "$work/state"
  printf 'old\r\n' >"$work/a.c"
  printf 'old\r\n' >"$work/b.c"
  printf 'a.c(1): first\r\n' >"$listing"
  truncate -s "$size" "$listing"
  printf '\r\nb.c(1): last\r\n' | dd of="$listing" bs=1 seek=$((size - 16)) conv=notrunc status=none
  local path=$listing
  [ ${#run[@]} -eq 0 ] || path="Z:${listing//\//\\}"
  local start=$SECONDS
  "${run[@]}" "$program" "$path" 2>/dev/null || true
  local ran=no
  if [ "$(cat "$work/a.c")" = $'first\r' ] && [ "$(cat "$work/b.c")" = $'last\r' ] &&
     [ "$(tail -c 12 "$work/res_hits.txt" 2>/dev/null)" = $'Completed.\r' ]; then
    ran=yes
  fi
  printf '  %5d MiB (%d bytes): %s, %d s\n' $((size >> 20)) "$size" "$ran" $((SECONDS - start))
  [ "$ran" = yes ]
}

[ ${#run[@]} -eq 0 ] || wine wineboot >/dev/null 2>&1 || true
good=$((1 << 20))
bad=$((4 << 30))
runs "$good" || { echo "not even $good bytes run" >&2; exit 1; }
if runs $((bad - 1)); then
  good=$((bad - 1))
else
  while [ $((bad - good)) -gt "$step" ]; do
    middle=$(( (good + bad) / 2 / step * step ))
    [ "$middle" -gt "$good" ] || middle=$((good + step))
    if runs "$middle"; then good=$middle; else bad=$middle; fi
  done
fi
runs $((4 << 30)) || true
echo "largest Listing run: $good bytes ($((good >> 20)) MiB); the next that did not: $bad bytes"
