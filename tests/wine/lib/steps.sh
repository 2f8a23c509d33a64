# shellcheck shell=bash disable=SC2154  # sourced: the caller sets the variables named below
# Sourced: the inputs and checks a scenario table can name, one function each.
# An input returns after sending its X events; a check prints what differs and fails.

# X offset, Y offset into the rectangle "left top right bottom"; the centre when not given.
point_in() {
  local -a r=($1)
  local dx=${2:-$(((r[2] - r[0]) / 2))} dy=${3:-$(((r[3] - r[1]) / 2))}
  echo "$((r[0] + dx)) $((r[1] + dy))"
}

pointer_at() {
  [ "$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | tr '\n' ' ')" = "$1 $2 " ]
}

# Not "mousemove --sync": that waits for a motion, and there is none when the pointer is
# already in place.
click_at() {
  xdotool mousemove "$1" "$2"
  poll 50 pointer_at "$1" "$2" || { echo "click: the pointer did not reach $1,$2" >&2; return 1; }
  xdotool click 1
}

# click device-list|instrument-list|volume-slider [DX DY] | entry N | close-box
step_click() {
  read_probe || return 1
  local -a at
  case $1 in
    device-list | instrument-list | volume-slider)
      at=($(point_in "${probe[$1]}" "${2:-}" "${3:-}")) ;;
    entry)
      # Entry N of the opened list, counted from the first one shown.
      [ "${probe[dropped-list]}" != none ] || { echo "click entry: no list is open" >&2; return 1; }
      local -a list=(${probe[dropped-list]})
      local height=${probe[instrument-list-entry-height]}
      [ "$(dropped_owner)" = device-list ] && height=${probe[device-list-entry-height]}
      at=($(((list[0] + list[2]) / 2)) $((list[1] + 1 + $2 * height + height / 2))) ;;
    close-box)
      # The close box sits at the right end of the caption, inside the frame.
      local -a window=(${probe[window]}) client=(${probe[client]})
      local frame=$((client[0] - window[0]))
      local caption=$((client[1] - window[1] - frame))
      at=($((window[2] - frame - caption / 2 - 1)) $((window[1] + frame + caption / 2))) ;;
    *) echo "click: unknown target $1" >&2; return 1 ;;
  esac
  click_at "${at[0]}" "${at[1]}"
}

# Which combo box the opened list belongs to: the instrument list's opens below it, the
# device list's starts higher up.
dropped_owner() {
  local -a list=(${probe[dropped-list]}) instruments=(${probe[instrument-list]})
  if [ "${list[1]}" -ge "${instruments[3]}" ]; then echo instrument-list; else echo device-list; fi
}

step_key() {
  xdotool key "$@"
}

# Holds the key until the X server has repeated it a few times, counted by an xev of our
# own on the dialog's window, then lets it go.
step_hold() {
  local keycode=$1 presses=0
  xev -id "$fenu_window" -event keyboard </dev/null >"$run_dir/xev.out" 2>&1 &
  local xev_pid=$!
  xdotool keydown "$keycode"
  count_presses() {
    presses=$(grep -A2 '^KeyPress' "$run_dir/xev.out" | grep -c "keycode $keycode " || true)
    [ "$presses" -ge 5 ]
  }
  poll 100 count_presses || true
  xdotool keyup "$keycode"
  kill "$xev_pid" 2>/dev/null || true
  wait "$xev_pid" 2>/dev/null || true
  if [ "$presses" -lt 5 ]; then
    echo "hold: the X server repeated key $keycode only $presses times in 10 s" >&2
    return 1
  fi
}

# expect focus NAME | expect size | expect entries-shown N | expect exit CODE
step_expect() {
  case $1 in
    focus)
      read_probe || return 1
      [ "${probe[focus]}" = "$2" ] || { echo "focus: expected $2, found ${probe[focus]}" >&2; return 1; } ;;
    size)
      # The template's 133 x 64 dialog units at the base units of its font, rounded as
      # MulDiv does.
      read_probe || return 1
      local -a units=(${probe[baseunits]}) client=(${probe[client]})
      local width=$(((133 * units[0] + 2) / 4)) height=$(((64 * units[1] + 4) / 8))
      echo "size: base units ${units[0]} x ${units[1]}, client ${client[2]} x ${client[3]}"
      [ "${client[2]}" = "$width" ] && [ "${client[3]}" = "$height" ] ||
        { echo "size: expected a client area of $width x $height" >&2; return 1; } ;;
    entries-shown)
      # The opened list is as tall as N entries and its two border lines.
      read_probe || return 1
      [ "${probe[dropped-list]}" != none ] || { echo "entries-shown: no list is open" >&2; return 1; }
      local -a list=(${probe[dropped-list]})
      local entry=${probe[$(dropped_owner)-entry-height]}
      local inside=$((list[3] - list[1] - 2))
      echo "entries-shown: the list is $inside pixels inside its border, entries $entry pixels"
      [ "$inside" = "$(($2 * entry))" ] ||
        { echo "entries-shown: expected $2 entries, $(($2 * entry)) pixels" >&2; return 1; } ;;
    exit)
      fenu_wait_exit || { echo "exit: fenu.exe still runs 10 s later" >&2; return 1; }
      [ "$fenu_exit_code" = "$2" ] || { echo "exit: expected code $2, got $fenu_exit_code" >&2; return 1; } ;;
    *) echo "expect: unknown check $1" >&2; return 1 ;;
  esac
}

# A PNG of the dialog and of any list opened beside it, in the run folder.
step_screenshot() {
  read_probe || return 1
  local -a r=(${probe[window]})
  if [ "${probe[dropped-list]}" != none ]; then
    local -a d=(${probe[dropped-list]})
    ((d[0] < r[0])) && r[0]=${d[0]}
    ((d[2] > r[2])) && r[2]=${d[2]}
    ((d[3] > r[3])) && r[3]=${d[3]}
  fi
  local file=$run_dir/$1.png
  timeout 30 import -window root -crop "$((r[2] - r[0]))x$((r[3] - r[1]))+${r[0]}+${r[1]}" +repage "$file"
  echo "screenshot: $file"
}
