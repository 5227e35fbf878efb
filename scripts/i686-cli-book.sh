#!/usr/bin/env bash
# A book through the real Windows packer (run by scripts/test-i686.sh): the Windows quorvelin.exe
# under Wine packs a small book with the Windows launcher, lists it, prints its details and
# extracts it; the Linux CLI does the same with the same files. The two books must be the same
# bytes, the listings and details the same text (the Windows console ends lines with CR LF, and
# the names a listing shows use each system's separator: the differences allowed), and both
# extracted trees equal to the source.
# Expects QV_WIN_CLI, QV_WIN_LAUNCHER, QV_LINUX_CLI (and WINEPREFIX).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
export QV_CLI="$QV_LINUX_CLI" QV_VIEWER="$QV_WIN_LAUNCHER"
# shellcheck source=../tests/e2e/lib.sh
. "$ROOT/tests/e2e/lib.sh"
WINE="$ROOT/scripts/wine-run"
# shellcheck disable=SC1003  # '\\' is tr's spelling of one backslash
winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }
# Under emulation (QV_I686_LANE=emulated) the wineserver may kill (SIGKILL: 137) the CLI after its
# Windows side has ended, before the emulated process is gone: the exit code is lost, and what the
# run made (the book, the output, the extracted files) is what is checked.
wincli() {
  local rc=0
  "$WINE" "$QV_WIN_CLI" "$@" || rc=$?
  if [ $rc -eq 137 ] && [ "${QV_I686_LANE:-}" = emulated ]; then
    note "quorvelin.exe $1: killed by the wineserver at its end (emulation); its results are checked"
    return 0
  fi
  return $rc
}
crlf_to_lf() { sed 's/\r$//'; }

SRC="$W/src"
make_tree "$SRC" "$QV_WIN_LAUNCHER"
# Sizes around the 32 KiB copy chunk, so the progress arithmetic runs on both.
head -c 32768 /dev/urandom >"$SRC/book/pictures/one-chunk.bin"
head -c 98305 /dev/urandom >"$SRC/book/pictures/three-chunks-and-a-byte.bin"
mkdir -p "$W/linux" "$W/win"

"$QV_LINUX_CLI" pack "$SRC/reader/" "$SRC/book/" "$SRC/top.txt" -o "$W/linux/book.exe" \
  --launcher "$QV_WIN_LAUNCHER" -q
wincli pack "$(winpath "$SRC/reader/")" "$(winpath "$SRC/book/")" "$(winpath "$SRC/top.txt")" \
  -o "$(winpath "$W/win/book.exe")" --launcher "$(winpath "$QV_WIN_LAUNCHER")" -q \
  || fail "the Windows CLI could not pack the book"
[ -f "$W/win/book.exe" ] || fail "the Windows CLI wrote no book"
cmp "$W/linux/book.exe" "$W/win/book.exe" || fail "the two books differ"
note "the books are the same $(stat -c %s "$W/win/book.exe") bytes"

for args in "list" "list --json" "info"; do
  # shellcheck disable=SC2086
  "$QV_LINUX_CLI" $args "$W/linux/book.exe" >"$W/linux.out"
  # shellcheck disable=SC2086
  wincli $args "$(winpath "$W/win/book.exe")" >"$W/win.raw" || fail "the Windows CLI failed: $args"
  crlf_to_lf <"$W/win.raw" >"$W/win.out"
  [ -s "$W/linux.out" ] || fail "the Linux CLI printed nothing for: $args"
  # Shown paths name the book: the Windows one as Windows writes it.
  sed -i "s|$(winpath "$W/win/book.exe" | sed 's/[\\.]/\\&/g')|BOOK|g" "$W/win.out"
  sed -i "s|$W/linux/book.exe|BOOK|g" "$W/linux.out"
  # The names a listing shows are in each system's own spelling ("/" on Linux, "\" on Windows);
  # the stored names ("name" in the JSON) are the same bytes.
  case "$args" in
    list) tr '\134' / <"$W/win.out" >"$W/win.shown" && mv "$W/win.shown" "$W/win.out" ;;
    "list --json") sed -i -E ':a; s/("shown": "[^"\\]*)\\\\/\1\//; ta' "$W/win.out" ;;
  esac
  diff "$W/linux.out" "$W/win.out" >&2 || fail "'$args' differs between the Linux and Windows CLIs"
  note "'$args': same output ($(wc -l <"$W/win.out") lines)"
done

"$QV_LINUX_CLI" extract "$W/linux/book.exe" -C "$W/linux/out" -q
wincli extract "$(winpath "$W/win/book.exe")" -C "$(winpath "$W/win/out")" -q \
  || fail "the Windows CLI could not extract the book"
same_tree "$SRC" "$W/linux/out"
same_tree "$SRC" "$W/win/out"
echo "i686 CLI book: passed"
