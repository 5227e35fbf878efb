#!/usr/bin/env bash
# The book maker's Win32 window under Wine with Xvfb, laid out as the Windows zip installs it
# (quorvelin-maker.exe beside quorvelin-launcher.exe): the folder's path typed, the password typed
# twice, Enter for Build, "Try it" answered Yes; the book made is opened with its password and
# its viewer must start from a new folder in `temp` (set inside Windows by the starter, since
# Wine replaces an inherited one). Screenshots: $QV_E2E_OUT/screenshots/maker-wine-*.png.
# QV_E2E_DPI=144 runs it at that display setting (the prefix's LogPixels; the window grows with
# it, so the clicks are scaled): screenshots maker-wine-144-*.png.
. "$(dirname "$0")/winlib.sh"
need_built "$WMAKER" "$WLAUNCHER" "$WVIEWER" "$WSTARTER"
XVFB_TOOLS="xdotool import"
# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
export QV_VIEWER="$WVIEWER"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/gui.sh"
DPI="${QV_E2E_DPI:-96}"
NAME=maker-wine
[ "$DPI" = 96 ] || NAME="maker-wine-$DPI"
px() { echo $(($1 * DPI / 96)); }  # a place in the maker's window, in pixels at 96 dpi, scaled
SHOTS="${QV_E2E_OUT:-$W}/screenshots"
mkdir -p "$SHOTS"
rm -f "$SHOTS/$NAME"-[0-9]-*.png
# A prefix of its own for another display setting, which stays in the prefix's registry.
PREFIXNAME=wineprefix
[ "$DPI" = 96 ] || PREFIXNAME="wineprefix-$DPI"
wine_env "$PREFIXNAME"
"$WINE" "$WSTARTER" >/dev/null 2>&1 || true  # the prefix's first start, before anything is timed
wine_dpi "$WMAKER" "$DPI"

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
shot "$SHOTS/$NAME-1-empty.png"

xdotool windowfocus --sync "$wid"
xdotool mousemove --window "$wid" "$(px 300)" "$(px 24)" click 1
xdotool type --delay 20 "$(winpath "$SRC")"
xdotool key Tab
sleep 1
shot "$SHOTS/$NAME-2-folder.png"

xdotool mousemove --window "$wid" "$(px 200)" "$(px 428)" click 1
xdotool type --delay 20 "Open Sesame"
xdotool key Tab
xdotool type --delay 20 "Open Sesame"
sleep 0.5
shot "$SHOTS/$NAME-3-password.png"
xdotool key Return

for ((i = 0; i < 60; i++)); do
  mapfile -t pids < <(pause_targets)
  kill -STOP "${pids[@]}" 2>/dev/null || true
  if xdotool search --onlyvisible --name '^Making the Windows book$' >/dev/null 2>&1; then
    shot "$SHOTS/$NAME-4-progress.png"
    kill -CONT "${pids[@]}" 2>/dev/null || true
    break
  fi
  kill -CONT "${pids[@]}" 2>/dev/null || true
  sleep 0.05
done

box="$(other_window 'Quorvelin Book Maker' "$wid" 120)" || { cat "$W/stderr" >&2; fail "no message after Build"; }
sleep 0.5
shot "$SHOTS/$NAME-5-made.png"
BOOK="$W/My Book-book.exe"
[ -f "$BOOK" ] || fail "no book at $BOOK"
[ "$(head -c 2 "$BOOK")" = MZ ] || fail "the book is no Windows executable"
cmp -n "$(stat -c %s "$WLAUNCHER")" "$WLAUNCHER" "$BOOK" || fail "the book does not start with the launcher"

xdotool windowfocus --sync "$box"
xdotool key Return
pw="$(find_window 'Enter Password Here\.' 120)" || { cat "$W/stderr" >&2; fail "the book did not start"; }
sleep 0.5
shot "$SHOTS/$NAME-6-try.png"
xdotool windowfocus --sync "$pw"
xdotool type --delay 20 "Open Sesame"
xdotool mousemove --window "$pw" "$(px "$OK_X")" "$(px "$OK_Y")" click 1  # the launcher grows too
wait_for "$MARKER" 120 || fail "the viewer did not run"
got="$(tr -d '\r\n' <"$MARKER")"
case "${got,,}" in
  "$(winpath "$TRY" | tr '[:upper:]' '[:lower:]')\\quorvelin-try-"*"\\my book\\folivue.exe") ;;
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
echo "e2e $NAME: passed; screenshots in $SHOTS"
