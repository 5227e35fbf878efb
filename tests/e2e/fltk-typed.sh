#!/usr/bin/env bash
# The FLTK password window takes typed text beyond ASCII: xdotool types a password whose e acute
# is composed from a dead key (only the input method composes) and that holds a euro sign, and
# the book opens.
XVFB_TOOLS="xdotool"
# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/gui.sh"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.2; done
xdotool getdisplaygeometry >/dev/null 2>&1 || fail "the X display $DISPLAY never answered"
[ -n "${QV_LAUNCHER:-}" ] || fail "QV_LAUNCHER is not set"

PASSWORD="S$(printf '\xc3\xa9')same $(printf '\xe2\x82\xac')5"
SRC="$W/src"; T="$W/temp"; MARKER="$W/marker"
make_tree "$SRC" "$QV_VIEWER"
mkdir -p "$T"
pack "$SRC" "$W/book" "$QV_LAUNCHER" "$PASSWORD"

QV_E2E_MARKER="$MARKER" temp="$T" "$W/book" 2>"$W/stderr" &
PID=$!
wid="$(find_window 'Enter Password Here\.' 60)" || { cat "$W/stderr" >&2; fail "no password window"; }
sleep 0.5
xdotool windowfocus --sync "$wid"
xdotool mousemove --window "$wid" $TEXT_X $TEXT_Y click 1
xdotool type --delay 40 "S"
xdotool key --delay 40 dead_acute e
xdotool type --delay 40 "same $(printf '\xe2\x82\xac')5"
xdotool mousemove --window "$wid" $OK_X $OK_Y click 1
# A password typed wrong shows a message and keeps the launcher waiting.
for ((i = 0; i < 100; i++)); do kill -0 "$PID" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$PID" 2>/dev/null; then
  xdotool search --onlyvisible --name '^wrong Password$' >/dev/null 2>&1 \
    && note "the launcher took the typed password as wrong"
  kill "$PID"
  fail "the launcher did not open the book with the typed password"
fi
RC=0; wait "$PID" || RC=$?
[ "$RC" -eq 0 ] || { cat "$W/stderr" >&2; fail "launcher exit code $RC"; }
wait_for "$MARKER" 10 || fail "the viewer did not run"
same_tree "$SRC" "$T"
echo "e2e fltk-typed: passed"
