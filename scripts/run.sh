#!/usr/bin/env bash
# Installs what is missing, builds Fenu and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target fenu 2>/dev/null || true
if [ -x build/linux/fenu ]; then
  exec build/linux/fenu "$@"
fi
cmake --preset windows >/dev/null
cmake --build --preset windows
echo "run: the Linux desktop build is not ready yet; the Windows program is build/windows/fenu.exe"
