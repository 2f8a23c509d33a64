#!/usr/bin/env bash
# Stops what start.sh started in SESSION_DIR, and nothing else: the wineserver of that
# prefix (with every Wine process on it) and the Xvfb whose PID it recorded.
# usage: stop.sh SESSION_DIR
set -euo pipefail
session=$1
[ -d "$session" ] || exit 0

if [ -d "$session/prefix" ]; then
  WINEPREFIX="$session/prefix" timeout 30 wineserver -k </dev/null >/dev/null 2>&1 || true
fi
pid_file="$session/xvfb.pid"
if [ -s "$pid_file" ]; then
  pid=$(cat "$pid_file")
  # Only if that PID is still our Xvfb, not a process that reused the number.
  if tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline" | grep -q "^Xvfb -displayfd"; then
    kill "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -9 "$pid"
  fi
  rm -f "$pid_file"
fi
echo "stop: done"
