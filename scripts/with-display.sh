#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, started here and stopped
# when the command ends: window, box and dialog tests need a display, and
# neither CI nor a fresh machine has a desktop.
#
#   scripts/with-display.sh COMMAND [ARG...]
#
# Xvfb picks a free display number itself (-displayfd), so several runs can
# share a machine. Access control is off (-ac) so that the unprivileged
# test user that runs Wine may draw too; the display listens on no network.
# The server never resets (-noreset): by default it resets whenever its last
# client leaves, and drops a connection it has just accepted on the way, so a
# client starting as another one ends (zenity while xdotool polls for its
# window) failed now and then with "cannot open display".
set -euo pipefail
number=$(mktemp)
# The server's own messages are kept: when a client cannot reach it, they
# are shown with the failure.
serverLog=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac -noreset 3>"$number" >"$serverLog" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$number" "$serverLog"' EXIT
for _ in $(seq 100); do
  [ -s "$number" ] && break
  kill -0 "$server" 2>/dev/null || { echo "with-display: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$number" ] || { echo "with-display: Xvfb gave no display in 10 s" >&2; exit 1; }
export DISPLAY=":$(head -1 "$number")"
status=0
"$@" || status=$?
if [ $status -ne 0 ] && [ -s "$serverLog" ]; then
  echo "with-display: what Xvfb said:" >&2
  tail -20 "$serverLog" >&2
fi
exit $status
