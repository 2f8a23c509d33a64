#!/usr/bin/env bash
# Installs, from Debian's archive, whatever this machine lacks to build and test Fenu.
# Safe to run again: it does nothing when everything is present.
set -euo pipefail

packages=(
  # compilers and build tools
  build-essential g++ cmake ninja-build pkg-config python3 clang libclang-rt-14-dev clang-format
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev valgrind
  # the Windows program and its checks
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 icoutils
  # the Windows program under Wine, driven through a virtual X display
  wine64 wine64-preloader wine fonts-wine xvfb xdotool x11-xkb-utils x11-utils imagemagick
  # xrdb, to set Xft.dpi as scaled desktops do
  x11-xserver-utils
  # the Linux desktop build: X11 window, Japanese font, built-in synth
  libx11-dev libxft-dev libfontconfig-dev fonts-ipafont-gothic fonts-dejavu-core
  libfluidsynth-dev libglib2.0-dev timgm6mb-soundfont libasound2-dev
  # the synth's own streams to the desktop's sound servers
  libpipewire-0.3-dev libpulse-dev
  # a private sound server with a null sink, so that the desktop tests hear the synth;
  # a window manager to frame the desktop program in its tests
  pulseaudio pulseaudio-utils openbox
  # a nested X server, for auto-repeat as servers that forward another's keyboard send it
  xserver-xephyr
  # PipeWire as Debian 12's desktops run it, for the tests and the latency benchmark;
  # the X test extension, Debian's fluidsynth program and PipeWire's JACK library (its
  # JACK candidates) for that benchmark
  pipewire pipewire-bin wireplumber pipewire-pulse dbus-daemon libxtst-dev fluidsynth
  pipewire-jack
  # XInput 2, whose key events tell the server's repeats from presses
  libxi-dev
  # Wayland compositors running the desktop program through XWayland, a virtual keyboard
  # and pointer of the tests' own (Wayland's client library and xkbcommon's keymaps),
  # wtype, whose keymap is its own, and weston's demo clients as native windows
  sway xwayland weston wtype libwayland-dev libxkbcommon-dev
  # the dialog on the accessibility bus (libdbus), and Debian's AT-SPI bus, registry and
  # client library for its tests
  libdbus-1-dev at-spi2-core python3-pyatspi
  # the Linux package: its dependencies, Debian's checks of it, its icons' rendering and
  # a fresh Debian root to install it on
  dpkg-dev lintian desktop-file-utils appstream man-db librsvg2-bin debootstrap
  # the Wayland front end (beside the client library, keymaps and compositors above): the
  # protocols' XML, the frame, painting and fonts, the cursor's image; sway's screenshots,
  # for the compositor-drawn frame
  wayland-protocols libdecor-0-dev libdecor-0-plugin-1-cairo libpixman-1-dev libfreetype-dev
  libxcursor-dev grim
  # a compositor that offers fractional scales (and viewports), nested in Xvfb for the
  # Wayland front end's tests at 1.5 and 1.25
  kwin-wayland
  # a cursor theme, as desktops have: the Wayland tests compare the pointer with its arrow
  # (one run goes without, for the program's own arrow)
  adwaita-icon-theme
  # the screen reader users run, beside a small GTK 3 dialog as the reference it speaks
  orca python3-gi gir1.2-gtk-3.0 libatk-adaptor
  # JACK's API and tools on PipeWire: the graph's MIDI peers of the tests and benchmark
  libjack-jackd2-dev jackd2
)

# sway refuses to run as root, and takes clients of its own user only: the tests run it
# and the program as this user.
if ! id fenu-test >/dev/null 2>&1; then
  if [ "$(id -u)" -eq 0 ]; then
    useradd --system --no-create-home --shell /usr/sbin/nologin fenu-test
  else
    sudo useradd --system --no-create-home --shell /usr/sbin/nologin fenu-test
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
# jackd2 conflicts with the libjack-dev that apt picks for libfluidsynth-dev; named in one
# call with libjack-jackd2-dev all of them stay.
case " ${missing[*]} " in
  *" jackd2 "* | *" libjack-jackd2-dev "*) missing+=(libfluidsynth-dev libjack-jackd2-dev jackd2) ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
