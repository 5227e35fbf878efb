#!/usr/bin/env bash
# The Windows launcher and CLI under Wine with folders named outside the ANSI code page (Wine's
# is 1252 here: scripts/wine-run pins the locale). The launcher, kept in a Cyrillic and Greek
# folder with `temp` set inside Windows to a Cyrillic, CJK and Greek one, extracts the book there
# and starts its viewer; the Windows CLI packs from, writes to, reads and extracts into Greek and
# Cyrillic paths. The books' entry names are ASCII. Uses the Windows build this machine can run
# (as wine.sh); skipped when it is not there.
. "$(dirname "$0")/winlib.sh"
need_built "$WLAUNCHER" "$WCLI" "$WVIEWER" "$WSTARTER"
# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
export QV_VIEWER="$WVIEWER"
. "$(dirname "$0")/lib.sh"
# Bash itself handles the names below as UTF-8.
export LC_ALL=C.UTF-8
# shellcheck disable=SC2119  # wine_env's one argument is optional: none means the shared prefix
wine_env

"$WINE" "$WSTARTER" >/dev/null 2>&1 || true  # the first start of a prefix takes a while

# The launcher: a book in "Книги Βιβλία", `temp` "Временная 日本 Ελληνικά". No password: it
# extracts at once and starts the viewer.
SRC="$W/src"
make_tree "$SRC" "$WVIEWER"
BOOKDIR="$W/Книги Βιβλία"; T="$W/Временная 日本 Ελληνικά"; MARKER="$W/marker"
mkdir -p "$BOOKDIR" "$T"
pack "$SRC" "$W/book.exe" "$WLAUNCHER"
mv "$W/book.exe" "$BOOKDIR/книга.exe"
wine_book_runs launcher "$T" "$BOOKDIR/книга.exe" "$MARKER"
same_tree "$SRC" "$T"
only_names "$BOOKDIR" книга.exe
note "launcher: extracted into $T and started the viewer there"

# The CLI: sources below a Cyrillic and Greek folder, the book written into a Greek folder under
# a Cyrillic name, read there, extracted into a Cyrillic folder below a Greek one.
CSRC="$W/Исходники Πηγή"
make_tree "$CSRC" "$WVIEWER"
OUT="$W/Βιβλία"; X="$W/Ελληνικά/распакованная книга"
mkdir -p "$OUT" "$X"
BOOK="$OUT/книга.book"
"$WINE" "$WCLI" pack "$(winpath "$CSRC/reader/")" "$(winpath "$CSRC/book/")" \
  "$(winpath "$CSRC/top.txt")" -o "$(winpath "$BOOK")" --launcher "$(winpath "$WLAUNCHER")" -q \
  >"$W/stdout" 2>"$W/stderr" || { cat "$W/stdout" "$W/stderr" >&2; fail "cli: pack failed"; }
[ -f "$BOOK" ] || fail "cli: pack wrote no book at $BOOK"
only_names "$OUT" книга.book
"$WINE" "$WCLI" info "$(winpath "$BOOK")" >"$W/info" 2>"$W/stderr" \
  || { cat "$W/info" "$W/stderr" >&2; fail "cli: info failed"; }
"$WINE" "$WCLI" list "$(winpath "$BOOK")" >"$W/list" 2>"$W/stderr" \
  || { cat "$W/list" "$W/stderr" >&2; fail "cli: list failed"; }
grep -q 'top\.txt' "$W/list" || { cat "$W/list" >&2; fail "cli: list does not show top.txt"; }
grep -q 'Folivue\.exe' "$W/list" || { cat "$W/list" >&2; fail "cli: list does not show the viewer"; }
"$WINE" "$WCLI" extract "$(winpath "$BOOK")" -C "$(winpath "$X")" -q >"$W/stdout" 2>"$W/stderr" \
  || { cat "$W/stdout" "$W/stderr" >&2; fail "cli: extract failed"; }
same_tree "$CSRC" "$X"
# The same tree (at a plain path) packed by the Linux CLI with the same launcher: the same bytes.
cp -a "$CSRC" "$W/plain-src"
pack "$W/plain-src" "$W/linux.book" "$WLAUNCHER"
cmp "$BOOK" "$W/linux.book" >&2 || fail "cli: the Windows and Linux CLIs packed different bytes"
note "cli: packed from, wrote to, read and extracted into Greek and Cyrillic paths"

echo "e2e wine-unicode: passed"
