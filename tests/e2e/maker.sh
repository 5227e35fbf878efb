#!/usr/bin/env bash
# The book maker with its FLTK window under Xvfb, driven as an author would: the book folder's
# path typed, the password typed twice, Enter for Build, "Try it" answered Yes; the book made is
# then opened with its password and its viewer must start from a fresh temporary folder.
# Screenshots of each state go to $QV_E2E_OUT/screenshots/maker-*.png.
XVFB_TOOLS="xdotool import"
# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/gui.sh"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.2; done
xdotool getdisplaygeometry >/dev/null 2>&1 || fail "the X display $DISPLAY never answered"
for v in QV_MAKER QV_LAUNCHER; do [ -n "${!v:-}" ] || fail "$v is not set"; done
SHOTS="${QV_E2E_OUT:-$W}/screenshots"
mkdir -p "$SHOTS"
rm -f "$SHOTS"/maker-*.png

# The author's folder: a name with a space, the viewer, pages, and enough bytes that the
# progress window stays up for a screenshot.
SRC="$W/My Book"
mkdir -p "$SRC/chapters" "$SRC/pictures"
cp "$QV_VIEWER" "$SRC/Folivue.exe"
printf '<html><body>Title page</body></html>\n' >"$SRC/index.html"
printf 'Chapter one.\n' >"$SRC/chapters/one.html"
for i in 1 2 3; do head -c 40M /dev/urandom >"$SRC/pictures/plate$i.bin"; done
TRY="$W/temp"; MARKER="$W/marker"
mkdir -p "$TRY"

# `temp` is where "Try it" makes the book's fresh folder; the viewer writes its path to MARKER.
QV_E2E_MARKER="$MARKER" temp="$TRY" "$QV_MAKER" --linux-launcher "$QV_LAUNCHER" 2>"$W/stderr" &
PID=$!
trap 'kill $PID 2>/dev/null; chmod -R u+rwx "$W" 2>/dev/null; rm -rf "$W"' EXIT
wid="$(find_window 'Quorvelin Book Maker' 60)" || { cat "$W/stderr" >&2; fail "no maker window"; }
sleep 0.5
shot "$SHOTS/maker-1-empty.png"

# The folder box has the focus: type the path, Tab looks at the folder.
xdotool windowfocus --sync "$wid"
xdotool type --delay 10 "$SRC"
xdotool key Tab
sleep 0.5
shot "$SHOTS/maker-2-folder.png"

# The password twice (the first box at (112, 416), 180 x 24 pixels, below the Stored as row,
# the list and one line of viewer note), Enter is Build.
xdotool mousemove --window "$wid" 200 428 click 1
xdotool type --delay 20 "Open Sesame"
xdotool key Tab
xdotool type --delay 20 "Open Sesame"
sleep 0.3
shot "$SHOTS/maker-3-password.png"
xdotool key Return

# The progress window while the book is written (the maker paused for each frame).
for ((i = 0; i < 30; i++)); do
  kill -STOP "$PID"
  if xdotool search --onlyvisible --name '^Making the Linux book$' >/dev/null 2>&1; then
    shot "$SHOTS/maker-4-progress-$i.png"
    kill -CONT "$PID"
    break
  fi
  kill -CONT "$PID"
  sleep 0.05
done

# The message with the path and size: a second window named like the maker's own.
box="$(other_window 'Quorvelin Book Maker' "$wid" 60)" || { cat "$W/stderr" >&2; fail "no message after Build"; }
sleep 0.3
shot "$SHOTS/maker-5-made.png"
BOOK="$W/My Book-book"
[ -f "$BOOK" ] || fail "no book at $BOOK"
[ -x "$BOOK" ] || fail "the book is not executable"
only_names "$W" "My Book" "My Book-book" temp stderr

# Try it: Yes (the focused first button) runs the book; it asks the password.
xdotool windowfocus --sync "$box"
xdotool key Return
pw="$(find_window 'Enter Password Here\.' 60)" || { cat "$W/stderr" >&2; fail "the book did not start"; }
sleep 0.3
shot "$SHOTS/maker-6-try.png"
xdotool windowfocus --sync "$pw"
xdotool type --delay 20 "Open Sesame"
xdotool mousemove --window "$pw" "$OK_X" "$OK_Y" click 1
wait_for "$MARKER" 60 || fail "the viewer did not run"
RAN="$(cat "$MARKER")"
case "$RAN" in
  "$(realpath "$TRY")"/quorvelin-try-*/"My Book/Folivue.exe") ;;
  *) fail "the viewer ran from $RAN" ;;
esac
same_tree "$SRC" "$(dirname "$RAN")"
kill -0 "$PID" 2>/dev/null || fail "the maker ended"

# Another folder with problems: a link to a folder, a FIFO, a name Windows cannot hold.
BAD="$W/Bad Book"
mkdir -p "$BAD/pics"
cp "$QV_VIEWER" "$BAD/Folivue.exe"
printf 'x' >"$BAD/what?.html"
ln -s pics "$BAD/pics-link"
mkfifo "$BAD/pipe"
xdotool windowfocus --sync "$wid"
xdotool mousemove --window "$wid" 400 24 click 1
xdotool key ctrl+a BackSpace
xdotool type --delay 10 "$BAD"
xdotool key Tab
sleep 0.5
shot "$SHOTS/maker-7-problems.png"
# The first problem row selected: it shows whole under the list.
xdotool mousemove --window "$wid" 300 84 click 1
sleep 0.5
shot "$SHOTS/maker-8-details.png"
echo "e2e maker: passed; screenshots in $SHOTS"
