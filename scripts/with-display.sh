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
set -euo pipefail
number=$(mktemp)
# The server's own messages are kept: when a client cannot reach it, they
# are shown with the failure.
serverLog=$(mktemp)
# Starts a server and waits for its display number; false when it stopped
# or could not listen on its socket: another run's server on the same
# machine was still leaving that number (its socket file not yet gone), and
# clients would then reach no server, or the other one.
start_server() {
  : >"$number"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac 3>"$number" >"$serverLog" 2>&1 &
  server=$!
  for _ in $(seq 100); do
    [ -s "$number" ] && break
    kill -0 "$server" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -s "$number" ] && ! grep -q "Listener() failed\|server already running" "$serverLog"
}
server=
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$number" "$serverLog"' EXIT
started=false
for _ in 1 2 3 4 5; do
  if start_server; then
    started=true
    break
  fi
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  sleep 0.5
done
if ! $started; then
  echo "with-display: Xvfb gave no display it could listen on:" >&2
  tail -20 "$serverLog" >&2
  exit 1
fi
export DISPLAY=":$(head -1 "$number")"
status=0
"$@" || status=$?
if [ $status -ne 0 ] && [ -s "$serverLog" ]; then
  echo "with-display: what Xvfb said:" >&2
  tail -20 "$serverLog" >&2
fi
exit $status
