#!/usr/bin/env bash
# Baseline: the edits of a Listing as a shell loop of `sed -i`, one line at
# a time. The texts of the benchmark workload hold no sed specials.
set -euo pipefail
listing=$1
directory=$(cd "$(dirname "$listing")" && pwd)
pattern='^([^(]+)\(([0-9]+)\): *(.*)$'
while IFS= read -r line || [ -n "$line" ]; do
  line=${line%$'\r'}
  [[ $line =~ $pattern ]] || continue
  name=${BASH_REMATCH[1]//\\//}
  sed -i "${BASH_REMATCH[2]}s/.*/${BASH_REMATCH[3]}\\r/" "$directory/$name"
done <"$listing"
