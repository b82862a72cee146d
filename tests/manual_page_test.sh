#!/usr/bin/env bash
# The manual page as man shows it: groff and mandoc render it without a
# warning, and its OPTIONS section names every option that the built tool's
# --help names, so that an option added to the tool fails here until the
# page tells it.
#   manual_page_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
page=$root/docs/patchrun.1
status=0

said=$(groff -man -ww -z "$page" 2>&1)
[ -z "$said" ] || { printf 'groff warns:\n%s\n' "$said" >&2; status=1; }
said=$(mandoc -T lint "$page" 2>&1 || true)
[ -z "$said" ] || { printf 'mandoc warns:\n%s\n' "$said" >&2; status=1; }

# The words of the help text that are options: -x or --word after a blank,
# a comma or a bracket (not ./--help, a Listing's name in its prose).
options=$("$build/bin/patchrun" --help |
          grep -oE '(^|[[:space:],[|])--?[[:alnum:]][[:alnum:]-]*' | sed -E 's/^[^-]*//' | sort -u)
[ -n "$options" ] || { echo "patchrun --help names no option" >&2; exit 1; }
section=$(groff -man -Tascii -P-cbou "$page" | sed -n '/^OPTIONS$/,/^[A-Z]/p')
for option in $options; do
  grep -qE -- "(^|[^[:alnum:]-])$option([^[:alnum:]-]|\$)" <<<"$section" ||
    { echo "the page's OPTIONS do not name $option, which patchrun --help names" >&2; status=1; }
done
[ $status != 0 ] || echo "the page renders clean and names ${options//$'\n'/ }"
exit $status
