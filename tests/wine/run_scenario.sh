#!/usr/bin/env bash
# Runs one scenario table against the real fenu.exe under Wine and compares the calls the
# recording winmm.dll logged with the table.
#
# A table file holds "device ..." lines (the devices the recorder pretends to have, in its
# own format) and then steps: a line "> INPUT" followed by the log lines that input must
# add, in order and nothing else. INPUT is one of
#   start                     run fenu.exe and wait until its dialog shows and has the focus
#   key KEY...                press and release each key (xdotool names or X keycodes)
#   hold KEYCODE              keep the key down until X has repeated it, then release it
#   click TARGET [DX DY]      TARGET: device-list, instrument-list, volume-slider (DX, DY
#                             from its top left corner), entry N of the opened list, close-box
#   expect focus NAME | expect size | expect exit CODE
#   screenshot NAME
# Text after " #" on an input line is a comment. A line "*" in place of the log lines leaves them unchecked.
#
# usage: run_scenario.sh SESSION_DIR FENU_EXE WINMM_DLL PROBE_EXE TABLE RUN_DIR
set -euo pipefail
session=$1 fenu_exe=$2 winmm_dll=$3 probe_exe=$4 table=$5 run_dir=$6
here=$(cd "$(dirname "$0")" && pwd)
source "$here/session/env.sh"
source "$here/lib/fenu.sh"
source "$here/lib/steps.sh"

rm -rf "$run_dir"
mkdir -p "$run_dir"
trap fenu_stop EXIT

# The table, read into parallel arrays: the input of step i and its expected lines.
inputs=()
expected=()
: >"$run_dir/devices.txt"
while IFS= read -r line || [ -n "$line" ]; do
  case $line in
    '' | '#'*) ;;
    'device '*) [ ${#inputs[@]} -eq 0 ] && printf '%s\n' "${line#device }" >>"$run_dir/devices.txt" ;;
    '> '*) step=${line#> }; step=${step%% #*}; inputs+=("${step%"${step##*[! ]}"}"); expected+=("") ;;
    *) expected[-1]+="$line"$'\n' ;;
  esac
done <"$table"

# After an input, A (keycode 38) is pressed and released: its two note lines mark the end of
# everything the input caused, since the dialog handles X events in the order they came.
sentinel_seen() {
  local -a tail
  mapfile -t tail < <(tail -n 2 "$log")
  [ ${#tail[@]} -eq 2 ] &&
    [[ ${tail[0]} == "midiOutShortMsg "*" 0x007F3990 "* && ${tail[1]} == "midiOutShortMsg "*" 0x00003990 "* ]]
}

log_settled() {
  if ! fenu_alive; then return 0; fi
  [ "$(wc -l <"$log")" -ge "$((before + 2))" ] && sentinel_seen
}

run_input() {
  local -a words=($1)
  local verb=${words[0]} arguments=("${words[@]:1}")
  case $verb in
    start) fenu_start ;;
    key) step_key "${arguments[@]}" ;;
    hold) step_hold "${arguments[@]}" ;;
    click) step_click "${arguments[@]}" ;;
    expect) step_expect "${arguments[@]}"; return ;;
    screenshot) step_screenshot "${arguments[@]}"; return ;;
    *) echo "unknown input: $1" >&2; return 1 ;;
  esac || return 1
  fenu_alive || return 0
  xdotool key 38
  poll 100 log_settled || { echo "no sentinel note in the log 10 s after the input" >&2; return 1; }
}

indent() { if [ -n "$1" ]; then sed 's/^/    /' <<<"$1"; else echo "    (nothing)"; fi; }

failed=0
for i in "${!inputs[@]}"; do
  before=0
  [ -n "$log" ] && before=$(wc -l <"$log")
  if ! run_input "${inputs[i]}" 2>&1; then
    echo "FAIL > ${inputs[i]}"
    failed=1
    break
  fi
  mapfile -t added < <(tail -n +"$((before + 1))" "$log")
  if [ ${#added[@]} -ge 2 ] && [[ ${added[-1]} == *" 0x00003990 "* ]]; then
    added=("${added[@]:0:${#added[@]}-2}")
  fi
  got=$(printf '%s\n' "${added[@]}")
  [ ${#added[@]} -eq 0 ] && got=
  want=${expected[i]%$'\n'}
  if [ "$want" = '*' ] || [ "$got" = "$want" ]; then
    echo "ok   > ${inputs[i]}"
  else
    echo "FAIL > ${inputs[i]}"
    echo "  expected:"; indent "$want"
    echo "  the log showed:"; indent "$got"
    failed=1
    break
  fi
done
exit "$failed"
