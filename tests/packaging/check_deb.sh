#!/usr/bin/env bash
# Builds the Linux package with CPack, checks its metadata and contents, unpacks it into a
# scratch root with dpkg -x and starts the unpacked program under Xvfb: its window must show,
# and Esc must end it with exit code 0.
#
# usage: check_deb.sh CPACK BUILD_DIR SCRATCH_DIR
set -euo pipefail
cpack=$1 build_dir=$2 scratch=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/lib/xvfb.sh
source "$here/lib/xvfb.sh"

failures=0
check() {  # check WHAT COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

quiet() {  # quiet COMMAND...: its output only when it fails
  "$@" >"$scratch/quiet.out" 2>&1 || { cat "$scratch/quiet.out"; return 1; }
}

rm -rf "$scratch"
mkdir -p "$scratch"
"$cpack" --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch" >/dev/null
shopt -s nullglob
debs=("$scratch"/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL one .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libfluidsynth3 timgm6mb-soundfont fonts-ipafont-gothic libx11-6 libxft2 libfontconfig1; do
  check "depends on $needed" grep -qw -- "$needed" <<<"$depends"
done
check "architecture $(dpkg --print-architecture)" \
  test "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
check "program in /usr/bin" test -x "$root/usr/bin/fenu"
desktop=$root/usr/share/applications/fenu.desktop
check "desktop entry" test -f "$desktop"
check "desktop entry starts fenu" grep -qx 'Exec=fenu' "$desktop"
check "desktop entry names the icon" grep -qx 'Icon=fenu' "$desktop"
check "icon" test -s "$root/usr/share/icons/hicolor/48x48/apps/fenu.png"
check "stripped" bash -c "! readelf -SW '$root/usr/bin/fenu' | grep -q '\.debug_info'"
check "the unpacked program is hardened too" quiet python3 "$here/check_elf.py" "$root/usr/bin/fenu"
# Installed, the program must stand on its own: nothing from the build folder.
check "no path into the build" bash -c "! readelf -dW '$root/usr/bin/fenu' | grep -q '$build_dir'"

xvfb_start
"$root/usr/bin/fenu" >"$scratch/fenu.out" 2>&1 &
pid=$!
if window=$(wait_for_fenu_window 20); then
  echo "ok   the unpacked program shows its window"
  xdotool windowfocus --sync "$window" key Escape
  code=0
  wait_for_exit "$pid" 20 || code=$?
  check "Esc ends it with exit code 0 (got $code)" test "$code" -eq 0
else
  echo "FAIL the unpacked program shows its window"
  failures=$((failures + 1))
  kill "$pid" 2>/dev/null || true
  cat "$scratch/fenu.out"
fi

[ "$failures" -eq 0 ] && echo "all checks passed" || echo "$failures failed"
[ "$failures" -eq 0 ]
