#!/usr/bin/env bash
# scripts/example.sh asks for what the example needs and nothing more: run
# with a PATH that holds some of the build's tools, it installs (as root,
# through apt-get) or names (as another user) exactly the missing ones, then
# goes on to the build. apt-get and cmake are stand-ins that write down
# their calls; cmake then stops the script, so nothing is built.
#   example_script_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$build/scratch/example-script
status=0

# Rows: the build tools on the PATH | the packages the script must ask for.
cases=(
  "gcc g++ ninja|"
  "gcc g++|ninja-build"
  "ninja|gcc g++"
)

stand_in() {
  printf '#!/bin/sh\necho "$*" >>%s/%s.calls\nexit %s\n' "$work" "$1" "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}

for row in "${cases[@]}"; do
  tools=${row%%|*}
  want=${row#*|}
  rm -rf "$work"
  mkdir -p "$work/bin"
  for tool in bash dirname id $tools; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done
  stand_in apt-get 0
  stand_in cmake 1
  said=$(PATH=$work/bin bash "$root/scripts/example.sh" 2>&1) || true
  if [ "$(id -u)" = 0 ]; then
    asked=$(sed -n 's/^install -y -qq --no-install-recommends //p' "$work/apt-get.calls" 2>/dev/null || true)
    [ -n "$want" ] || [ -f "$work/cmake.calls" ] ||
      { echo "FAIL: with $tools the script did not go on to the build: $said" >&2; status=1; }
  else
    asked=$(sed -n 's/^missing packages: //p' <<<"$said")
  fi
  if [ "$asked" != "$want" ]; then
    printf 'FAIL: with %s on the PATH the script asked for "%s", not "%s":\n%s\n' \
      "$tools" "$asked" "$want" "$said" >&2
    status=1
  fi
done
[ $status != 0 ] || echo "example.sh asked for the missing build tools alone"
exit $status
