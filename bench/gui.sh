#!/usr/bin/env bash
# The GUI cost: the launcher with its FLTK windows against the same launcher in console mode, on
# the same book. Run by bench/run.sh inside xvfb-run (DISPLAY set).
# Usage: gui.sh BOOK SOURCE OUT RES ROUNDS RUNS WARMUP ROOT
set -euo pipefail
BOOK="$1" SRC="$2" OUT="$3" RES="$4" ROUNDS="$5" RUNS="$6" WARMUP="$7" ROOT="$8"
START_SECONDS=${START_SECONDS:-$SECONDS}
# shellcheck source=bench/lib.sh
. "$ROOT/bench/lib.sh"

# xvfb-run may hand over before the server accepts connections.
for _ in $(seq 100); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool getdisplaygeometry >/dev/null 2>&1 || fail "the X server under xvfb-run did not come up"

name="$(basename "$SRC")"
gui_cmd="env DISPLAY=$(q "$DISPLAY") temp=$(q "$OUT/gui") $(q "$BOOK")"
console_cmd="env -u DISPLAY -u WAYLAND_DISPLAY temp=$(q "$OUT/console") $(q "$BOOK")"
for t in gui console; do
  fresh "$OUT/$t"
  cmd="$gui_cmd"; [ "$t" = console ] && cmd="$console_cmd"
  peak_rss_of rss-launcher "$name" "$t" "$cmd"
  same_tree "$SRC" "$OUT/$t/$name" "launcher ($t)"
done
time_group gui "$name" \
  gui "$(prep_fresh "$OUT/gui")" "$gui_cmd" \
  console "$(prep_fresh "$OUT/console")" "$console_cmd"
for t in gui console; do same_tree "$SRC" "$OUT/$t/$name" "launcher ($t)"; done
