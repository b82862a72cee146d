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

# A tree with an LF file, a CR LF file, a TAB-indented line, a name with a
# blank and a file the search does not hit.
make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/src/my lib"
  cd "$work/tree"
  printf 'int a;\n\tcount = old_name(1);\nint b;\n' >src/a.c
  printf 'x\r\ny = old_name(2);\r\n' >"src/my lib/b.c"
  printf 'nothing here\n' >src/c.c
  git init -q . && git add -A && git -c user.name=t -c user.email=t@t commit -qm tree
}

expect_file() {
  if ! cmp -s "$1" <(printf "$2"); then
    echo "FAIL: $recipe_name: $1 is $(od -c "$1" | head -5)" >&2
    status=1
  fi
}

for tool in grep "git grep" rg; do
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
  # The README's search is for a placeholder pattern: search for ours.
  bash -c "${recipe//PATTERN/old_name}"
  [ -s hits.txt ] || { echo "FAIL: $tool: empty Listing" >&2; status=1; continue; }
  # The user's edit: a new name in every found line.
  sed -i 's/old_name/new_name/' hits.txt
  "$build/bin/patchrun" "$work/tree/hits.txt"
  expect_file src/a.c 'int a;\n\tcount = new_name(1);\r\nint b;\n'
  expect_file "src/my lib/b.c" 'x\r\ny = new_name(2);\r\n'
  expect_file src/c.c 'nothing here\n'
  if grep -q "^not read" res_hits.txt; then
    echo "FAIL: $tool: $(grep '^not read' res_hits.txt)" >&2
    status=1
  fi
done
exit $status
