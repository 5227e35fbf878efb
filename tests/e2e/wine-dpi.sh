#!/usr/bin/env bash
# The Windows launcher's windows at a display setting (QV_E2E_DPI: 96, 120, 144; the prefix's
# LogPixels, in a prefix of its own) under Wine with Xvfb: the password window and the progress
# window grow with the setting as a whole (window, controls, fonts and pictures), so nothing in
# them is clipped. Each window's size is checked against its layout scaled by dpi/96, and
# screenshots of both are kept: $QV_E2E_OUT/screenshots/wine-dpi-DPI-*.png.
. "$(dirname "$0")/winlib.sh"
need_built "$WLAUNCHER" "$WVIEWER" "$WSTARTER"
XVFB_TOOLS="xdotool import"
# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
export QV_VIEWER="$WVIEWER"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/gui.sh"
DPI="${QV_E2E_DPI:-96}"
px() { echo $((($1 * DPI + 48) / 96)); }  # pixels of a layout at 96 dpi, at this setting
NAME="wine-dpi-$DPI"
SHOTS="${QV_E2E_OUT:-$W}/screenshots"
mkdir -p "$SHOTS"
wine_env "wineprefix-dpi-$DPI"
"$WINE" "$WSTARTER" >/dev/null 2>&1 || true  # the prefix's first start, before anything is timed
wine_dpi "$WLAUNCHER" "$DPI"

# The places the password round clicks, scaled.
OK_X="$(px "$OK_X")"; OK_Y="$(px "$OK_Y")"; TEXT_X="$(px "$TEXT_X")"; TEXT_Y="$(px "$TEXT_Y")"

# size_at_least WID WIDTH HEIGHT WHAT: the window is at least WIDTH x HEIGHT (its client area
# at this setting; a frame may add to it) and at most a frame's worth more.
size_at_least() {
  local geometry w h
  geometry="$(xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p')"
  w="${geometry%x*}"; h="${geometry#*x}"
  note "$4: ${w}x$h at $DPI dpi (its layout: $2x$3)"
  if [ "$w" -lt "$2" ] || [ "$h" -lt "$3" ]; then
    fail "$4: ${w}x$h, smaller than its layout at $DPI dpi ($2x$3)"
  fi
  if [ "$w" -gt $(($2 + $(px 24))) ] || [ "$h" -gt $(($3 + $(px 48))) ]; then
    fail "$4: ${w}x$h, far larger than its layout at $DPI dpi ($2x$3)"
  fi
}

SRC="$W/src"
make_tree "$SRC" "$WVIEWER"
for i in 1 2 3; do head -c 50M /dev/urandom >"$SRC/book/pictures/large$i.bin"; done
T="$W/temp"; MARKER="$W/marker"
mkdir -p "$T"
pack "$SRC" "$W/book.exe" "$WLAUNCHER" "Open Sesame"

QV_E2E_MARKER="$(winpath "$MARKER")" "$WINE" "$WSTARTER" "$(winpath "$T")" "$(winpath "$W/book.exe")" \
  >"$W/stdout" 2>"$W/stderr" &
PID=$!
PAUSE_PATTERN="$(basename "$W")"
# The password window: 5820 x 1275 twips of client area, 388 x 85 pixels at 96 dpi.
wid="$(find_window 'Enter Password Here\.' 120)" || { cat "$W/stderr" >&2; fail "no password window"; }
size_at_least "$wid" "$(px 388)" "$(px 85)" "the password window"
gui_password_round "$NAME" "Open Sesame" "$PID" "$SHOTS"
RC=0; wait "$PID" || RC=$?
[ "$RC" -eq 0 ] || { cat "$W/stdout" "$W/stderr" >&2; fail "launcher exit code $RC"; }
ls "$SHOTS/$NAME"-progress-*.png >/dev/null 2>&1 || fail "no screenshot of the progress window"
wait_for "$MARKER" 30 || fail "the viewer did not run"
# The progress window, borderless: 5640 x 4185 twips, 376 x 279 pixels at 96 dpi.
[ "$PROGRESS_SIZE" = "$(px 376)x$(px 279)" ] \
  || fail "the progress window is '$PROGRESS_SIZE', not its layout at $DPI dpi ($(px 376)x$(px 279))"
note "the progress window: $PROGRESS_SIZE at $DPI dpi"
echo "e2e wine-dpi $DPI: passed; screenshots $SHOTS/$NAME-*.png"
