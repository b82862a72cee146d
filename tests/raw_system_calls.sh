#!/usr/bin/env bash
# Fails when a source of the POSIX layer, or a POSIX backend of the seam
# over it, makes one of the calls of the layer's system-call table directly
# instead of through the table, where tests could neither count it nor make
# it fail.
#   raw_system_calls.sh [SOURCE_ROOT]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
layer=$root/win32_over_posix
table=$layer/internal/system_calls.h
names=$(sed -n 's/^ *X(\([a-z_]*\), .*/\1/p' "$table" | paste -sd'|')
[ -n "$names" ] || { echo "no calls listed in $table" >&2; exit 1; }
# A call: the name as a word of its own (or after ::), then '('; a member
# call (systemCalls.read, ->read) is the table's.
pattern="(^|[^.>:[:alnum:]_])(::)?($names)[[:space:]]*\("
status=0
while IFS= read -r -d '' file; do
  case $file in "$table" | "$layer/kernel/system_calls.cpp") continue ;; esac
  # Comments and string literals are no calls.
  found=$(sed -e 's://.*$::' -e 's/"\([^"\\]\|\\.\)*"/""/g' "$file" | grep -nE "$pattern" || true)
  if [ -n "$found" ]; then
    echo "${file#"$root"/}: a listed call made directly:" >&2
    echo "$found" >&2
    status=1
  fi
# The layer's tests make real calls beside it, as every test does.
done < <(find "$layer" "$root/patchlib/platform/posix" -path "$layer/tests" -prune -o -name '*.cpp' -print0 -o -name '*.h' -print0)
exit $status
