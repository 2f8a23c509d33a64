# shellcheck shell=bash disable=SC2154  # sourced: the caller sets the variables named below
# Sourced: points X and Wine at the session that start.sh made in $session, and refuses a
# session that is not running: its display number may by now belong to someone else.
xvfb_pid=$(cat "$session/xvfb.pid" 2>/dev/null || true)
if [ -z "$xvfb_pid" ] || ! kill -0 "$xvfb_pid" 2>/dev/null || [ ! -s "$session/display" ]; then
  echo "no Wine session runs in $session: start it with session/start.sh" >&2
  exit 1
fi
export DISPLAY=":$(cat "$session/display")"
export WINEPREFIX="$session/prefix"
export WINEDEBUG=-all
export WINEARCH=win64
# Wine's own dialogs (Mono or Gecko installers) would wait for a click that never comes.
export WINEDLLOVERRIDES="mscoree,mshtml="
