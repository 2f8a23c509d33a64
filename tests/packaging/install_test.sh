#!/usr/bin/env bash
# Installs the Linux package as a new user would, on a fresh Debian root that debootstrap
# made (minbase: no compiler, no build tools): apt-get install --no-install-recommends
# ./fenu_*.deb must pull in what Fenu needs; the installed /usr/bin/fenu must open its
# window on the host's Xvfb (through its socket, bind-mounted) and play a key into
# FENU_MIDI_LOG, and as a client of a weston on that Xvfb (which draws no frames) load
# libdecor's frame plugin; apt-get purge fenu must then leave no file of it behind.
#
# The debootstrap root is made once and kept in CACHE_DIR, with apt's downloads; each run
# works on a copy of it. Everything is mounted in a mount namespace of this script's own,
# so no mount outlives it, whatever ends it.
#
# Exit code 77 (skipped, with one line saying why) where it cannot run.
#
# usage: install_test.sh CPACK BUILD_DIR SCRATCH_DIR CACHE_DIR
set -euo pipefail
cpack=$1 build_dir=$2 scratch=$3 cache=$4
here=$(cd "$(dirname "$0")" && pwd)

skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "the install test needs root (debootstrap, chroot, mounts)"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
if [ -z "${FENU_INSTALL_TEST_NAMESPACE:-}" ]; then
  # In a chroot whose / is no mount point of its own, no mount under it can be made private.
  said=$(unshare --mount --propagation private true 2>&1) ||
    skip "no private mount namespace can be made here (${said:-unshare --mount fails})"
  FENU_INSTALL_TEST_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || skip "/etc/os-release names no release codename"
source_line=$(python3 "$here/lib/apt_mirror.py" "$suite") ||
  skip "no apt source of this machine serves $suite"
mirror=${source_line%%$'\t'*} keyring=${source_line#*$'\t'}

# shellcheck source=SCRIPTDIR/lib/xvfb.sh
source "$here/lib/xvfb.sh"

# shellcheck source=SCRIPTDIR/lib/checks.sh
source "$here/lib/checks.sh"
started=$SECONDS
root=$scratch/root
fenu_pid=

# Unmounts what is mounted under the work root, deepest first; the root is deleted only when
# nothing is mounted under it any more, so that rm can never reach into the host.
release_root() {
  [ -d "$root" ] || return 0
  local mounts
  mounts=$(awk -v r="$root" '$5 == r || index($5, r "/") == 1 {print $5}' /proc/self/mountinfo | sort -r)
  for m in $mounts; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
  if awk -v r="$root" '$5 == r || index($5, r "/") == 1 {found = 1} END {exit !found}' /proc/self/mountinfo; then
    echo "install test: mounts left under $root; it is kept" >&2
    return 1
  fi
  rm -rf --one-file-system "$root"
}
weston_pid=
stop_weston() {
  if [ -n "$weston_pid" ]; then kill "$weston_pid" 2>/dev/null || true; wait "$weston_pid" 2>/dev/null || true; fi
  weston_pid=
}
finish() {
  if [ -n "$fenu_pid" ]; then kill "$fenu_pid" 2>/dev/null || true; wait "$fenu_pid" 2>/dev/null || true; fi
  stop_weston
  xvfb_stop
  release_root || true
}

in_root() {  # in_root COMMAND...: run in the work root with a clean environment
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}

mkdir -p "$scratch" "$cache"
release_root
"$cpack" --config "$build_dir/CPackConfig.cmake" -G DEB -B "$scratch/deb" >/dev/null
shopt -s nullglob
debs=("$scratch"/deb/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL one .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}

# The fresh root, made once: a half-made one (no marker) is made again.
base=$cache/$suite-minbase
if [ ! -e "$base.done" ]; then
  rm -rf --one-file-system "$base"
  echo "install test: debootstrap --variant=minbase $suite (once; kept in $cache)"
  made=$SECONDS
  keyring_option=()
  [ -n "$keyring" ] && keyring_option=(--keyring="$keyring")
  debootstrap --variant=minbase "${keyring_option[@]}" "$suite" "$base" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log"; echo "FAIL debootstrap"; exit 1; }
  touch "$base.done"
  echo "install test: debootstrap took $((SECONDS - made)) s"
else
  echo "install test: the debootstrap root from $base"
fi

trap finish EXIT
cp -a "$base" "$root"
mkdir -p "$cache/archives/partial"
mount -t proc proc "$root/proc"
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp "$deb" "$root/tmp/"
in_dir=/tmp/$(basename "$deb")

build_tools="cc gcc c++ g++ make ld as cmake ninja dpkg-buildpackage"
no_build_tool() {
  local tool
  for tool in $build_tools; do
    if in_root sh -c "command -v $tool" >/dev/null; then echo "  $tool found"; return 1; fi
  done
}
check "no compiler or build tool before" no_build_tool
installing=$SECONDS
in_root apt-get update -qq >"$scratch/apt.out" 2>&1 || { cat "$scratch/apt.out"; exit 1; }
# As a user who keeps recommended packages out: what Fenu needs must be in its Depends.
if in_root apt-get install -y -q --no-install-recommends "$in_dir" >>"$scratch/apt.out" 2>&1; then
  echo "ok   apt-get install --no-install-recommends ./$(basename "$deb") ($((SECONDS - installing)) s, $(grep -c '^Setting up' "$scratch/apt.out") packages set up)"
else
  cat "$scratch/apt.out"
  echo "FAIL apt-get install --no-install-recommends ./$(basename "$deb")"
  exit 1
fi
# shellcheck disable=SC2016 # dpkg-query's format, not the shell's
installed=$(in_root dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" {print $2}')
for needed in fenu timgm6mb-soundfont fonts-ipafont-gothic libfluidsynth3 libxft2 libasound2; do
  check "$needed installed" grep -qx -- "$needed" <<<"$installed"
done
for tool in gcc g++ cpp make binutils build-essential dpkg-dev cmake clang libc6-dev; do
  check "no $tool in the root" bash -c "! grep -qx -- '$tool' <<<'$installed'"
done
check "no compiler or build tool after" no_build_tool

# The installed program on the host's Xvfb: the chroot reaches it through its socket.
xvfb_start
trap finish EXIT # xvfb_start sets its own; finish stops the server too
number=${DISPLAY#:}
mkdir -p "$root/tmp/.X11-unix"
touch "$root/tmp/.X11-unix/X$number"
mount --bind "/tmp/.X11-unix/X$number" "$root/tmp/.X11-unix/X$number"
log=$root/tmp/fenu-midi.log
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root DISPLAY="$DISPLAY" \
  FENU_MIDI_LOG=/tmp/fenu-midi.log /usr/bin/fenu >"$scratch/fenu.out" 2>&1 &
fenu_pid=$!
wait_for_line() {  # wait_for_line PATTERN SECONDS: the MIDI log has a line matching PATTERN
  local deadline=$((SECONDS + $2))
  while [ "$SECONDS" -lt "$deadline" ]; do
    grep -qE "$1" "$log" 2>/dev/null && return 0
    sleep 0.05
  done
  return 1
}
if window=$(wait_for_fenu_window 30); then
  echo "ok   the installed fenu shows its window"
  # A is A3, note 57 (0x39): on at full velocity, then off; device 0 is the built-in synth,
  # which exists only with the soundfont installed.
  xdotool windowfocus --sync "$window" keydown a
  check "key A: note on A3 reaches the built-in synth" wait_for_line '^0 short 007F3990 ok$' 30
  xdotool keyup a
  check "key A released: note off" wait_for_line '^0 short 00003990 ok$' 10
  xdotool windowfocus --sync "$window" key Escape
  code=0
  wait_for_exit "$fenu_pid" 20 || code=$?
  fenu_pid=
  check "Esc ends it with exit code 0 (got $code)" test "$code" -eq 0
  # No sound server here: one line says so, and the audio libraries say nothing of their own.
  said=$(wc -l <"$scratch/fenu.out")
  check "it says one line about its sound, no more (got $said)" test "$said" -le 1
else
  echo "FAIL the installed fenu shows its window"
  failures=$((failures + 1))
fi
check "no word about a missing soundfont or font" bash -c "! grep -qE 'no General MIDI soundfont|no font' '$scratch/fenu.out'"
sed 's/^/  | /' "$scratch/fenu.out"

# As a Wayland client of a compositor that draws no frames (weston, as GNOME): libdecor
# frames the window only with a plugin, which libdecor itself merely recommends.
plugin_files=$(cd "$root" && find usr/lib -path '*/libdecor/plugins-1/*.so' | tr '\n' ' ')
check "a libdecor frame plugin installed: ${plugin_files:-none}" test -n "$plugin_files"
if command -v weston >/dev/null; then
  runtime=$scratch/weston-runtime
  mkdir -p "$runtime"
  chmod 700 "$runtime"
  XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --use-pixman --width=800 --height=600 \
    --socket=wayland-fenu --idle-time=0 --no-config >"$scratch/weston.log" 2>&1 &
  weston_pid=$!
  deadline=$((SECONDS + 20))
  while [ ! -S "$runtime/wayland-fenu" ] && kill -0 "$weston_pid" 2>/dev/null &&
    [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
  if [ -S "$runtime/wayland-fenu" ]; then
    mkdir -p "$root/run/wayland"
    chmod 700 "$root/run/wayland"
    touch "$root/run/wayland/wayland-0"
    mount --bind "$runtime/wayland-fenu" "$root/run/wayland/wayland-0"
    log=$root/tmp/fenu-wayland-midi.log
    chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root XDG_RUNTIME_DIR=/run/wayland \
      WAYLAND_DISPLAY=wayland-0 FENU_MIDI_LOG=/tmp/fenu-wayland-midi.log /usr/bin/fenu \
      >"$scratch/fenu-wayland.out" 2>&1 &
    fenu_pid=$!
    frame_plugin_mapped() {
      local deadline=$((SECONDS + $1))
      while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$fenu_pid" 2>/dev/null; do
        grep -q "/libdecor/plugins-1/" "/proc/$fenu_pid/maps" 2>/dev/null && return 0
        sleep 0.05
      done
      return 1
    }
    check "on Wayland the installed fenu starts" wait_for_line '^0 volume ' 30
    check "on Wayland libdecor loads its frame plugin" frame_plugin_mapped 30
    kill -TERM "$fenu_pid" 2>/dev/null || true
    code=0
    wait_for_exit "$fenu_pid" 20 || code=$?
    fenu_pid=
    check "SIGTERM ends it with exit code 0 (got $code)" test "$code" -eq 0
    check "no word from libdecor of a missing plugin" \
      bash -c "! grep -qiE 'no plugins found|no decorations' '$scratch/fenu-wayland.out'"
    sed 's/^/  | /' "$scratch/fenu-wayland.out"
    umount "$root/run/wayland/wayland-0"
    rm -r "$root/run/wayland"
  else
    echo "FAIL weston on the Xvfb made no socket (see $scratch/weston.log)"
    failures=$((failures + 1))
  fi
  stop_weston
else
  echo "skipped: the Wayland run: weston is not installed"
fi
umount "$root/tmp/.X11-unix/X$number"
xvfb_stop

# Purged, nothing of it stays: its files, its dpkg records, anything named after it.
in_root dpkg-query -L fenu >"$scratch/fenu.files"
in_root apt-get purge -y -q fenu >"$scratch/purge.out" 2>&1 || { cat "$scratch/purge.out"; exit 1; }
check "fenu is gone from dpkg's records" \
  bash -c "! chroot '$root' dpkg-query -W -f '\${db:Status-Abbrev}' fenu 2>/dev/null | grep -q '[a-z]'"
left=()
while read -r path; do
  [ -z "$path" ] || [ "$path" = /. ] && continue
  if [ -d "$root$path" ] && [ ! -L "$root$path" ]; then
    # A folder may stay only as another package's.
    in_root dpkg-query -S "$path" >/dev/null 2>&1 || left+=("$path")
  elif [ -e "$root$path" ] || [ -L "$root$path" ]; then
    left+=("$path")
  fi
done <"$scratch/fenu.files"
check "every path the package brought is gone ($(wc -l <"$scratch/fenu.files") listed): ${left[*]}" \
  test ${#left[@]} -eq 0
named=$(cd "$root" && find . -xdev \( -path ./tmp -o -path ./proc -o -path ./var/cache/apt/archives \) -prune \
  -o -iname '*fenu*' -print)
check "no file named after fenu anywhere: $named" test -z "$named"

echo "install test: $((SECONDS - started)) s in all"
[ "$failures" -eq 0 ] && echo "all checks passed" || echo "$failures failed"
[ "$failures" -eq 0 ]
