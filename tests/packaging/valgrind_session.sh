#!/usr/bin/env bash
# Runs the Linux program under valgrind on a private Xvfb for a short scripted session (keys of
# both rows, a held key, the volume keys, a click on each control, then Esc) and fails on any
# memory error or on a leak that our code owns. Leaks inside the X, font and synth libraries
# are suppressed by valgrind.supp, each entry with its reason.
#
# usage: valgrind_session.sh FENU SUPPRESSIONS SCRATCH_DIR
set -euo pipefail
fenu=$1 suppressions=$2 scratch=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/lib/xvfb.sh
source "$here/lib/xvfb.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
log=$scratch/valgrind.log
xvfb_start

# The program logs every call that reaches a MIDI output, so the session shows it played.
export FENU_MIDI_LOG=$scratch/midi.log
valgrind --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes --num-callers=40 \
  --suppressions="$suppressions" --gen-suppressions=all --log-file="$log" \
  "$fenu" >"$scratch/fenu.out" 2>&1 &
pid=$!

# Everything runs some twenty times slower under valgrind.
if ! window=$(wait_for_fenu_window 60); then
  echo "FAIL no window under valgrind"
  kill "$pid" 2>/dev/null || true
  cat "$scratch/fenu.out" "$log"
  exit 1
fi
xdotool windowfocus --sync "$window"
# Keycodes, so the JIS keys play whatever layout the server has: a s d, the JIS ; : ] keys,
# w r, the @ and [ keys.
for key in 38 39 40 47 48 51 25 27 34 35; do
  xdotool key --delay 30 "$key"
done
xdotool keydown 40 sleep 0.5 keyup 40
xdotool key --delay 50 Prior Prior Next
read -r x y width height < <(xdotool getwindowgeometry --shell "$window" |
  awk -F= '/^X=/{x=$2} /^Y=/{y=$2} /^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END{print x, y, w, h}')
# A click in the channel, waited for until it sets the volume; the instrument list opened
# and closed again by two clicks, each waited for; a last note, then Esc.
volume_calls() { { grep -c ' volume ' "$FENU_MIDI_LOG" 2>/dev/null || true; } | grep . || echo 0; }
volume_calls_above() { [ "$(volume_calls)" -gt "$1" ]; }
stop_failed() {
  echo "FAIL $1"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit 1
}
volumes=$(volume_calls)
xdotool mousemove $((x + width / 4)) $((y + height * 3 / 4)) click 1
wait_until 60 volume_calls_above "$volumes" || stop_failed "the slider click set no volume"
xdotool mousemove $((x + width / 2)) $((y + height / 2)) click 1
wait_until 60 popups_are 1 || stop_failed "the instrument list did not open"
xdotool click 1
wait_until 60 popups_are 0 || stop_failed "the instrument list did not close"
xdotool windowfocus --sync "$window" key --delay 50 38 Escape

code=0
wait_for_exit "$pid" 60 || code=$?
echo "exit code $code"
grep -E 'ERROR SUMMARY|definitely lost|indirectly lost|possibly lost' "$log" || true
if [ "$code" -ne 0 ]; then
  cat "$scratch/fenu.out"
  cat "$log"
  exit 1
fi
# The session must have reached the output, or it proved nothing: the D key's note-on and
# note-off, and the reset and close of the port at the end.
for call in 'short 007F3C90' 'short 00003C90'; do
  grep -q "^0 $call " "$scratch/midi.log" || { echo "FAIL the session never sent $call"; exit 1; }
done
if [ "$(tail -n 2 "$scratch/midi.log" | cut -d' ' -f2 | tr '\n' ' ')" != 'reset close ' ]; then
  echo "FAIL the port was not reset and closed at the end"
  exit 1
fi
echo "no memory error and no leak of ours; $(grep -c ' short ' "$scratch/midi.log") short messages sent"
