#!/usr/bin/env bash
# Photographs the open dialog as a user meets it on each target: the
# Windows build under Wine and the native build with zenity, each on a
# virtual display of its own, listing the shipped example folder.
# Needs the win32 and native builds (cmake --build --preset win32|native).
#
#   docs/screenshots.sh            # writes docs/open-dialog-wine.png, docs/open-dialog-posix.png
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/docs
mkdir -p "$work"
g++ -std=c++17 -I. docs/open_dialog_demo.cpp build/native/libpatchlib.a -o "$work/open_dialog_demo"
i686-w64-mingw32-g++-posix -std=c++17 -static -I. docs/open_dialog_demo.cpp \
  build/win32/libpatchlib.a -lcomdlg32 -luser32 -o "$work/open_dialog_demo.exe"

# On the display: start the demo in the example folder, wait for its
# dialog, photograph that window, press Escape.
if [ "${1:-}" = --on-display ]; then
  picture=$2
  shift 2
  (cd "$root/examples" && exec "$@") >/dev/null 2>&1 &
  demo=$!
  window=
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name '^Open File$' 2>/dev/null | tail -1) && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "screenshots: no dialog appeared" >&2; kill "$demo"; exit 1; }
  sleep 2
  import -window "$window" "$picture"
  xdotool windowfocus --sync "$window" key Escape 2>/dev/null || true
  wait "$demo"
  exit 0
fi

export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config \
  XDG_CACHE_HOME=$work/cache
bash scripts/with-display.sh bash "$0" --on-display "$root/docs/open-dialog-posix.png" \
  "$work/open_dialog_demo"
WINEPREFIX=$work/wineprefix WINEDEBUG=-all LC_ALL=C.UTF-8 \
  bash scripts/with-display.sh bash "$0" --on-display "$root/docs/open-dialog-wine.png" \
  wine "$work/open_dialog_demo.exe"
echo "docs/open-dialog-posix.png docs/open-dialog-wine.png"
