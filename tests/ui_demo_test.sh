#!/usr/bin/env bash
# examples/ui_demo started as a user starts it:
#   ui_demo_test.sh refuses BUILD_DIR [EMULATOR]
#     a window kind it does not have gets the usage line and exit code 2,
#     before any window is made
#   ui_demo_test.sh shows BUILD_DIR [EMULATOR]
#     a kind it has shows its window, drawn on, until Escape ends it (needs
#     a display; exit code 77, skipped, without one)
# EMULATOR runs Windows programs (cmake/wine-test); empty for native ones.
set -euo pipefail
mode=$1
build=$(cd "$2" && pwd)
emulator=${3:-}
program=$build/bin/ui_demo
[ -z "$emulator" ] || program=$program.exe
usage='usage: ui_demo debug [TEXT] | error | open [NAME] | save [NAME] | window 0-4 | window1 0-1'
failed=0

# Runs ui_demo with the words of $1, ended after a minute at most; prints
# its exit code and then what it printed.
demo() {
  local code=0 printed
  # shellcheck disable=SC2086  # the arguments are words
  printed=$(timeout 60 ${emulator:+"$emulator"} "$program" $1 </dev/null | tr -d '\r') || code=$?
  printf '%s\n%s\n' "$code" "$printed"
}

refuses() {
  local arguments answer
  for arguments in "window 7" "window -1" "window 9" "window x" "window 5" "window 1x" "window 01" \
                   "window" "window1 2" "window1 -1" "window1 x"; do
    answer=$(demo "$arguments")
    if [ "$answer" != "2"$'\n'"$usage" ]; then
      printf 'ui_demo %s gave (exit code, then output):\n%s\n' "$arguments" "$answer" >&2
      failed=1
    fi
  done
  return $failed
}

# The number of colours the window shows: 1 while it is only its background.
colours() { import -window "$1" -format '%k' info: 2>/dev/null || echo 0; }

# The window titled $1 once it shows; empty when none does within 30 s.
window_titled() {
  local window
  for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1)
    [ -z "$window" ] || { echo "$window"; return; }
    sleep 0.1
  done
}

shows() {
  [ -n "${DISPLAY:-}" ] || { echo "no display: no window to show"; exit 77; }
  local case arguments family answer window want
  for case in "window 0|Ex" "window 4|Ex" "window1 1|"; do
    arguments=${case%%|*}
    family=${arguments%% *}
    want="CreateSpecWindow${case#*|} kind ${arguments##* }: a window"
    answer=$(mktemp)
    demo "$arguments" >"$answer" &
    window=$(window_titled "patchrun ui demo $family kind ${arguments##* }")
    if [ -z "$window" ]; then
      echo "ui_demo $arguments showed no window" >&2
      failed=1
    else
      for _ in $(seq 100); do
        [ "$(colours "$window")" -gt 1 ] && break
        sleep 0.1
      done
      if [ "$(colours "$window")" -le 1 ]; then
        echo "ui_demo $arguments drew nothing in its window" >&2
        failed=1
      fi
      # The press ends the window: the release finds it gone.
      xdotool key --window "$window" Escape 2>/dev/null || true
    fi
    wait
    if [ "$(head -1 "$answer")" != 0 ] || [[ "$(sed -n 2p "$answer")" != "$want"* ]]; then
      printf 'ui_demo %s gave (exit code, then output):\n%s\n' "$arguments" "$(cat "$answer")" >&2
      failed=1
    fi
    rm -f "$answer"
  done
  return $failed
}

"$mode"
