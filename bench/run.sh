#!/usr/bin/env bash
# Builds what the benchmarks need and prints every figure: key event to midiOutShortMsg,
# key event to first audible sample through the built-in synth, start-up and peak memory
# beside Debian's vmpk, start-up and the key path with and without the accessibility bus,
# the key path with Orca running and with its registry frozen,
# and fenu.exe's size and imports.
#
# FENU_LINUX_BUILD and FENU_WINDOWS_BUILD name other build folders than the presets' own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

linux=${FENU_LINUX_BUILD:-build/linux}
windows=${FENU_WINDOWS_BUILD:-build/windows}
jobs=$(nproc)
configure() {  # configure PRESET DIR
  cmake --preset "$1" -B "$2" >/dev/null
}

configure linux "$linux"
targets=(fenu fenu_key_event_bench fenu_map_watch fenu_startup_bench)
[ -f bench/desktop/synth_latency.cpp ] && targets+=(fenu_synth_latency)
cmake --build "$linux" -j "$jobs" --target "${targets[@]}" >/dev/null
configure windows "$windows"
cmake --build "$windows" -j "$jobs" --target fenu >/dev/null

echo "== machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GB", $2 / 1048576 }' /proc/meminfo), $(sed -n "s/^PRETTY_NAME=//p" /etc/os-release | tr -d '"')"

echo "== key event to midiOutShortMsg (headless layer; median_ns and p99_ns per event)"
"$linux/fenu_key_event_bench" --benchmark_min_time=0.5 2>/dev/null

if [ -x "$linux/fenu_synth_latency" ]; then
  echo "== key event to first audible sample through the built-in synth (offline render)"
  "$linux/fenu_synth_latency"
fi

echo "== start-up to the window being mapped, and peak memory, beside vmpk (Xvfb)"
bash bench/compare_startup.sh "$linux/fenu" "$linux/fenu_map_watch" 7

echo "== start-up and X key to note-on, with and without the accessibility bus (Xvfb)"
python3 bench/accessibility_bench.py "$linux" 3

echo "== X key to note-on with Orca running and with the registry frozen, against Orca off (Xvfb)"
python3 bench/orca_bench.py "$linux" 5

echo "== fenu.exe"
python3 bench/exe_report.py "$windows/fenu.exe"
