#!/usr/bin/env bash
# Builds the Linux package with CPack, checks its metadata and contents as Debian's own
# tools do (lintian, appstreamcli, desktop-file-validate, man), unpacks it into a scratch
# root with dpkg -x and starts the unpacked program under Xvfb: its window must show, and
# Esc must end it with exit code 0.
#
# usage: check_deb.sh CPACK BUILD_DIR SCRATCH_DIR VERSION
set -euo pipefail
cpack=$1 build_dir=$2 scratch=$3 version=$4
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
# shellcheck source=SCRIPTDIR/lib/xvfb.sh
source "$here/lib/xvfb.sh"

# shellcheck source=SCRIPTDIR/lib/checks.sh
source "$here/lib/checks.sh"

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
# The synth's, the sequencer's and the sound servers' libraries are opened when first needed:
# dpkg-shlibdeps does not see them, and the package must still name them.
for needed in libfluidsynth3 timgm6mb-soundfont fonts-ipafont-gothic libx11-6 libxft2 libfontconfig1 \
  libasound2 libpulse0 libpipewire-0.3-0; do
  check "depends on $needed" grep -qw -- "$needed" <<<"$depends"
done
# libdecor-0-0 only recommends its frame plugin: the window needs one where the compositor
# draws no frames.
check "depends on a libdecor frame plugin" \
  grep -qE '(^|, )libdecor-0-plugin-1-cairo \| libdecor-0-plugin-1(,|$)' <<<"$depends"
check "architecture $(dpkg --print-architecture)" \
  test "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)"
echo "Depends: $depends"
# dpkg-shlibdeps, not a hand-written list: versions, and the package of every library the
# program links.
check "libc6 with its minimum version" grep -qE '(^|, )libc6 \(>= [0-9.]+\)' <<<"$depends"
depended=$(tr ',|' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
while read -r library; do
  # awk reads to the end: an early exit would leave ldconfig a broken pipe, which pipefail
  # turns into a failure.
  path=$(ldconfig -p | awk -v l="$library" '$1 == l && /x86-64/ && !found {print $NF; found = 1}')
  real=$(readlink -f "$path")
  # dpkg knows a file by the path its package ships, with or without the merged /usr.
  owner=$(dpkg -S "$path" "$real" "${real#/usr}" 2>/dev/null | head -n 1 | cut -d: -f1) || true
  check "the package of $library (${owner:-none}) is a dependency" \
    grep -qxF -- "${owner:-no package}" <<<"$depended"
done < <(readelf -dW "$build_dir/fenu" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')

root=$scratch/root
dpkg-deb -x "$deb" "$root"
check "program in /usr/bin" test -x "$root/usr/bin/fenu"
desktop=$root/usr/share/applications/fenu.desktop
check "desktop entry" test -f "$desktop"
check "desktop entry starts fenu" grep -qx 'Exec=fenu' "$desktop"
check "desktop entry names the icon" grep -qx 'Icon=fenu' "$desktop"
for size in 16 32 48 64 128 256; do
  check "icon ${size}x$size" cmp -s "$root/usr/share/icons/hicolor/${size}x$size/apps/fenu.png" \
    "$source_dir/res/hicolor/${size}x$size/apps/fenu.png"
done
check "scalable icon" cmp -s "$root/usr/share/icons/hicolor/scalable/apps/fenu.svg" \
  "$source_dir/res/hicolor/scalable/apps/fenu.svg"

# Debian's own tools, on what was built.
check "desktop-file-validate" quiet desktop-file-validate "$desktop"
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
check "one metainfo file" test ${#metainfo[@]} -eq 1
check "appstreamcli validate" quiet appstreamcli validate --no-net "${metainfo[0]}"
check "the metainfo launches the desktop entry" \
  grep -q '<launchable type="desktop-id">fenu.desktop</launchable>' "${metainfo[0]}"
check "the metainfo has a content rating" grep -q '<content_rating type="oars-1.1"' "${metainfo[0]}"
# lintian as root says so on stderr; its findings go to stdout. (With --show-overrides it
# would fail on the overridden tags too.)
lintian --fail-on error,warning --display-info "$deb" >"$scratch/lintian.out" 2>/dev/null && lintian_code=0 ||
  lintian_code=$?
echo "lintian:"
sed 's/^/  /' "$scratch/lintian.out"
check "lintian: no error, no warning (exit code $lintian_code)" test "$lintian_code" -eq 0
check "lintian: no E: or W: line" bash -c "! grep -qE '^[EW]: ' '$scratch/lintian.out'"
overrides=$root/usr/share/lintian/overrides/fenu
echo "lintian overrides:"
sed 's/^/  /' "$overrides"
check "every lintian override follows a comment giving its reason" \
  awk '/^#/ {reason = 1; next} /^[^#[:space:]]/ {if (!reason) exit 1; reason = 0}' "$overrides"

# The documents Debian asks for.
doc=$root/usr/share/doc/fenu
check "copyright in the machine-readable format" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright"
check "copyright: every file MIT, held by the Fenu developers" \
  grep -qzP 'Files: \*\nCopyright: 2026 The Fenu developers\nLicense: MIT\n' "$doc/copyright"
# The licence paragraph, the last, carries LICENSE's terms word for word.
check "copyright quotes LICENSE's terms" cmp -s \
  <(tac "$doc/copyright" | sed '/^License: MIT$/q' | tac | tail -n +2 | sed 's/^ //; s/^\.$//') \
  <(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE")
for gz in "$doc/changelog.gz" "$root/usr/share/man/man1/fenu.1.gz"; do
  check "$(basename "$gz"): gzip with no time stamp" \
    bash -c "gzip -t '$gz' && test \"\$(od -An -tx1 -j4 -N4 '$gz' | tr -d ' ')\" = 00000000"
done
zcat "$doc/changelog.gz" >"$scratch/changelog"
check "changelog: Debian's format" quiet dpkg-parsechangelog -l "$scratch/changelog"
manual=$scratch/fenu.1.txt
check "man page renders without a warning" \
  bash -c "MANWIDTH=80 man --warnings -E UTF-8 -l '$root/usr/share/man/man1/fenu.1.gz' 2>&1 >'$manual' | \
    { ! grep .; }"
# What the man page must tell: the options, the keys, the outputs, every variable the
# desktop program reads and the soundfont it opens.
read_variables=$(grep -rhoE 'getenv\("[A-Z_]+"\)' "$source_dir/src/platform/unix" | cut -d'"' -f2 | sort -u)
for word in -h --help --version Esc 'Page Up' TimGM6mb ALSA DISPLAY $read_variables \
  /usr/share/sounds/sf2/TimGM6mb.sf2 'A S D F G H J K L ; : ]' 'W R T U I O @ ['; do
  check "man page tells of $word" grep -qF -- "$word" "$manual"
done

# One version everywhere.
for where in \
  "package:$(dpkg-deb -f "$deb" Version)" \
  "changelog:$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" \
  "metainfo:$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "${metainfo[0]}" | sed -n 1p)" \
  "man page:$(zcat "$root/usr/share/man/man1/fenu.1.gz" | sed -n 's/^\.TH [^"]*"Fenu \([^"]*\)".*/\1/p')" \
  "fenu --version:$("$root/usr/bin/fenu" --version | sed 's/^fenu //')"; do
  check "${where%%:*} says version $version (${where#*:})" test "${where#*:}" = "$version"
done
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
