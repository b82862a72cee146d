#!/usr/bin/env bash
# Patch-run benchmark: the native tool against a plain program that writes
# each file once (the floor), the same with the tool's flushes (the durable
# floor), and what a careful user would write: a Python script and a
# `sed -i` per file, each with all of a file's edits, all on the same
# generated data (a fresh copy for each) and timed in the same run, for
# these workloads:
#   many      200 files of 2,000 lines, 20,000 PatchLines naming files at random
#   grouped   the same files, each file's 100 PatchLines together, lines ascending
#   large     one 50 MB file and 100 PatchLines (also timed: the least safe
#             rewrite, with and without shared blocks, and one cp of the file,
#             plain and with --reflink=never and a flush)
#   longline  one PatchLine with a 16 MiB text, against the same bytes in
#             lines of 8,000 bytes (the tool alone)
#   million   1,000 files of 1,000 lines, each line edited once: 1,000,000
#             PatchLines, each file's together (not run unless named)
#   (grouped and million also time --exact, --exact --undo and --dry-run
#   against the plain run)
#   shuffled  the same edits in random order (not run unless named; after
#             million, measured against its time)
#   small     100,000 files of 20 lines in folders of 1,000, one PatchLine
#             each, in file order (not run unless named; also timed: the
#             least safe rewrite with the tool's batched flushes)
#   smallshuffled  the same edits in random order (not run unless named;
#             after small, measured against its time)
#   tenmillion  10,000 files of 1,000 lines, each line edited once, each
#             file's together (not run unless named)
#   tenshuffled  the same edits in random order (not run unless named; after
#             tenmillion, measured against its time)
#   huge      one 1 GB file, its middle line changed (the tool, the baseline,
#             the least safe rewrite and cp; not run unless named: it needs
#             3 GB of room)
#
#   bench/patch_bench.sh [BUILD_DIR] [many|grouped|large|longline|million|shuffled|
#                                     small|smallshuffled|tenmillion|tenshuffled|huge ...]
#
# $PATCH_BENCH_SCALE (default 1) scales the number of files of small,
# smallshuffled, tenmillion and tenshuffled: 0.1 makes 10,000 small files
# and one million lines, a run of a few minutes.
#
# The data goes to $PATCH_BENCH_DIR (default $TMPDIR or /tmp); its file
# system decides much of the result, so it is printed (tmpfs: /dev/shm).
# PATCH_BENCH_FS=btrfs, xfs or ext4 (as root) makes such a file system in an
# image of $PATCH_BENCH_FS_SIZE (default 8G) under $TMPDIR or /tmp, mounts
# it through a loop device (direct I/O) for the run and puts the data there.
# BUILD_DIR defaults to build/native (cmake --preset native && cmake --build
# --preset native). The tool, the floor and cp are timed $PATCH_BENCH_ROUNDS
# times (default 3; the median counts), the others once.
# $PATCH_BENCH_BASELINE may name another patchrun binary (an older build)
# to time side by side with this one. With 'grouped' before 'many', the
# random order is also measured against the grouped Listing's time.
# Prints times, peak memory, the ratios against the aims and the system
# calls per PatchLine (strace). Exits non-zero when the contenders do not
# leave identical targets, or the floor other logs than the tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
[ $# -gt 0 ] && shift
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(many grouped large longline)
rounds=${PATCH_BENCH_ROUNDS:-3}

tool=$build/bin/patchrun
floor=$build/bin/floor_patch
safe=$build/bin/safe_rewrite
for program in "$tool" "$floor" "$safe"; do
  if [ ! -x "$program" ]; then
    echo "no $program: build first (cmake --preset native && cmake --build --preset native)" >&2
    exit 1
  fi
done
if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq time >/dev/null
  else
    echo "needs /usr/bin/time (as root: apt-get install time)" >&2
    exit 1
  fi
fi
command -v python3 >/dev/null || { echo "needs python3" >&2; exit 1; }

mounted= loop=
cleanup() {
  rm -rf "$work"
  if [ -n "$mounted" ]; then umount "$mounted" && rmdir "$mounted"; fi
  if [ -n "$loop" ]; then losetup -d "$loop"; rm -f "$mounted.img"; fi
}
if [ -n "${PATCH_BENCH_FS:-}" ]; then
  [ "$(id -u)" = 0 ] || { echo "PATCH_BENCH_FS needs root (a loop mount)" >&2; exit 1; }
  case $PATCH_BENCH_FS in
    btrfs) make_fs=(mkfs.btrfs -q) ;;
    xfs) make_fs=(mkfs.xfs -q -m reflink=1) ;;
    ext4) make_fs=(mkfs.ext4 -q -F) ;;
    *) echo "PATCH_BENCH_FS: btrfs, xfs or ext4" >&2; exit 2 ;;
  esac
  mounted=$(mktemp -d "${TMPDIR:-/tmp}/patch-bench-$PATCH_BENCH_FS.XXXXXX")
  truncate -s "${PATCH_BENCH_FS_SIZE:-8G}" "$mounted.img"
  "${make_fs[@]}" "$mounted.img" >/dev/null 2>&1
  # Direct I/O to the image: its pages are not cached a second time on the
  # file system below, which made the timed writes wait for memory now and then.
  loop=$(losetup --direct-io=on -f --show "$mounted.img")
  mount "$loop" "$mounted"
  PATCH_BENCH_DIR=$mounted
fi
work=$(mktemp -d "${PATCH_BENCH_DIR:-${TMPDIR:-/tmp}}/patch-bench.XXXXXX")
trap cleanup EXIT
echo "machine: $(nproc) cores, $(awk '/MemTotal/ {printf "%.0f GiB", $2 / 1048576}' /proc/meminfo)," \
  "$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo); load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "scale of small, smallshuffled, tenmillion, tenshuffled: ${PATCH_BENCH_SCALE:-1}"
echo "data in $work ($(findmnt -n -o FSTYPE,OPTIONS -T "$work" 2>/dev/null | head -1 || stat -f -c %T "$work"))"
case ",$(findmnt -n -o OPTIONS -T "$work" 2>/dev/null | head -1)," in
  *,discard,*) echo "note: mounted with discard: freeing a replaced file's blocks waits for the disk" ;;
esac

# The tool's TraceFile lands in the state folder (a tool before 1.1.0 puts
# it beside the program: each binary gets a folder).
export XDG_STATE_HOME=$work/state
mkdir -p "$work/bin" "$work/baseline-bin"
cp "$tool" "$work/bin/patchrun"
baseline=${PATCH_BENCH_BASELINE:-}
[ -z "$baseline" ] || cp "$baseline" "$work/baseline-bin/patchrun"

# Runs one contender once on a fresh copy of the workload, the Listing as
# its last argument; appends "seconds peakKiB" to $work/$name.stat.
run_once() {
  local name=$1 variant=$2
  shift 2
  rm -rf "$work/$name" "$work/state" "$work/bin/D.TXT" "$work/baseline-bin/D.TXT"
  # A copy of its own, sharing no blocks with the pristine data. Synced
  # twice: on a loop-mounted file system the first sync's writes dirty the
  # image's pages on the file system below, which would else throttle the
  # writes that are timed.
  cp -r --reflink=never "$work/pristine-$variant" "$work/$name"
  sync
  sync
  local start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/$name.rss" "$@" "$work/$name/hits.txt"
  local end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}') $(cat "$work/$name.rss")" >>"$work/$name.stat"
}

# What each contender runs, into `cmd`; the Listing goes last.
command_for() {
  case $1 in
    native | longline | shortlines) cmd=("$work/bin/patchrun") ;;
    exact) cmd=("$work/bin/patchrun" --exact) ;;
    undo) cmd=("$work/bin/patchrun" --exact --undo "$work/undo/undo.txt") ;;
    dryrun) cmd=(sh -c 'exec "$0" --exact --dry-run "$1" >/dev/null' "$work/bin/patchrun") ;;
    baseline | longline-baseline) cmd=("$work/baseline-bin/patchrun") ;;
    floor) cmd=("$floor" "$work/floor/D.TXT") ;;
    durable) cmd=("$floor" --durable "$work/durable/D.TXT") ;;
    safe) cmd=("$safe" "$work/safe/D.TXT") ;;
    safe-copy) cmd=("$safe" --no-clone "$work/safe-copy/D.TXT") ;;
    safebatch) cmd=("$safe" --batched "$work/safebatch/D.TXT") ;;
    python) cmd=(python3 "$root/bench/python_grouped.py") ;;
    sed) cmd=(bash "$root/bench/sed_grouped.sh") ;;
  esac
}

# Runs each named contender `times` times on the workload, taking turns
# round by round, so that what the file system does in the background (a
# removed copy's blocks freed, dirty pages written) falls on all of them
# alike; leaves each one's median seconds and peak memory in
# $work/$name.median, and the tool's TraceFile in $work/native.trace.
race() {
  local times=$1 variant=$2 name
  shift 2
  for name in "$@"; do rm -f "$work/$name.stat"; done
  for _ in $(seq "$times"); do
    for name in "$@"; do
      command_for "$name"
      run_once "$name" "$variant" "${cmd[@]}"
      [ "$name" != native ] || cp "$work/state/patchrun/D.TXT" "$work/native.trace"
    done
  done
  for name in "$@"; do
    sort -n "$work/$name.stat" | awk '{t[NR] = $1; if ($2 > k) k = $2} END {print t[int((NR + 1) / 2)], k}' \
      >"$work/$name.median"
  done
}

# One cp of the workload's one file, timed like the contenders, as `name`:
# cp (which shares the file's blocks where the file system can), or
# cpflush: cp --reflink=never and a flush of the copy.
time_cp() {
  local variant=$1 name=$2
  rm -f "$work/$name.stat"
  for _ in $(seq "$rounds"); do
    rm -f "$work/cp-copy"
    sync
    sync
    local start=$EPOCHREALTIME
    if [ "$name" = cp ]; then
      cp "$work/pristine-$variant/src/big.c" "$work/cp-copy"
    else
      cp --reflink=never "$work/pristine-$variant/src/big.c" "$work/cp-copy"
      sync "$work/cp-copy"
    fi
    local end=$EPOCHREALTIME
    awk -v a="$start" -v b="$end" 'BEGIN {print b - a, 0}' >>"$work/$name.stat"
  done
  sort -n "$work/$name.stat" | awk '{t[NR] = $1} END {print t[int((NR + 1) / 2)], 0}' >"$work/$name.median"
  rm -f "$work/cp-copy"
}

# The workload with a shuffled one's edits in file order.
in_file_order() {
  case $1 in shuffled) echo million ;; smallshuffled) echo small ;; tenshuffled) echo tenmillion ;; *) echo none ;; esac
}

status=0
same() {  # same WHAT A B: byte-identical trees or files
  if diff -rq "$2" "$3" >/dev/null; then
    echo "identical $1"
  else
    echo "FAIL: different $1"
    status=1
  fi
}

syscalls() {  # the tool's system calls per PatchLine on a fresh copy
  local variant=$1 patch_lines=$2
  command -v strace >/dev/null || { echo "(strace not installed: no system-call counts)"; return; }
  rm -rf "$work/strace" "$work/state"
  cp -r "$work/pristine-$variant" "$work/strace"
  # A code base's files have mostly been left alone for a while: the POSIX
  # layer reads again the stored attributes of a file changed in the last
  # seconds, and would here count each such read.
  sleep 3
  strace -c -f -S calls -o "$work/strace.txt" "$work/bin/patchrun" "$work/strace/hits.txt"
  echo "system calls per PatchLine (strace -c -f):"
  awk -v n="$patch_lines" '
    $1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" {
      total += $4
      if ($4 / n >= 0.05) printf "  %-12s %8.2f\n", $NF, $4 / n; else other += $4 }
    END { printf "  %-12s %8.2f\n  %-12s %8.2f\n", "the rest", other / n, "total", total / n }
  ' "$work/strace.txt"
  awk -v n="$patch_lines" '$NF == "total" {print $4 / n}' "$work/strace.txt" >"$work/strace.total"
}

patch_workload() {
  local variant=$1
  rm -rf "$work/pristine-$variant"
  python3 "$root/bench/make_workload.py" "$work/pristine-$variant" "$variant"
  local listing=$work/pristine-$variant/hits.txt
  local patch_lines largest listing_size
  patch_lines=$(grep -c . "$listing")
  largest=$(find "$work/pristine-$variant/src" -type f -printf '%s\n' | sort -n | tail -1)
  listing_size=$(stat -c %s "$listing")
  echo "$patch_lines PatchLines over $(find "$work/pristine-$variant/src" -type f | wc -l) files;" \
    "largest target $largest bytes, Listing $listing_size bytes"

  # The floors' and the safe rewrite's TraceFiles go into their fresh copies.
  local logged=(floor durable)
  [ "$variant" != large ] || logged+=(safe safe-copy)
  case $variant in small*) logged+=(safebatch) ;; esac
  # The options, on the grouped and million workloads: against the plain run.
  local options=()
  case $variant in grouped | million) options=(exact undo dryrun) ;; esac
  race "$rounds" "$variant" native "${logged[@]}" ${baseline:+baseline} "${options[@]}"
  # A sed of a thousand expressions for each of a thousand files would take
  # minutes: the million is measured against the script alone.
  local careful=(python)
  case $variant in million | shuffled | small* | ten*) ;; *) careful+=(sed) ;; esac
  race 1 "$variant" "${careful[@]}"
  if [ "$variant" = large ]; then time_cp large cp; time_cp large cpflush; fi

  replaced=$(grep -vc -e '^not read ' -e '^Completed\.' "$work/native/res_hits.txt" || true)
  echo "native ResultLog: $replaced records besides Completed; TraceFile $(stat -c %s "$work/native.trace") bytes"
  if diff -rq "$work/pristine-$variant/src" "$work/native/src" >/dev/null; then
    echo "FAIL: the native tool changed no target file"
    status=1
  fi
  for other in "${logged[@]}" "${careful[@]}"; do same "targets: native and $other" "$work/native/src" "$work/$other/src"; done
  [ -z "$baseline" ] || same "targets: native and baseline" "$work/native/src" "$work/baseline/src"
  for other in "${logged[@]}"; do
    same "ResultLog: native and $other" "$work/native/res_hits.txt" "$work/$other/res_hits.txt"
    same "TraceFile: native and $other" "$work/native.trace" "$work/$other/D.TXT"
  done

  syscalls "$variant" "$patch_lines"
  local contenders=(native "${logged[@]}" "${careful[@]}" "${options[@]}")
  [ -z "$baseline" ] || contenders+=(baseline)
  [ "$variant" != large ] || contenders+=(cp cpflush)
  for name in "${contenders[@]}"; do echo "$name $(cat "$work/$name.median")"; done | awk \
      -v n="$patch_lines" -v big="$largest" -v lst="$listing_size" -v variant="$variant" \
      -v calls="$(cat "$work/strace.total" 2>/dev/null || echo -1)" \
      -v grouped="$(cat "$work/grouped.native" 2>/dev/null || echo -1)" \
      -v ordered="$(cat "$work/$(in_file_order "$variant").native" 2>/dev/null || echo -1)" '
    { s[$1] = $2; k[$1] = $3; order[NR] = $1 }
    END {
      printf "%-9s %10s %14s %10s %16s\n", "", "seconds", "us/PatchLine", "peak MiB", "time vs native"
      for (i = 1; i <= NR; i++) {
        c = order[i]
        printf "%-9s %10.3f %14.1f %10.1f %15.2fx\n", c, s[c], s[c] * 1e6 / n, k[c] / 1024, s[c] / s["native"]
      }
      # The bound on what the run holds: the Listing, as much again for the
      # gathering, a target below 4 MiB twice (read whole, and written),
      # and 8 MiB for the program and a large target'"'"'s windows.
      mib = 1048576
      target = big < 4 * mib ? 2 * big : 0
      limit = (2 * lst + target + 8 * mib) / mib
      aim("peak memory <= 2 x Listing + " (big < 4 * mib ? "2 x largest target + " : "") "8 MiB = " \
          sprintf("%.1f MiB", limit), k["native"] / 1024 <= limit, sprintf("%.1f MiB", k["native"] / 1024))
      if (variant == "grouped") {
        aim("within 1.5x of the floor", s["native"] <= 1.5 * s["floor"], sprintf("%.2fx", s["native"] / s["floor"]))
        aim("within 1.25x of the durable floor", s["native"] <= 1.25 * s["durable"], sprintf("%.2fx", s["native"] / s["durable"]))
      }
      if (variant == "grouped" || variant == "many") {
        aim("20x faster than careful python", s["python"] >= 20 * s["native"], sprintf("%.1fx", s["python"] / s["native"]))
        aim("10x faster than careful sed", s["sed"] >= 10 * s["native"], sprintf("%.1fx", s["sed"] / s["native"]))
        aim("fewer than 1 system call per PatchLine", calls >= 0 && calls < 1, sprintf("%.2f", calls))
      }
      if (variant == "small" || variant == "smallshuffled") {
        aim("within 1.5x of the durable floor", s["native"] <= 1.5 * s["durable"], sprintf("%.2fx", s["native"] / s["durable"]))
        aim("faster than careful python", s["python"] > s["native"], sprintf("%.2fx", s["python"] / s["native"]))
        aim("at most 20 system calls per target", calls >= 0 && calls <= 20, sprintf("%.1f", calls))
        printf "against the least safe rewrite with the same flushes: %.2fx\n", s["native"] / s["safebatch"]
      }
      if (variant == "million" || variant == "shuffled" || variant == "tenmillion" || variant == "tenshuffled")
        aim("2x faster than careful python", s["python"] >= 2 * s["native"], sprintf("%.1fx", s["python"] / s["native"]))
      if (variant == "many" && grouped >= 0)
        aim("within 1.5x of the grouped Listing", s["native"] <= 1.5 * grouped, sprintf("%.2fx", s["native"] / grouped))
      if (ordered >= 0 && variant ~ /shuffled/)
        aim("within 1.5x of the same edits in file order", s["native"] <= 1.5 * ordered, sprintf("%.2fx", s["native"] / ordered))
      if (variant == "large") {
        aim("within 1.15x of the least safe rewrite", s["native"] <= 1.15 * s["safe"], sprintf("%.2fx", s["native"] / s["safe"]))
        aim("within 1.3x of one cp of the file (which shares blocks where it can)", s["native"] <= 1.3 * s["cp"], sprintf("%.2fx", s["native"] / s["cp"]))
        printf "against cp --reflink=never and a flush: %.2fx\n", s["native"] / s["cpflush"]
      }
      if ("exact" in s) {
        aim("--exact within 1.1x of a plain run", s["exact"] <= 1.1 * s["native"], sprintf("%.2fx", s["exact"] / s["native"]))
        aim("--exact --undo within 1.1x of a plain run", s["undo"] <= 1.1 * s["native"], sprintf("%.2fx", s["undo"] / s["native"]))
        aim("--dry-run no slower than a plain run", s["dryrun"] <= s["native"], sprintf("%.2fx", s["dryrun"] / s["native"]))
      }
      if (variant == "many" && ("baseline" in s))
        aim("no slower than the baseline", s["native"] <= s["baseline"], sprintf("%.2fx", s["native"] / s["baseline"]))
    }
    function aim(what, met, figure) { printf "aim: %s: %s (%s)\n", what, met ? "met" : "MISSED", figure }'
  echo "(peak memory: maximum resident set of the largest single process; for sed, one sed or the shell)"
  cut -d' ' -f1 "$work/native.median" >"$work/$variant.native"
  rm -rf "$work"/{native,floor,durable,safe,safe-copy,safebatch,python,sed,baseline,strace,exact,undo,dryrun} \
    "$work/pristine-$variant"
}

longline_workload() {
  local shape
  for shape in longline shortlines; do
    rm -rf "$work/pristine-$shape"
    python3 "$root/bench/make_workload.py" "$work/pristine-$shape" "$shape"
    race "$rounds" "$shape" "$shape"
  done
  read -r long_s long_kib <"$work/longline.median"
  read -r short_s _ <"$work/shortlines.median"
  awk -v l="$long_s" -v s="$short_s" -v k="$long_kib" 'BEGIN {
    printf "one 16 MiB line: %.3f s (peak %.1f MiB); the same bytes in 8,000-byte lines: %.3f s\n", l, k / 1024, s
    printf "aim: the long line within 2x of the short lines: %s (%.2fx)\n", (l <= 2 * s ? "met" : "MISSED"), l / s }'
  if [ -n "$baseline" ]; then
    race "$rounds" longline longline-baseline
    same "targets: native and baseline" "$work/longline/src" "$work/longline-baseline/src"
    read -r base_s base_kib <"$work/longline-baseline.median"
    awk -v l="$long_s" -v b="$base_s" -v k="$base_kib" 'BEGIN {
      printf "the baseline, one 16 MiB line: %.3f s (peak %.1f MiB)\n", b, k / 1024
      printf "aim: the long line no slower than the baseline: %s (%.2fx)\n", (l <= b ? "met" : "MISSED"), l / b }'
  fi
  rm -rf "$work"/{longline,longline-baseline,shortlines,pristine-longline,pristine-shortlines}
}

# The 1 GB file: the tool, the least safe rewrite with and without shared
# blocks and the baseline (the same bytes checked), and cp; a copy of the
# file for each, 5 GB in all.
huge_workload() {
  rm -rf "$work/pristine-huge"
  python3 "$root/bench/make_workload.py" "$work/pristine-huge" huge
  local contenders=(native safe safe-copy ${baseline:+baseline}) digest
  race "$rounds" huge "${contenders[@]}"
  digest=$(md5sum <"$work/native/src/big.c")
  for name in "${contenders[@]:1}"; do
    if [ "$(md5sum <"$work/$name/src/big.c")" = "$digest" ]; then
      echo "identical targets: native and $name"
    else
      echo "FAIL: different targets: native and $name"
      status=1
    fi
  done
  for name in "${contenders[@]}"; do rm -rf "$work/$name"; done
  time_cp huge cp
  time_cp huge cpflush
  contenders+=(cp cpflush)
  for name in "${contenders[@]}"; do echo "$name $(cat "$work/$name.median")"; done | awk '
    { s[$1] = $2; k[$1] = $3; order[NR] = $1 }
    END {
      printf "%-9s %10s %10s %16s\n", "", "seconds", "peak MiB", "time vs native"
      for (i = 1; i <= NR; i++)
        printf "%-9s %10.3f %10.1f %15.2fx\n", order[i], s[order[i]], k[order[i]] / 1024, s[order[i]] / s["native"]
      printf "aim: within 1.15x of the least safe rewrite: %s (%.2fx)\n", s["native"] <= 1.15 * s["safe"] ? "met" : "MISSED", s["native"] / s["safe"]
      if ("baseline" in s)
        printf "aim: no slower than the baseline: %s (%.2fx)\n", s["native"] <= s["baseline"] ? "met" : "MISSED", s["native"] / s["baseline"]
    }'
  rm -rf "$work/pristine-huge"
}

for variant in "${variants[@]}"; do
  echo
  echo "== workload '$variant'"
  case $variant in
    many | grouped | large | million | shuffled | small | smallshuffled | tenmillion | tenshuffled)
      patch_workload "$variant" ;;
    longline) longline_workload ;;
    huge) huge_workload ;;
    *) echo "unknown workload $variant" >&2; exit 2 ;;
  esac
done
exit $status
