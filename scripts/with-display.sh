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
# A server that stops removes its socket file by name after it has given up
# the number: a server that takes the number meanwhile listens on with no
# file, and a client that looks for the file finds no display. Runs take
# turns to start and stop under a lock on the sockets' folder; a file missing
# all the same (some other server stopped) means starting again.
sockets=/tmp/.X11-unix
mkdir -p -m 1777 "$sockets"
exec 4<"$sockets"
server=
stopServer() {
  [ -n "$server" ] || return 0
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
}
trap 'flock -w 60 4 || true; stopServer; rm -f "$number" "$serverLog"' EXIT

# Starts the server; fails when the socket file of the display it names is
# not there.
startServer() {
  : >"$number"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac -noreset 3>"$number" 4<&- >"$serverLog" 2>&1 &
  server=$!
  for _ in $(seq 100); do
    [ -s "$number" ] && break
    kill -0 "$server" 2>/dev/null || { echo "with-display: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$number" ] || { echo "with-display: Xvfb gave no display in 10 s" >&2; exit 1; }
  [ -S "$sockets/X$(head -1 "$number")" ]
}

flock -w 60 4 || { echo "with-display: $sockets stayed locked for 60 s" >&2; exit 1; }
for _ in 1 2 3; do
  startServer && break
  stopServer
done
[ -n "$server" ] || { echo "with-display: the display's socket file was removed 3 times" >&2; exit 1; }
flock -u 4
export DISPLAY=":$(head -1 "$number")"
status=0
"$@" 4<&- || status=$?
if [ $status -ne 0 ] && [ -s "$serverLog" ]; then
  echo "with-display: what Xvfb said:" >&2
  tail -20 "$serverLog" >&2
fi
exit $status
