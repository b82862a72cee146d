#!/usr/bin/env bash
# Contender: the edits of a Listing as a careful shell user would run them,
# one `sed -i` per file with all its line edits as -e 'Ns/.*/TEXT\r/'
# expressions, in Listing order; a file whose expressions would pass the
# limit of one command line gets several. The texts of the benchmark
# workload hold no sed specials.
set -euo pipefail
listing=$1
directory=$(cd "$(dirname "$listing")" && pwd)
# Bytes of expressions per sed: well under the system's limit for the
# arguments of one program (ARG_MAX, and 128 KiB for a single one).
limit=100000
# Per file, in the order of first mention: its name, then its expressions,
# NUL-separated, and an empty field after the last.
awk '
  { sub(/\r$/, "") }
  match($0, /^[^(]+\([0-9]+\): */) {
    open = index($0, "(")
    name = substr($0, 1, open - 1)
    gsub(/\\/, "/", name)
    number = substr($0, open + 1, index($0, ")") - open - 1) + 0
    if (number < 1) number = 1
    if (!(name in count)) order[++files] = name
    expression[name, ++count[name]] = number "s/.*/" substr($0, RLENGTH + 1) "\\r/"
  }
  END {
    for (f = 1; f <= files; f++) {
      name = order[f]
      printf "%s%c", name, 0
      for (i = 1; i <= count[name]; i++) printf "%s%c", expression[name, i], 0
      printf "%c", 0
    }
  }' "$listing" | {
  while IFS= read -r -d '' name; do
    arguments=()
    bytes=0
    while IFS= read -r -d '' expression && [ -n "$expression" ]; do
      if [ $((bytes + ${#expression})) -gt $limit ] && [ ${#arguments[@]} -gt 0 ]; then
        sed -i "${arguments[@]}" "$directory/$name"
        arguments=()
        bytes=0
      fi
      arguments+=(-e "$expression")
      bytes=$((bytes + ${#expression} + 4))
    done
    [ ${#arguments[@]} -eq 0 ] || sed -i "${arguments[@]}" "$directory/$name"
  done
}
