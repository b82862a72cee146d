#!/usr/bin/env bash
# Runs the README's one-liners that turn a search tool's output into a
# Listing, as a user would: in a small tree, on the real tool's output, then
# edits the Listing and runs patchrun on it. Every one-liner must give a
# Listing that edits exactly the lines it found.
#   listing_recipes.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$build/scratch/listing-recipes
status=0

# The shell lines of the README's block that follows its recipes marker.
recipes=$(awk '/<!-- listing recipes -->/ {found = 1; next}
               found && /^```sh/ {inside = 1; next}
               inside && /^```/ {exit}
               inside' "$root/README.md")

# A tree with an LF file, a CR LF file, a TAB-indented and a space-indented
# line, a last line without a line end, a name with a blank, one with
# other than ASCII bytes and a file the search does not hit.
make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/src/my lib"
  cd "$work/tree"
  printf 'int a;\n\tcount = old_name(1);\nint b;\n' >src/a.c
  printf 'x\r\ny = old_name(2);\r\n' >"src/my lib/b.c"
  printf 'def f():\n    return old_name(3)' >"src/ünï.py"
  printf 'nothing here\n' >src/c.c
  git init -q . && git add -A && git -c user.name=t -c user.email=t@t commit -qm tree
}

expect_file() {
  if ! cmp -s "$1" <(printf "$2"); then
    echo "FAIL: $recipe_name: $1 is $(od -c "$1" | head -5)" >&2
    status=1
  fi
}

expect_tree() {
  expect_file src/a.c "int a;\n\tcount = $1(1);\nint b;\n"
  expect_file "src/my lib/b.c" "x\r\ny = $1(2);\r\n"
  expect_file "src/ünï.py" "def f():\n    return $1(3)"
  expect_file src/c.c 'nothing here\n'
}

for tool in grep "git" rg; do
  recipe=$(grep -E "^$tool " <<<"$recipes" | head -1 || true)
  recipe_name=$tool
  if [ -z "$recipe" ]; then
    echo "FAIL: the README has no recipe for $tool" >&2
    status=1
    continue
  fi
  if ! command -v "${tool%% *}" >/dev/null; then
    echo "FAIL: $tool is not installed (scripts/deps.sh installs it)" >&2
    status=1
    continue
  fi
  make_tree
  # The README's search is for a placeholder pattern: search for ours, and
  # after the run for the new name: that search finds no line of the
  # ResultLog the first run left.
  for names in "old_name new_name" "new_name newer_name"; do
    set -- $names
    bash -c "${recipe//PATTERN/$1}"
    [ -s hits.txt ] || { echo "FAIL: $tool: empty Listing" >&2; status=1; continue 2; }
    if grep -q 'res_' hits.txt; then
      echo "FAIL: $tool: the search took in a ResultLog: $(grep res_ hits.txt)" >&2
      status=1
    fi
    # The user's edit: a new name in every found line.
    sed -i "s/$1(/$2(/" hits.txt
    "$build/bin/patchrun" --exact "$work/tree/hits.txt" || {
      echo "FAIL: $tool: exit status $? renaming $1" >&2
      status=1
    }
    expect_tree "$2"
  done
  if grep -q "^not read" res_hits.txt; then
    echo "FAIL: $tool: $(grep '^not read' res_hits.txt)" >&2
    status=1
  fi
done

# A Shift_JIS tree: searched as bytes, run under a Shift_JIS locale.
recipe_name="Shift_JIS"
sjis=$(awk '/^```sh/ {inside = 1; next} inside && /^```/ {inside = 0} inside' "$root/README.md" |
       grep -A1 '^LC_ALL=C grep ' || true)
if [ -z "$sjis" ]; then
  echo "FAIL: the README has no recipe for a Shift_JIS tree" >&2
  status=1
elif ! locale -a | grep -qi '^ja_JP\.sjis$'; then
  echo "FAIL: no ja_JP.SJIS locale (scripts/deps.sh makes it)" >&2
  status=1
else
  rm -rf "$work/sjis" && mkdir -p "$work/sjis" && cd "$work/sjis"
  name=$(printf '\x83\x65\x83\x58\x83\x67.txt')  # a name in Shift_JIS
  printf 'a\r\n  \x95\\ old_name\r\n' >"$name"
  search=$(head -1 <<<"$sjis")
  bash -c "${search//PATTERN/old_name}"
  sed -i 's/old_name/new_name/' hits.txt
  run=$(tail -1 <<<"$sjis")
  bash -c "${run//patchrun/$build/bin/patchrun}" || {
    echo "FAIL: Shift_JIS: exit status $?" >&2
    status=1
  }
  expect_file "$name" 'a\r\n  \x95\\ new_name\r\n'
fi
exit $status
