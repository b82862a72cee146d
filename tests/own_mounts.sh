#!/usr/bin/env bash
# Runs a test program in a mount namespace of its own, its mounts kept from
# the machine's (private propagation), where it runs as root: whatever the
# test mounts goes with the namespace once its last process ends, however
# it ends, and each loop device with its mount. Elsewhere it mounts nothing,
# and runs as it is.
if [ "$(id -u)" = 0 ] && unshare --mount --propagation private true 2>/dev/null; then
  exec unshare --mount --propagation private "$@"
fi
exec "$@"
