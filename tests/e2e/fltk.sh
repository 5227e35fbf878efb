#!/usr/bin/env bash
# The Linux launcher with its FLTK windows under Xvfb: xdotool types a wrong password, answers
# the message, types the right one, and screenshots show the password and progress windows.
XVFB_TOOLS="xdotool import"
# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/gui.sh"
# Under load the X server may not answer yet, or may have lost its display number to another
# server started at the same moment: wait for it, and start once more on a fresh display.
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.2; done
if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
  [ -z "${QV_E2E_XVFB_RETRY:-}" ] || fail "the X display $DISPLAY never answered"
  note "the X display $DISPLAY does not answer; starting again on another one"
  export QV_E2E_XVFB_RETRY=1
  unset QV_E2E_IN_XVFB
  rm -rf "$W"
  exec bash "$0" "$@"
fi
[ -n "${QV_LAUNCHER:-}" ] || fail "QV_LAUNCHER is not set"
SHOTS="${QV_E2E_OUT:-$W}/screenshots"
mkdir -p "$SHOTS"

SRC="$W/src"
make_tree "$SRC" "$QV_VIEWER"
# Enough bytes that the progress window stays up for a screenshot.
for i in ${QV_E2E_LARGE:-1 2 3 4 5 6}; do head -c 60M /dev/urandom >"$SRC/book/pictures/large$i.bin"; done
BOOKDIR="$W/book dir"; T="$W/it's temp"; MARKER="$W/marker"
mkdir -p "$BOOKDIR" "$T"
pack "$SRC" "$BOOKDIR/book" "$QV_LAUNCHER" "Open Sesame"

QV_E2E_MARKER="$MARKER" temp="$T" "$BOOKDIR/book" 2>"$W/stderr" &
PID=$!
gui_password_round fltk "Open Sesame" "$PID" "$SHOTS"
RC=0; wait "$PID" || RC=$?
note "exit $RC; stderr:"; cat "$W/stderr" >&2
[ "$RC" -eq 0 ] || fail "launcher exit code $RC"
wait_for "$MARKER" 10 || fail "the viewer did not run"
[ "$(cat "$MARKER")" = "$(realpath "$T")/reader/Folivue.exe" ] || fail "marker: $(cat "$MARKER")"
same_tree "$SRC" "$T"
only_names "$BOOKDIR" book

# Exit: ends at once with exit status 2, extracts nothing, removes the scratch folder.
EXITDIR="$W/exit"; mkdir -p "$EXITDIR/target"
cp "$BOOKDIR/book" "$EXITDIR/book"
QV_E2E_MARKER="$W/exit-marker" temp="$EXITDIR/target" "$EXITDIR/book" 2>"$W/stderr" &
PID=$!
gui_exit_round fltk-exit "$PID"
RC=0; wait "$PID" || RC=$?
[ "$RC" -eq 2 ] || fail "exit: launcher exit code $RC, expected 2"
only_names "$EXITDIR/target"
only_names "$EXITDIR" book target
[ ! -e "$W/exit-marker" ] || fail "exit: a viewer ran"
echo "e2e fltk: passed; screenshots in $SHOTS"
