#!/usr/bin/env bash
# Runs a command with an X display (one Xvfb for the whole command), which
# Wine needs for top-level windows. Reuses $DISPLAY when one is already set.
set -u
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
