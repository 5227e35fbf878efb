#!/usr/bin/env bash
# The Windows launcher under Wine reads the file it was started as, whatever its extension: a book
# copied as Book.com beside another book, Book.exe, extracts its own files and starts its own
# viewer; Book.com alone does the same. Uses the Windows build this machine can run (as wine.sh);
# skipped when it is not there.
. "$(dirname "$0")/winlib.sh"
need_built "$WLAUNCHER" "$WVIEWER" "$WSTARTER"
# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
export QV_VIEWER="$WVIEWER"
. "$(dirname "$0")/lib.sh"
# shellcheck disable=SC2119  # wine_env's one argument is optional: none means the shared prefix
wine_env

"$WINE" "$WSTARTER" >/dev/null 2>&1 || true  # the first start of a prefix takes a while

# Two books with no password (each extracts at once): they differ in top.txt and a page.
make_tree "$W/com" "$WVIEWER"
make_tree "$W/exe" "$WVIEWER"
printf 'the other book\n' >"$W/exe/top.txt"
printf 'Chapter one of the other book.\n' >"$W/exe/book/chapters/one.html"
DIR="$W/books"; mkdir -p "$DIR"
pack "$W/com" "$DIR/Book.com" "$WLAUNCHER"
pack "$W/exe" "$DIR/Book.exe" "$WLAUNCHER"

# run_book WHAT BOOK TEMP: starts BOOK with `temp` TEMP; its viewer must be TEMP's and TEMP must
# hold the Book.com tree, byte for byte.
run_book() {
  mkdir -p "$3"
  wine_book_runs "$1" "$3" "$2" "$W/$1.marker"
  same_tree "$W/com" "$3"
}

run_book beside "$DIR/Book.com" "$W/temp-beside"
note "Book.com beside Book.exe: extracted its own files and started its own viewer"
rm "$DIR/Book.exe"
run_book alone "$DIR/Book.com" "$W/temp-alone"
only_names "$DIR" Book.com
note "Book.com alone: the same"

echo "e2e wine-own-file: passed"
