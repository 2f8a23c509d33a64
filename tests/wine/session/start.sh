#!/usr/bin/env bash
# Starts what the Wine scenarios share: an X display of our own with the Japanese keyboard
# and a fresh Wine prefix served by a wineserver that stays up between scenarios.
# usage: start.sh SESSION_DIR
set -euo pipefail
session=$1
here=$(cd "$(dirname "$0")" && pwd)

# The project's installer: quick when Wine, Xvfb and the X tools are all there.
bash "$here/../../../scripts/setup.sh"

bash "$here/stop.sh" "$session"  # what an interrupted run left
rm -rf "$session"
mkdir -p "$session/prefix"

# Xvfb itself picks a display nobody holds and writes its number, so servers that other
# people run here are never touched. Without -noreset the server would reset, and forget
# the keyboard layout, whenever its last client leaves.
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 \
  3>"$session/display" </dev/null >"$session/xvfb.log" 2>&1 &
echo $! >"$session/xvfb.pid"
for _ in $(seq 100); do
  [ -s "$session/display" ] && break
  kill -0 "$(cat "$session/xvfb.pid")" 2>/dev/null || { cat "$session/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$session/display" ] || { echo "start: Xvfb gave no display in 10 s" >&2; exit 1; }
source "$here/env.sh"
echo "start: display $DISPLAY, prefix $WINEPREFIX"

# Before Wine starts: Wine reads the layout once, when it connects.
setxkbmap -model jp106 -layout jp

# Every output goes to files: a process holding CTest's pipes would keep the test running.
wineserver -p </dev/null >"$session/wineserver.log" 2>&1
timeout 120 wineboot -i </dev/null >"$session/wineboot.log" 2>&1

# The frame and close-box glyphs need Wine's own fonts inside the prefix.
fonts=/usr/share/wine/fonts
cp "$fonts"/tahoma*.ttf "$fonts"/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# No window manager: Wine draws the frames and moves the focus itself. The Japanese labels
# fall back to "MS UI Gothic", which Debian does not have.
cat >"$session/settings.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"MS UI Gothic"="IPAGothic"
REG
timeout 60 wine regedit /S "$session/settings.reg" </dev/null >>"$session/wineboot.log" 2>&1
echo "start: ready"
