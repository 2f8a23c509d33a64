# Sourced: points X and Wine at the session that start.sh made in $session.
session_display() { cat "$session/display"; }
export DISPLAY=":$(session_display)"
export WINEPREFIX="$session/prefix"
export WINEDEBUG=-all
export WINEARCH=win64
# Wine's own dialogs (Mono or Gecko installers, crash reports) would wait for a click.
export WINEDLLOVERRIDES="mscoree,mshtml="
