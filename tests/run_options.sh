#!/usr/bin/env bash
# The options on real trees, as a POSIX user runs them: a copy of Python's
# json, email and logging packages, an identifier renamed through the
# README's grep recipe. --exact gives the bytes `sed -i` gives and every
# module still parses; the dry run's diff, applied by patch -p1, gives the
# tree the run gives and writes nothing; the undo Listing gives the tree
# back; the exit status and standard error say what happened. An undo
# Listing name that another user planted as a link is not followed.
#   run_options.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
tool=$build/bin/patchrun
work=$build/scratch/run-options
# A TraceFile of its own: other suites running beside this one append to
# the shared one.
export XDG_STATE_HOME=$work/state
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

recipe=$(awk '/<!-- listing recipes -->/ {found = 1; next}
              found && /^```sh/ {inside = 1; next}
              inside && /^```/ {exit}
              inside' "$root/README.md" | grep -E '^grep ' | head -1)
python=$(python3 -c 'import json, os; print(os.path.dirname(os.path.dirname(json.__file__)))')
rm -rf "$work" && mkdir -p "$work/orig"
for package in json email logging; do
  cp -r "$python/$package" "$work/orig/"
done
find "$work/orig" -name __pycache__ -prune -exec rm -rf {} +
word=isinstance
for copy in run sed dry; do cp -r "$work/orig" "$work/$copy"; done
grep -rlw "$word" "$work/sed" | xargs sed -i "s/\\b$word\\b/is_instance/g"

cd "$work/run"
bash -c "${recipe//PATTERN/\\b$word\\b}"
sed -i -E "s/\\b$word\\b/is_instance/g" hits.txt
[ "$(wc -l <hits.txt)" -gt 50 ] || fail "the search found only $(wc -l <hits.txt) lines"
cp hits.txt "$work/dry/hits.txt"

# The dry run: its diff, nothing else; patch -p1 makes the tree the run makes.
# The TraceFile, in the state folder.
trace=$XDG_STATE_HOME/patchrun/D.TXT
trace_size() { if [ -e "$trace" ]; then wc -c <"$trace"; else echo none; fi; }
trace_before=$(trace_size)
(cd "$work/dry" && "$tool" --exact --dry-run "$work/dry/hits.txt" >"$work/change.diff" 2>"$work/dry.said") ||
  fail "dry run: exit status $?"
# Its muted logs lose nothing: no record is said to be lost.
[ -s "$work/dry.said" ] && fail "the dry run said: $(cat "$work/dry.said")"
[ -e "$work/dry/res_hits.txt" ] && fail "the dry run wrote a ResultLog"
[ "$(trace_size)" = "$trace_before" ] || fail "the dry run wrote the TraceFile"
diff -r -q --exclude=hits.txt "$work/orig" "$work/dry" >/dev/null || fail "the dry run changed the tree"
(cd "$work/dry" && patch -s -p1 <"$work/change.diff") || fail "patch refused the diff"

said=$("$tool" --exact --undo "$work/undo.txt" "$work/run/hits.txt" 2>&1) || fail "run: exit status $?"
[ -z "$said" ] || fail "a full run said: $said"
diff -r --exclude=hits.txt --exclude=res_hits.txt "$work/sed" "$work/run" >/dev/null ||
  fail "--exact and sed -i differ"
diff -r --exclude=hits.txt --exclude=res_hits.txt "$work/dry" "$work/run" >/dev/null ||
  fail "the patched dry run and the run differ"
find "$work/run" -name '*.py' -print0 |
  xargs -0 python3 -c 'import ast, sys
for name in sys.argv[1:]: ast.parse(open(name, "rb").read(), name)' || fail "a module no longer parses"

"$tool" --exact "$work/undo.txt" || fail "undo: exit status $?"
diff -r --exclude=hits.txt --exclude=res_hits.txt "$work/orig" "$work/run" >/dev/null ||
  fail "the undo Listing did not give the tree back"

# A read-only target: exit status 1 and one line on standard error.
chmod a-w "$work/run/json/decoder.py"
printf 'json/decoder.py(1):x\n' >"$work/ro.txt"
set +e
said=$(cd "$work/run" && "$tool" --exact "$work/ro.txt" 2>&1 >/dev/null)
code=$?
set -e
[ "$code" = 1 ] || fail "a read-only target gave exit status $code"
[[ "$said" == "patchrun: 1 of 1 PatchLines were not replaced ("*"); see $work/res_ro.txt" ]] ||
  fail "a read-only target said: $said"
chmod u+w "$work/run/json/decoder.py"

# A text cut at the limit is said, though its line was replaced.
printf 'json/tool.py(2):%09000d\n' 0 >"$work/run/long.txt"
said=$("$tool" --exact "$work/run/long.txt" 2>&1) || fail "a cut text: exit status $?"
[[ "$said" == "patchrun: 1 texts cut at 8192 bytes; see $work/run/res_long.txt" ]] ||
  fail "a cut text said: $said"

# Exit statuses from the command line.
check() {
  local want=$1
  shift
  set +e
  "$tool" "$@" >/dev/null 2>&1
  local got=$?
  set -e
  [ "$got" = "$want" ] || fail "patchrun $*: exit status $got, not $want"
}
check 2 --exakt "$work/ro.txt"
check 2 --undo
check 2 "$work/missing.txt"
printf '%s(1):named like an option\n' "$work/run/json/tool.py" >"$work/run/--exact"
check 0 --exact "$work/run/./--exact"
head -1 "$work/run/json/tool.py" | grep -qx 'named like an option' || fail "./--exact was not run"

# An undo Listing name another user put in place as a link to a file of
# root's: refused, the file and the tree unchanged.
if [ "$(id -u)" = 0 ] && id patchrun-test >/dev/null 2>&1; then
  shared=$work/shared
  mkdir -m 1777 "$shared"
  printf 'secret\n' >"$work/victim"
  runuser -u patchrun-test -- ln -s "$work/victim" "$shared/undo.txt"
  cp "$work/run/json/decoder.py" "$work/decoder.before"
  printf 'json/decoder.py(1):y\n' >"$work/run/link.txt"
  check 2 --exact --undo "$shared/undo.txt" "$work/run/link.txt"
  cmp -s "$work/victim" <(printf 'secret\n') || fail "the undo Listing went through a link"
  cmp -s "$work/run/json/decoder.py" "$work/decoder.before" || fail "a run without its undo Listing wrote"
else
  echo "skipped the planted link: needs root and the user patchrun-test (scripts/deps.sh)"
fi
exit $status
