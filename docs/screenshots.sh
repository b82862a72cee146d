#!/usr/bin/env bash
# Photographs each box and dialog of the library, and a window, as a user
# meets them on each target: examples/ui_demo started in a neutral folder,
# the Windows build under Wine (a new prefix, so no folder is remembered)
# and the native build with zenity, each on a virtual display of its own
# with a small window manager (openbox), whose frame and title each
# picture shows. Needs both builds (cmake --build --preset win32, and
# native); installs what it needs beyond them when run as root, else
# names it.
#
#   docs/screenshots.sh [NATIVE_BUILD WIN32_BUILD]
#     writes docs/<shot>-posix.png and docs/<shot>-wine.png
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# name, window title, the key that closes it, ui_demo's arguments.
shots=(
  "debug|Debug|Return|debug"
  "error|Error|Return|error"
  "open|Open File|Escape|open"
  "open-named|Open File|Escape|open letter.txt"
  "save|Save File|Escape|save"
  "save-named|Save File|Escape|save letter.txt"
  "window|patchrun ui demo window kind 0|Escape|window 0"
)

# On the display: each shot in turn, its picture to docs/<shot>-SUFFIX.png.
if [ "${1:-}" = --on-display ]; then
  suffix=$2 folder=$3
  shift 3
  # The window manager keeps its settings and caches out of the home.
  managerHome=$(mktemp -d)
  XDG_CONFIG_HOME=$managerHome XDG_CACHE_HOME=$managerHome XDG_DATA_HOME=$managerHome \
    openbox >/dev/null 2>&1 &
  manager=$!
  trap 'kill "$manager" 2>/dev/null || true; wait "$manager" 2>/dev/null || true; rm -rf "$managerHome"' EXIT
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  for shot in "${shots[@]}"; do
    IFS='|' read -r name title key arguments <<<"$shot"
    # shellcheck disable=SC2086  # the arguments are words
    (cd "$folder" && exec "$@" $arguments) >/dev/null 2>&1 &
    demo=$!
    window=
    for _ in $(seq 600); do
      window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | tail -1) && [ -n "$window" ] && break
      sleep 0.1
    done
    [ -n "$window" ] || { echo "screenshots: no $name appeared" >&2; kill "$demo"; exit 1; }
    sleep 2
    import -frame -window "$window" "$root/docs/$name-$suffix.png"
    xdotool windowfocus --sync "$window" key "$key" 2>/dev/null || true
    wait "$demo"
  done
  exit 0
fi

# The tests' display tools, and the window manager the tests do without.
bash scripts/deps.sh
if ! command -v openbox >/dev/null 2>&1; then
  if [ "$(id -u)" != 0 ]; then
    echo "screenshots: missing package openbox (as root: apt-get install openbox)" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends openbox >/dev/null
fi

native=$(realpath "${1:-build/native}")
win32=$(realpath "${2:-build/win32}")
work=$native/docs
# A folder of no one's in particular, the same on every run.
folder=/tmp/patchrun-docs/Documents
rm -rf "$work/wineprefix" /tmp/patchrun-docs
mkdir -p "$work" "$folder"
printf 'Dear reader,\r\n' >"$folder/letter.txt"
printf 'BM' >"$folder/photo.bmp"
printf 'notes\r\n' >"$folder/notes.txt"

GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  XDG_CACHE_HOME=$work/cache LC_ALL=C.UTF-8 \
  bash scripts/with-display.sh bash "$0" --on-display posix "$folder" "$native/bin/ui_demo"
WINEPREFIX=$work/wineprefix WINEDEBUG=-all LC_ALL=C.UTF-8 \
  bash scripts/with-display.sh bash "$0" --on-display wine "$folder" wine "$win32/bin/ui_demo.exe"
ls docs/*.png
