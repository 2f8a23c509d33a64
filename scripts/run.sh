#!/usr/bin/env bash
# Installs what is missing, builds the Linux desktop program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

# Fenu is a window of a Wayland compositor or of an X display.
if [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${DISPLAY:-}" ]; then
  echo "run: no desktop (neither WAYLAND_DISPLAY nor DISPLAY is set): start Fenu from a desktop session" >&2
  exit 1
fi
bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target fenu
exec build/linux/fenu "$@"
