#!/usr/bin/env bash
# Builds a fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for SECONDS (default 60) on a copy
# of its corpus: patch_run_fuzz (the default) on fuzz/corpus, text_fuzz on
# fuzz/corpus-text. Exits non-zero on any finding; the crashing input is
# kept in build/fuzz/findings/, to be added to the corpus by hand under a
# name that says what it holds, so that every later run tries it again.
#
#   fuzz/run.sh [SECONDS] [TARGET]
#
# Listings can name any file, so as root the run goes as the unprivileged
# user patchrun-test, which can write only its own scratch folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
target=${2:-patch_run_fuzz}
build=${PATCHRUN_FUZZ_BUILD:-$root/build/fuzz}
case $target in
  patch_run_fuzz) corpus=$root/fuzz/corpus label=fuzz max_len=20000 ;;
  text_fuzz) corpus=$root/fuzz/corpus-text label="fuzz $target" max_len=4096 ;;
  *) echo "fuzz: unknown target $target" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DPATCHRUN_TESTS=OFF -DPATCHRUN_FUZZ=ON >/dev/null
cmake --build "$build" --target "$target" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/patchrun-fuzz-run.XXXXXX")
# Every input rewrites the scratch files: in memory where there is a tmpfs.
scratch=$(mktemp -d "$( [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "$work")/patchrun-fuzz.XXXXXX")
trap 'rm -rf "$work" "$scratch"' EXIT
mkdir -p "$work/corpus" "$build/findings"
cp "$corpus"/* "$work/corpus/"
cp "$build/bin/$target" "$work/"
as=()
if [ "$(id -u)" = 0 ]; then
  user=patchrun-test
  id -u "$user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
  chmod 755 "$work"
  chown -R "$user" "$work" "$scratch"
  as=(runuser -u "$user" --)
fi

status=0
(cd "$work" && "${as[@]}" env TMPDIR="$scratch" "./$target" \
  -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/" -print_final_stats=1 corpus) >"$work/log" 2>&1 || status=$?

runs=$(grep -oE '^#[0-9]+|^Done [0-9]+ runs' "$work/log" | tail -1 | grep -oE '[0-9]+' || echo 0)
coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$work/log" | tail -1 || true)
found=$(find "$work" -maxdepth 1 -name 'crash-*' -o -maxdepth 1 -name 'leak-*' \
  -o -maxdepth 1 -name 'timeout-*' -o -maxdepth 1 -name 'oom-*' | head -5)
if [ $status -ne 0 ] || [ -n "$found" ]; then
  tail -60 "$work/log"
  for artifact in $found; do
    cp "$artifact" "$build/findings/"
    echo "$label: add it to the corpus: cp $build/findings/$(basename "$artifact") $corpus/<what-it-holds>"
  done
  echo "$label: FAILED after $runs runs ($coverage); findings in $build/findings/"
  exit 1
fi
echo "$label: passed, $runs runs in ${seconds}s, $coverage, corpus $(ls "$work/corpus" | wc -l) inputs, no findings"
