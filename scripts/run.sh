#!/usr/bin/env bash
# Installs what is missing, builds the Linux desktop program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

# Fenu is a window on an X display (XWayland serves Wayland desktops).
if [ -z "${DISPLAY:-}" ]; then
  echo "run: no X display (DISPLAY is not set): start Fenu from a desktop session" >&2
  exit 1
fi
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target fenu
exec build/linux/fenu "$@"
