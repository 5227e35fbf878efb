#!/usr/bin/env bash
# "Try it" in the book maker (FLTK, under Xvfb) on a book that opens a page with the reader's own
# program: when nothing opens the page (here an xdg-open that fails), a window says so over the
# maker, with the page's path and what to do, and the maker stays. The maker is laid out as
# installed (the launcher and the opener beside it), so that it offers the folder's page.
# Screenshot: $QV_E2E_OUT/screenshots/maker-open-not-opened.png.
XVFB_TOOLS="xdotool import"
# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/gui.sh"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.2; done
xdotool getdisplaygeometry >/dev/null 2>&1 || fail "the X display $DISPLAY never answered"
for v in QV_MAKER QV_LAUNCHER QV_OPENER; do [ -n "${!v:-}" ] || fail "$v is not set"; done
SHOTS="${QV_E2E_OUT:-$W}/screenshots"
mkdir -p "$SHOTS"

APP="$W/app"
mkdir -p "$APP"
cp "$QV_MAKER" "$APP/quorvelin-maker"
cp "$QV_LAUNCHER" "$APP/quorvelin-launcher"
cp "$QV_OPENER" "$APP/quorvelin-opener"
SRC="$W/My Pages"
mkdir -p "$SRC"
printf '<html><head><title>Harbour Lights</title></head><body>The keeper.</body></html>\n' \
  >"$SRC/index.html"
STANDIN="$W/standin"; mkdir -p "$STANDIN"
# shellcheck disable=SC2016 # the stand-in's own $1
printf '#!/bin/sh\necho "stand-in xdg-open: $1" >&2\nexit 4\n' >"$STANDIN/xdg-open"
# A desktop that names no program of its own for HTML pages, so the page goes to its opener.
printf '#!/bin/sh\nexit 0\n' >"$STANDIN/xdg-mime"
chmod +x "$STANDIN/xdg-open" "$STANDIN/xdg-mime"
TRY="$W/temp"; mkdir -p "$TRY"

PATH="$STANDIN:$PATH" temp="$TRY" "$APP/quorvelin-maker" "$SRC" 2>"$W/stderr" &
PID=$!
trap 'kill $PID 2>/dev/null; chmod -R u+rwx "$W" 2>/dev/null; rm -rf "$W"' EXIT
wid="$(find_window 'Quorvelin Book Maker' 60)" || { cat "$W/stderr" >&2; fail "no maker window"; }
sleep 1
xdotool windowfocus --sync "$wid"
xdotool key alt+u  # Build
box="$(other_window 'Quorvelin Book Maker' "$wid" 60)" || { cat "$W/stderr" >&2; fail "no message after Build"; }
[ -f "$W/My Pages-book" ] || fail "no book made: $(ls "$W")"
# Try it: Yes (the focused first button).
xdotool windowfocus --sync "$box"
xdotool key Return
said="$(find_window 'Quorvelin' 60)" || { cat "$W/stderr" >&2; fail "no window said the page was not opened"; }
sleep 0.5
shot "$SHOTS/maker-open-not-opened.png"
grep -q "stand-in xdg-open: $(realpath "$TRY")/quorvelin-try-.*/My Pages/index.html" "$W/stderr" \
  || fail "the stand-in was not given the page: $(cat "$W/stderr")"
grep -qF "The book's page could not be opened. The program for it failed; xdg-open ended with status 4." \
  "$W/stderr" || fail "not the words of the window: $(cat "$W/stderr")"
xdotool windowfocus --sync "$said" key Return
for ((i = 0; i < 50; i++)); do
  xdotool search --onlyvisible --name '^Quorvelin$' >/dev/null 2>&1 || break
  sleep 0.2
done
kill -0 "$PID" 2>/dev/null || fail "the maker ended"
note "$(grep -A2 'could not be opened' "$W/stderr" | tr '\n' ' ')"
echo "e2e maker-open: passed; screenshot $SHOTS/maker-open-not-opened.png"
