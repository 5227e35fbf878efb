# The GUI round shared by the FLTK and Wine runs: find the password window, type a wrong
# password, click Ok, answer the message, type the right one, click Ok, screenshot the progress
# window while the book extracts.
# Places in the password window's client area, in pixels (twips / 15): the text box at
# (8, 24) 377 x 27, Ok at (192, 56) 97 x 25.
OK_X=240; OK_Y=68; TEXT_X=100; TEXT_Y=37
# The progress window's caption: its first title, then each entry's name.
PROGRESS_NAMES='^(Reading Data\.+|reader.*|book.*|top\.txt)$'

# find_window NAME SECONDS: the id of the first visible window with exactly this name. The wait is
# multiplied by QV_E2E_TIMEOUT_SCALE (default 1) for slow runs such as the emulated 32-bit Wine.
find_window() {
  local i id
  for ((i = 0; i < $2 * 5 * ${QV_E2E_TIMEOUT_SCALE:-1}; i++)); do
    id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# other_window NAME WID SECONDS: as find_window, a window other than WID (a message box named
# like the window it belongs to).
other_window() {
  local i id
  for ((i = 0; i < $3 * 5 * ${QV_E2E_TIMEOUT_SCALE:-1}; i++)); do
    id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -vx "$2" | head -n1 || true)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# The processes to pause for a screenshot: the launcher itself, or (Wine) every process whose
# command line holds PAUSE_PATTERN.
pause_targets() {
  if [ -n "${PAUSE_PATTERN:-}" ]; then pgrep -f -- "$PAUSE_PATTERN" || true; else echo "$1"; fi
}

shot() { import -window root "$1" 2>/dev/null || echo "screenshot $1 failed" >&2; }

# gui_password_round PREFIX PASSWORD PID SHOTS: PROGRESS_SIZE is then the progress window's size
# (WIDTHxHEIGHT) when it was seen.
PROGRESS_SIZE=""
gui_password_round() {
  local prefix="$1" password="$2" pid="$3" shots="$4" wid box i progress
  rm -f "$shots/$prefix"-*.png
  wid="$(find_window 'Enter Password Here\.' 60)" || { cat "$W/stderr" >&2; fail "$prefix: no password window"; }
  sleep 0.5
  shot "$shots/$prefix-password.png"
  xdotool windowfocus --sync "$wid"
  xdotool type --delay 20 "wrong one"
  xdotool mousemove --window "$wid" $OK_X $OK_Y click 1
  box="$(find_window 'wrong Password' 20)" || fail "$prefix: no wrong-password message"
  sleep 0.3
  shot "$shots/$prefix-wrong-password.png"
  xdotool windowfocus --sync "$box"
  xdotool key Return
  for ((i = 0; i < 50; i++)); do
    xdotool search --onlyvisible --name '^wrong Password$' >/dev/null 2>&1 || break
    sleep 0.2
  done
  kill -0 "$pid" 2>/dev/null || fail "$prefix: the launcher ended after a wrong password"
  xdotool search --onlyvisible --name '^Enter Password Here\.$' >/dev/null || fail "$prefix: password window gone"
  xdotool windowfocus --sync "$wid"
  xdotool mousemove --window "$wid" $TEXT_X $TEXT_Y click 1
  xdotool key --delay 20 End
  for ((i = 0; i < 12; i++)); do xdotool key BackSpace; done
  xdotool type --delay 20 "$password"
  xdotool mousemove --window "$wid" $OK_X $OK_Y click 1
  # The progress window while the book extracts: the launcher is paused for each screenshot,
  # so a frame shows one consistent state.
  local pids
  for ((i = 0; i < 40; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    mapfile -t pids < <(pause_targets "$pid")
    kill -STOP "${pids[@]}" 2>/dev/null || true
    if progress="$(xdotool search --onlyvisible --name "$PROGRESS_NAMES" 2>/dev/null | head -n1)" &&
      [ -n "$progress" ]; then
      shot "$shots/$prefix-progress-$i.png"
      [ -n "$PROGRESS_SIZE" ] ||
        PROGRESS_SIZE="$(xdotool getwindowgeometry "$progress" | sed -n 's/.*Geometry: //p')"
    fi
    kill -CONT "${pids[@]}" 2>/dev/null || true
    sleep 0.05
  done
}

# gui_exit_round PREFIX PID: clicks Exit in the password window; the launcher must end at once.
EXIT_X=336; EXIT_Y=68
gui_exit_round() {
  local prefix="$1" pid="$2" wid i
  wid="$(find_window 'Enter Password Here\.' 60)" || {
    cat "$W/stderr" >&2
    # shellcheck disable=SC2009  # the full ps lines for the log; pgrep -f would read $W as a pattern
    ps -ef | grep -F "$W" >&2
    fail "$prefix: no password window"; }
  xdotool windowfocus --sync "$wid"
  xdotool mousemove --window "$wid" $EXIT_X $EXIT_Y click 1
  for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.2
  done
  fail "$prefix: Exit did not end the launcher"
}
