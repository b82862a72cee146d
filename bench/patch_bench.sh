#!/usr/bin/env bash
# Patch-run benchmark: the native tool against a `sed -i` loop and a short
# Python script, on the same generated data (a fresh copy for each), for
# two workloads: many small files, and one large file.
#
#   bench/patch_bench.sh [BUILD_DIR] [many|large ...]
#
# The data goes to $PATCH_BENCH_DIR (default $TMPDIR or /tmp); its file
# system decides much of the result, so it is printed (tmpfs: /dev/shm).
# BUILD_DIR defaults to build/native (cmake --preset native && cmake --build
# --preset native). Prints time per PatchLine, peak memory, the ratios and
# the aims, then the system calls per PatchLine when strace is installed.
# Exits non-zero when the three do not leave identical files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
[ $# -gt 0 ] && shift
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(many large)

tool=$build/bin/patchrun
if [ ! -x "$tool" ]; then
  echo "no $tool: build it first (cmake --preset native && cmake --build --preset native)" >&2
  exit 1
fi
if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null
  else
    echo "needs /usr/bin/time (as root: apt-get install time)" >&2
    exit 1
  fi
fi
command -v python3 >/dev/null || { echo "needs python3" >&2; exit 1; }

work=$(mktemp -d "${PATCH_BENCH_DIR:-${TMPDIR:-/tmp}}/patch-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)," \
  "$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)"
echo "data in $work ($(findmnt -n -o FSTYPE,OPTIONS -T "$work" 2>/dev/null | head -1 || stat -f -c %T "$work"))"
case ",$(findmnt -n -o OPTIONS -T "$work" 2>/dev/null | head -1)," in
  *,discard,*) echo "note: mounted with discard: freeing a replaced file's blocks waits for the disk" ;;
esac

# Runs one contender on a fresh copy; leaves "seconds peakKiB" in $work/$name.stat.
run() {
  local name=$1 variant=$2
  shift 2
  rm -rf "$work/$name"
  cp -r "$work/pristine-$variant" "$work/$name"
  sync
  local start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/$name.rss" "$@" "$work/$name/hits.txt"
  local end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}') $(cat "$work/$name.rss")" >"$work/$name.stat"
}

# The tool's TraceFile lands beside the program: give it a copy of its own.
mkdir -p "$work/bin"
cp "$tool" "$work/bin/patchrun"

status=0
for variant in "${variants[@]}"; do
  echo
  echo "== workload '$variant'"
  rm -rf "$work/pristine-$variant"
  python3 "$root/bench/make_workload.py" "$work/pristine-$variant" "$variant"
  listing=$work/pristine-$variant/hits.txt
  patch_lines=$(grep -c . "$listing")
  largest=$(find "$work/pristine-$variant/src" -type f -printf '%s\n' | sort -n | tail -1)
  listing_size=$(stat -c %s "$listing")
  echo "$patch_lines PatchLines over $(ls "$work/pristine-$variant/src" | wc -l) files;" \
    "largest target $largest bytes, Listing $listing_size bytes"

  rm -f "$work/bin/D.TXT"
  run native "$variant" "$work/bin/patchrun"
  run python "$variant" python3 "$root/bench/python_patch.py"
  run sed "$variant" bash "$root/bench/sed_patch.sh"

  replaced=$(grep -vc -e '^not read ' -e '^Completed\.' "$work/native/res_hits.txt" || true)
  echo "native ResultLog: $replaced records besides Completed; TraceFile $(stat -c %s "$work/bin/D.TXT" 2>/dev/null || echo 0) bytes"
  if diff -rq "$work/pristine-$variant/src" "$work/native/src" >/dev/null; then
    echo "FAIL: the native tool changed no target file"
    status=1
  fi
  for other in python sed; do
    if diff -rq "$work/native/src" "$work/$other/src" >/dev/null; then
      echo "identical targets: native and $other"
    else
      echo "FAIL: native and $other leave different targets"
      status=1
    fi
  done

  read -r native_s native_kib <"$work/native.stat"
  read -r python_s python_kib <"$work/python.stat"
  read -r sed_s sed_kib <"$work/sed.stat"
  awk -v n="$patch_lines" -v ns="$native_s" -v nk="$native_kib" -v ps="$python_s" -v pk="$python_kib" \
      -v ss="$sed_s" -v sk="$sed_kib" -v big="$largest" -v lst="$listing_size" 'BEGIN {
    printf "%-8s %10s %14s %12s %16s\n", "", "seconds", "us/PatchLine", "peak MiB", "time vs native"
    printf "%-8s %10.3f %14.1f %12.1f %16s\n", "native", ns, ns * 1e6 / n, nk / 1024, "1.0x"
    printf "%-8s %10.3f %14.1f %12.1f %15.1fx\n", "python", ps, ps * 1e6 / n, pk / 1024, ps / ns
    printf "%-8s %10.3f %14.1f %12.1f %15.1fx\n", "sed", ss, ss * 1e6 / n, sk / 1024, ss / ns
    limit = (2 * big + lst + 4 * 1048576) / 1048576
    printf "aim: 20x faster than sed: %s (%.1fx)\n", (ss / ns >= 20 ? "met" : "MISSED"), ss / ns
    printf "aim: 2x faster than python: %s (%.1fx)\n", (ps / ns >= 2 ? "met" : "MISSED"), ps / ns
    printf "aim: peak memory <= 2 x largest + Listing + 4 MiB = %.1f MiB: %s (%.1f MiB)\n", limit,
           (nk / 1024 <= limit ? "met" : "MISSED"), nk / 1024
  }'
  echo "(peak memory: maximum resident set of the largest single process; for sed, one sed or the shell)"

  if command -v strace >/dev/null; then
    rm -rf "$work/strace"
    cp -r "$work/pristine-$variant" "$work/strace"
    strace -c -f -S calls -o "$work/strace.txt" "$work/bin/patchrun" "$work/strace/hits.txt"
    echo "system calls per PatchLine (strace -c -f), against the least the rules need:"
    awk -v n="$patch_lines" '
      $1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" {
        total += $4
        if ($4 / n >= 0.05) printf "  %-12s %8.2f\n", $NF, $4 / n; else other += $4 }
      END { printf "  %-12s %8.2f\n  %-12s %8.2f\n", "the rest", other / n, "total", total / n
            print "  least: target read (open, read, close) 3 + new file (open, write, close) 3"
            print "         + replace (rename) 1 + five log appends (open, write, close) 15 = 22;"
            print "         29 on POSIX, where each of the 7 exclusive opens also takes a flock" }
    ' "$work/strace.txt"
  else
    echo "(strace not installed: no system-call counts)"
  fi
  rm -rf "$work/native" "$work/python" "$work/sed" "$work/strace" "$work/pristine-$variant"
done
exit $status
