#!/usr/bin/env bash
# The book maker's Win32 window under Wine with Xvfb, laid out as the Windows zip installs it
# (quorvelin-maker.exe beside quorvelin-launcher.exe): the folder's path typed, the password typed
# twice, Enter for Build, "Try it" answered Yes; the book made is opened with its password and
# its viewer must start from a new folder in `temp` (set inside Windows by the starter, since
# Wine replaces an inherited one). Screenshots: $QV_E2E_OUT/screenshots/maker-wine-*.png.
ROOT="${QV_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
if [ -z "${QV_WIN_BUILD:-}" ]; then
  if bash "$ROOT/scripts/can-run-32bit.sh" 2>/dev/null; then QV_WIN_BUILD="$ROOT/build/win32"
  else QV_WIN_BUILD="$ROOT/build/win64"; fi
fi
WMAKER="$QV_WIN_BUILD/maker/quorvelin-maker.exe"
WLAUNCHER="$QV_WIN_BUILD/app/quorvelin-launcher.exe"
WVIEWER="$QV_WIN_BUILD/tests/e2e/qv_e2e_viewer.exe"
WSTARTER="$QV_WIN_BUILD/tests/e2e/qv_e2e_starter.exe"
for f in "$WMAKER" "$WLAUNCHER" "$WVIEWER" "$WSTARTER"; do
  [ -f "$f" ] || { echo "SKIP: $f not built"; exit 77; }
done
if [ -z "${QV_E2E_IN_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null && command -v xdotool >/dev/null && command -v import >/dev/null \
    || { echo "SKIP: xvfb-run, xdotool or ImageMagick missing"; exit 77; }
  export QV_E2E_IN_XVFB=1
  exec xvfb-run -a -n $((200 + $$ % 700)) -s "-noreset -screen 0 1024x768x24" bash "$0" "$@"
fi
export QV_VIEWER="$WVIEWER"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/gui.sh"
SHOTS="${QV_E2E_OUT:-$W}/screenshots"
mkdir -p "$SHOTS"
rm -f "$SHOTS"/maker-wine-*.png
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINEPREFIX:-${QV_E2E_OUT:-$W}/wineprefix}"
WINE="$ROOT/scripts/wine-run"
winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
"$WINE" "$WSTARTER" >/dev/null 2>&1 || true  # the prefix's first start, before anything is timed

APP="$W/app"
mkdir -p "$APP"
cp "$WMAKER" "$WLAUNCHER" "$APP/"
SRC="$W/My Book"
mkdir -p "$SRC/chapters" "$SRC/pictures"
cp "$WVIEWER" "$SRC/Folivue.exe"
printf '<html><body>Title page</body></html>\n' >"$SRC/index.html"
printf 'Chapter one.\n' >"$SRC/chapters/one.html"
for i in 1 2 3; do head -c 40M /dev/urandom >"$SRC/pictures/plate$i.bin"; done
TRY="$W/temp"; MARKER="$W/marker"
mkdir -p "$TRY"

QV_E2E_MARKER="$(winpath "$MARKER")" "$WINE" "$WSTARTER" "$(winpath "$TRY")" \
  "$(winpath "$APP/quorvelin-maker.exe")" >"$W/stdout" 2>"$W/stderr" &
PID=$!
PAUSE_PATTERN="$(basename "$W")"
wid="$(find_window 'Quorvelin Book Maker' 120)" || { cat "$W/stderr" >&2; fail "no maker window"; }
sleep 1
shot "$SHOTS/maker-wine-1-empty.png"

xdotool windowfocus --sync "$wid"
xdotool mousemove --window "$wid" 300 24 click 1
xdotool type --delay 20 "$(winpath "$SRC")"
xdotool key Tab
sleep 1
shot "$SHOTS/maker-wine-2-folder.png"

xdotool mousemove --window "$wid" 200 378 click 1
xdotool type --delay 20 "Open Sesame"
xdotool key Tab
xdotool type --delay 20 "Open Sesame"
sleep 0.5
shot "$SHOTS/maker-wine-3-password.png"
xdotool key Return

for ((i = 0; i < 60; i++)); do
  pids="$(pause_targets)"
  kill -STOP $pids 2>/dev/null || true
  if xdotool search --onlyvisible --name '^Making the Windows book$' >/dev/null 2>&1; then
    shot "$SHOTS/maker-wine-4-progress.png"
    kill -CONT $pids 2>/dev/null || true
    break
  fi
  kill -CONT $pids 2>/dev/null || true
  sleep 0.05
done

box=""
for ((i = 0; i < 600; i++)); do
  box="$(xdotool search --onlyvisible --name '^Quorvelin Book Maker$' 2>/dev/null | grep -vx "$wid" | head -n1 || true)"
  [ -n "$box" ] && break
  sleep 0.2
done
[ -n "$box" ] || { cat "$W/stderr" >&2; fail "no message after Build"; }
sleep 0.5
shot "$SHOTS/maker-wine-5-made.png"
BOOK="$W/My Book-book.exe"
[ -f "$BOOK" ] || fail "no book at $BOOK"
[ "$(head -c 2 "$BOOK")" = MZ ] || fail "the book is no Windows executable"
cmp -n "$(stat -c %s "$WLAUNCHER")" "$WLAUNCHER" "$BOOK" || fail "the book does not start with the launcher"

xdotool windowfocus --sync "$box"
xdotool key Return
pw="$(find_window 'Enter Password Here\.' 120)" || { cat "$W/stderr" >&2; fail "the book did not start"; }
sleep 0.5
shot "$SHOTS/maker-wine-6-try.png"
xdotool windowfocus --sync "$pw"
xdotool type --delay 20 "Open Sesame"
xdotool mousemove --window "$pw" $OK_X $OK_Y click 1
wait_for "$MARKER" 120 || fail "the viewer did not run"
got="$(tr -d '\r\n' <"$MARKER")"
case "${got,,}" in
  "$(winpath "$TRY" | tr 'A-Z' 'a-z')\\quorvelin-try-"*"\\my book\\folivue.exe") ;;
  *) fail "the viewer ran from $got" ;;
esac
TRIED="$(ls -d "$TRY"/quorvelin-try-*)"
same_tree "$SRC" "$TRIED/My Book"

# The maker stays open after a build. The runs are serial, so ending every process of this
# prefix ends only this run's.
kill -0 "$PID" 2>/dev/null || fail "the maker ended by itself"
WINESERVER=/usr/lib/wine/wineserver
[ -x "$WINESERVER" ] || WINESERVER=wineserver
"$WINESERVER" -k 2>/dev/null || true
wait "$PID" 2>/dev/null || true
echo "e2e maker-wine: passed; screenshots in $SHOTS"
