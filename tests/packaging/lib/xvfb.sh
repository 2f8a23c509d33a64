# shellcheck shell=bash
# Sourced by the scripts that start the real program: a private Xvfb that picks a free
# display number itself (-displayfd), so parallel runs never meet, stopped when the script ends.

xvfb_stop() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}

xvfb_start() {
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 3>"$number_file" >/dev/null 2>&1 &
  XVFB_PID=$!
  trap xvfb_stop EXIT
  for _ in $(seq 200); do
    grep -q '^[0-9]' "$number_file" && break
    sleep 0.05
  done
  if ! grep -q '^[0-9]' "$number_file"; then
    echo "xvfb: the server did not start" >&2
    rm -f "$number_file"
    return 1
  fi
  DISPLAY=":$(head -n 1 "$number_file")"
  export DISPLAY
  rm -f "$number_file"
}

# Prints the id of the visible window titled Fenu once there is one; fails after $1 seconds.
wait_for_fenu_window() {
  local deadline=$((SECONDS + $1)) window
  while [ "$SECONDS" -lt "$deadline" ]; do
    window=$(xdotool search --onlyvisible --name '^Fenu$' 2>/dev/null | head -n 1) || true
    if [ -n "$window" ]; then
      echo "$window"
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# Waits up to $2 seconds for process $1 to end and returns its exit code (124 if it did not).
wait_for_exit() {
  local pid=$1 deadline=$((SECONDS + $2))
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 124
  fi
  local code=0
  wait "$pid" || code=$?
  return "$code"
}

# Waits up to $1 seconds for the command after it to succeed.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# How many override-redirect windows (opened lists) are mapped on the screen.
popup_count() {
  local window count=0
  for window in $(xwininfo -root -children | awk '/^ +0x/ {print $1}'); do
    xwininfo -id "$window" | grep -q 'Override Redirect State: yes' &&
      xwininfo -id "$window" | grep -q 'Map State: IsViewable' && count=$((count + 1))
  done
  echo "$count"
}

popups_are() { [ "$(popup_count)" -eq "$1" ]; }
