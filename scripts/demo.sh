#!/usr/bin/env bash
# Packs the sample book (examples/book and the sample viewer) into a packaged e-book with the
# quorvelin CLI and runs it, extracting into a fresh folder: windows when a display is
# available, the terminal otherwise. Then the same pages as a book without a viewer program of
# its own (pack --open): it opens the first page with the reader's default program, or says which
# file to open. `make demo` builds the Linux tree first.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${QV_BUILD_DIR:-$ROOT/build/linux}"
CLI="$BUILD/tools/quorvelin/quorvelin"
STUB="$BUILD/app/quorvelin-launcher"
VIEWER="$BUILD/examples/Folivue.exe"
OPENER="$BUILD/opener/quorvelin-opener"
for f in "$CLI" "$STUB" "$VIEWER" "$OPENER"; do
  [ -x "$f" ] || { echo "demo: $f is missing; run 'make linux' first" >&2; exit 1; }
done

OUT="$BUILD/demo"
mkdir -p "$OUT"
BOOK="$OUT/sample-book"
echo "demo: packing examples/book and the sample viewer into $BOOK"
"$CLI" pack "$VIEWER" "$ROOT/examples/book/" -o "$BOOK" --launcher "$STUB" -q
"$CLI" list "$BOOK"

TARGET="$(mktemp -d "${TMPDIR:-/tmp}/quorvelin-demo.XXXXXX")"
echo "demo: running the book; it extracts into $TARGET"
temp="$TARGET" "$BOOK"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: the sample viewer shows the book's first page in its own window"
else
  # Without a display the viewer prints the page on this terminal: let it finish first.
  for _ in $(seq 50); do
    pgrep -f -- "$TARGET/Folivue.exe" >/dev/null || break
    sleep 0.1
  done
fi
echo "demo: the extracted book is in $TARGET"

PAGES="$OUT/pages-book"
echo "demo: packing examples/book alone into $PAGES, opening index.html with your default program"
"$CLI" pack --open index.html "$ROOT/examples/book/" -o "$PAGES" --launcher "$STUB" --opener "$OPENER" -q
"$CLI" info "$PAGES" | grep '^Opens:'
PAGESTARGET="$(mktemp -d "${TMPDIR:-/tmp}/quorvelin-demo.XXXXXX")"
temp="$PAGESTARGET" "$PAGES"
sleep 1  # the opener speaks after the launcher has ended
echo "demo: the second book is in $PAGESTARGET"
