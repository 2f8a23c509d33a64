# shellcheck shell=bash disable=SC2154  # sourced: the caller sets the variables named below
# Sourced: runs one fenu.exe under the session's Wine and drives it with X events.
# Needs: session (the started session), run_dir, fenu_exe, winmm_dll, probe_exe.

fenu_pid=
fenu_window=
log=

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Waits up to $1 tenths of a second for the command after it to succeed.
poll() {
  local tenths=$1; shift
  local i
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

fenu_alive() { [ -n "$fenu_pid" ] && kill -0 "$fenu_pid" 2>/dev/null; }

# "name values..." lines from the probe, into the array probe[name]="values".
declare -A probe=()
read_probe() {
  probe=()
  local name values code=0
  # Wine's errors kept: a start that fails before the probe's first line says why.
  WINEDEBUG=-all,err+all timeout 30 wine "$probe_exe" </dev/null >"$run_dir/probe.out" \
    2>"$run_dir/probe.err" || code=$?
  # The probe writes DOS line ends.
  while read -r name values; do probe[$name]=${values%$'\r'}; done <"$run_dir/probe.out"
  if [ ! "${probe[window]+set}" ]; then
    echo "probe: no Fenu window (exit code $code)" >&2
    if fenu_alive; then echo "probe: fenu.exe still runs" >&2; else echo "probe: fenu.exe has ended" >&2; fi
    sed 's/^/probe said: /' "$run_dir/probe.out" "$run_dir/probe.err" | head -n 20 >&2
    return 1
  fi
}

dialog_ready() {
  fenu_window=$(xdotool search --onlyvisible --name '^Fenu$' 2>/dev/null | head -n 1) || return 1
  [ -n "$fenu_window" ] && [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$fenu_window" ]
}

# The copy of the exe has the recording DLL beside it; the DLL reads its devices from
# devices.txt and logs to calls.log.
fenu_start() {
  mkdir -p "$run_dir/app"
  cp "$fenu_exe" "$winmm_dll" "$run_dir/app/"
  log=$run_dir/calls.log
  : >"$log"
  FENU_WINMM_DEVICES=$(windows_path "$run_dir/devices.txt") FENU_WINMM_LOG=$(windows_path "$log") \
    WINEDLLOVERRIDES=winmm=n wine "$run_dir/app/fenu.exe" </dev/null >"$run_dir/fenu.out" 2>&1 &
  fenu_pid=$!
  # Keys sent before the dialog shows and holds the focus would be lost.
  if ! poll 300 dialog_ready; then
    echo "fenu.exe: no visible, focused Fenu dialog within 30 s; Wine said:" >&2
    cat "$run_dir/fenu.out" >&2
    return 1
  fi
}

# Bounded; the exit code goes to fenu_exit_code.
fenu_wait_exit() {
  poll 100 eval '! fenu_alive' || return 1
  fenu_exit_code=0
  wait "$fenu_pid" || fenu_exit_code=$?
  fenu_pid=
}

fenu_stop() {
  fenu_alive || return 0
  kill "$fenu_pid" 2>/dev/null || true
  poll 50 eval '! fenu_alive' || kill -9 "$fenu_pid" 2>/dev/null || true
  wait "$fenu_pid" 2>/dev/null || true
  fenu_pid=
}
