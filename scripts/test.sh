#!/usr/bin/env bash
# Installs what is missing, builds every build (the fuzz one only for its target) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
for preset in linux asan windows fuzz; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  # The Wine scenarios share one X display and prefix: they run one at a time.
  if [ "$preset" = windows ]; then
    ctest --preset "$preset"
  else
    ctest --preset "$preset" -j "$jobs"
  fi
  # A test that cannot run on this machine says why in one line; ctest shows only that it
  # was skipped.
  grep -h '^skipped: ' "build/$preset/Testing/Temporary/LastTest.log" 2>/dev/null | sed "s/^/$preset: /" || true
done
