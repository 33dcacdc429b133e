#!/usr/bin/env bash
# Runs a command where bubblewrap cannot start (a private mount namespace with
# /usr/bin/bwrap replaced by /bin/false). Needs root for the mount; exits 77,
# "skipped", where that is not possible.
set -u
if ! unshare -m true 2>/dev/null; then
  echo "no private mount namespace here: skipped"
  exit 77
fi
export BOLMIRA_SIN_SANDBOX=1
exec unshare -m sh -c 'mount --bind /bin/false /usr/bin/bwrap && exec "$@"' sh "$@"
