#!/usr/bin/env bash
# The Windows launcher under Wine with Xvfb: the same password round as the FLTK run, with `temp`
# set inside Windows by a starter program (Wine replaces an inherited one). Uses the Windows
# build this machine can run: build/win32 when it runs 32-bit code, else build/win64. Skipped
# when that build (launcher, stand-in viewer, starter) is not there.
. "$(dirname "$0")/winlib.sh"
need_built "$WLAUNCHER" "$WVIEWER" "$WSTARTER"
XVFB_TOOLS="xdotool import"
# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
export QV_VIEWER="$WVIEWER"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/gui.sh"
SHOTS="${QV_E2E_OUT:-$W}/screenshots"
mkdir -p "$SHOTS"
# shellcheck disable=SC2119  # wine_env's one argument is optional: none means the shared prefix
wine_env

# The first start of a prefix takes a while; do it before anything is timed.
"$WINE" "$WSTARTER" >/dev/null 2>&1 || true

SRC="$W/src"
make_tree "$SRC" "$WVIEWER"
for i in ${QV_E2E_LARGE:-1 2 3 4}; do head -c 50M /dev/urandom >"$SRC/book/pictures/large$i.bin"; done
BOOKDIR="$W/book dir"; T="$W/it's temp"; MARKER="$W/marker"
mkdir -p "$BOOKDIR" "$T"
pack "$SRC" "$BOOKDIR/book.exe" "$WLAUNCHER" "Open Sesame"

QV_E2E_MARKER="$(winpath "$MARKER")" "$WINE" "$WSTARTER" "$(winpath "$T")" "$(winpath "$BOOKDIR/book.exe")" \
  >"$W/stdout" 2>"$W/stderr" &
PID=$!
PAUSE_PATTERN="$(basename "$W")"
gui_password_round wine "Open Sesame" "$PID" "$SHOTS"
RC=0; wait "$PID" || RC=$?
note "exit $RC; output:"; cat "$W/stdout" "$W/stderr" >&2
[ "$RC" -eq 0 ] || fail "launcher exit code $RC"
wait_for "$MARKER" 30 || fail "the viewer did not run"
want="$(winpath "$T")\\reader\\Folivue.exe"
got="$(tr -d '\r\n' <"$MARKER")"
[ "${got,,}" = "${want,,}" ] || fail "marker says '$got', expected '$want'"
rm -f "$MARKER"
same_tree "$SRC" "$T"
only_names "$BOOKDIR" book.exe

# Exit: ends at once with exit status 2, extracts nothing, removes the scratch folder.
EXITDIR="$W/exit"; mkdir -p "$EXITDIR/target"
cp "$BOOKDIR/book.exe" "$EXITDIR/book.exe"
QV_E2E_MARKER="$(winpath "$W/exit-marker")" "$WINE" "$WSTARTER" "$(winpath "$EXITDIR/target")" \
  "$(winpath "$EXITDIR/book.exe")" >"$W/stdout" 2>"$W/stderr" &
PID=$!
gui_exit_round wine-exit "$PID"
RC=0; wait "$PID" || RC=$?
[ "$RC" -eq 2 ] || fail "exit: launcher exit code $RC, expected 2"
only_names "$EXITDIR/target"
only_names "$EXITDIR" book.exe target
[ ! -e "$W/exit-marker" ] || fail "exit: a viewer ran"
# A truncated book (an interrupted download): the message box names the book, nothing runs,
# exit status 1, no scratch folder left.
TRUNCDIR="$W/truncated"; mkdir -p "$TRUNCDIR/target"
head -c -3000 "$BOOKDIR/book.exe" >"$TRUNCDIR/book.exe"
# refused_run WHAT MARKER TEMP BOOK SHOT: the book, started with `temp` TEMP (Windows form, ""
# for empty), shows one message box (its screenshot SHOT), ends with status 1 once it is closed.
refused_run() {
  local what="$1" marker="$2" temp="$3" book="$4" shot="$5" pid rc i
  QV_E2E_MARKER="$(winpath "$marker")" "$WINE" "$WSTARTER" "$temp" "$(winpath "$book")" \
    >"$W/stdout" 2>"$W/stderr" &
  pid=$!
  # Under a loaded machine Wine's first message box of a fresh process can take long: wait while
  # the launcher runs, and say what it left if the box never comes.
  wid="$(find_window 'Quorvelin' 120)" || {
    if kill -0 "$pid" 2>/dev/null; then note "$what: the launcher is still running"
    else note "$what: the launcher has ended"; fi
    cat "$W/stdout" "$W/stderr" >&2
    fail "$what: no message box"
  }
  import -window root "$shot" || true
  xdotool windowfocus --sync "$wid" key Return
  for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  rc=0; wait "$pid" || rc=$?
  [ "$rc" -eq 1 ] || fail "$what: launcher exit code $rc, expected 1"
}
refused_run truncated "$W/trunc-marker" "$(winpath "$TRUNCDIR/target")" "$TRUNCDIR/book.exe" \
  "$SHOTS/wine-truncated.png"
only_names "$TRUNCDIR/target"
only_names "$TRUNCDIR" book.exe target
[ ! -e "$W/trunc-marker" ] || fail "truncated: a viewer ran"
# `temp` empty (as not set): the launcher reads `temp` alone on Windows, so it says the folder does
# not exist (the temp variable is not set), writes nothing, starts nothing: exit status 1. It
# never falls back to another folder the system knows (TMP is still set here).
NOTEMPDIR="$W/notemp"; mkdir -p "$NOTEMPDIR"
make_tree "$W/small" "$WVIEWER"
pack "$W/small" "$NOTEMPDIR/book.exe" "$WLAUNCHER"
refused_run "no temp" "$W/notemp-marker" "" "$NOTEMPDIR/book.exe" "$SHOTS/wine-no-temp.png"
only_names "$NOTEMPDIR" book.exe
[ ! -e "$W/notemp-marker" ] || fail "no temp: a viewer ran"

echo "e2e wine: passed; screenshots in $SHOTS"
