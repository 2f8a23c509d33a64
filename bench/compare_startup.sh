#!/usr/bin/env bash
# Start-up to the window being mapped, and peak resident memory one second later, of the Linux
# build of Fenu beside Debian's vmpk (the best-known virtual MIDI keyboard), started
# alternately on one private Xvfb. Each program runs once to warm the page cache first; the
# figures are the medians of the runs after that.
#
# usage: compare_startup.sh FENU MAP_WATCH [RUNS]
set -euo pipefail
fenu=$1 map_watch=$2 runs=${3:-7}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/../tests/packaging/lib/xvfb.sh
source "$here/../tests/packaging/lib/xvfb.sh"

if ! command -v vmpk >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "compare_startup: installing Debian's vmpk to measure against"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends vmpk >/dev/null
fi

# Both start as a new user would, with nothing of a previous desktop session, and neither
# finds a sound server: each runs its own silent path.
scratch=$(mktemp -d)
unset WAYLAND_DISPLAY  # both on the private Xvfb, even from a Wayland session
export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run XDG_CONFIG_HOME=$scratch/home/.config
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
xvfb_start

results=$scratch/results
measure() {  # measure NAME TITLE PROGRAM
  local line
  line=$("$map_watch" "$2" 1000 "$3" 2>/dev/null) || { echo "compare_startup: $1 showed no window" >&2; exit 1; }
  echo "$1 $line" | sed 's/map_ms=//; s/peak_rss_kb=//' >>"$results"
}
measure warmup "Fenu" "$fenu"
measure warmup "Virtual MIDI Piano Keyboard" vmpk
: >"$results"
for _ in $(seq "$runs"); do
  measure fenu "Fenu" "$fenu"
  measure vmpk "Virtual MIDI Piano Keyboard" vmpk
done

median() {  # median NAME COLUMN
  awk -v name="$1" -v column="$2" '$1 == name { print $column }' "$results" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
printf '%-6s %10s %14s\n' program map_ms peak_rss_kb
awk '{ printf "%-6s %10.2f %14d\n", $1, $2, $3 }' "$results"
fenu_ms=$(median fenu 2) vmpk_ms=$(median vmpk 2)
fenu_kb=$(median fenu 3) vmpk_kb=$(median vmpk 3)
echo "runs: $runs of each, alternately, on $(uname -m) $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
awk -v fm="$fenu_ms" -v vm="$vmpk_ms" -v fk="$fenu_kb" -v vk="$vmpk_kb" 'BEGIN {
  printf "start-up to window mapped, median: fenu %.1f ms, vmpk %.1f ms, ratio fenu/vmpk %.3f\n", fm, vm, fm / vm
  printf "peak RSS, median: fenu %.1f MB, vmpk %.1f MB, ratio fenu/vmpk %.3f\n", fk / 1024, vk / 1024, fk / vk
}'
rm -rf "$scratch"
