#!/usr/bin/env bash
# The Debian package of this build, unpacked the way dpkg does (dpkg -x) into a temporary root:
# its files, its control fields and man page, then books packed by the unpacked CLI with the
# unpacked launcher stubs only (found without --launcher), one of them run with `temp` set to a
# fresh folder.
. "$(dirname "$0")/lib.sh"
[ -n "${QV_BUILD_DIR:-}" ] || fail "QV_BUILD_DIR is not set"
for tool in cpack dpkg dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

note "making the Debian package of $QV_BUILD_DIR"
(cd "$QV_BUILD_DIR" && cpack -G DEB -B "$W/pkg") >"$W/cpack.log" 2>&1 || { cat "$W/cpack.log" >&2; fail "cpack failed"; }
debs=("$W"/pkg/*.deb)
{ [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ]; } || fail "expected one .deb, got: ${debs[*]}"
DEB="${debs[0]}"

ROOT="$W/root"
dpkg -x "$DEB" "$ROOT"
note "package contents:"; (cd "$ROOT" && find . -type f | LC_ALL=C sort) >&2

CLI="$ROOT/usr/bin/quorvelin"
STUB="$ROOT/usr/share/quorvelin/quorvelin-launcher"
WINSTUB="$ROOT/usr/share/quorvelin/quorvelin-launcher.exe"
[ -x "$CLI" ] || fail "no executable usr/bin/quorvelin"
[ -x "$STUB" ] || fail "no executable usr/share/quorvelin/quorvelin-launcher"
for doc in README.md guide.md format.md security.md; do
  [ -s "$ROOT/usr/share/doc/quorvelin/$doc" ] || fail "no usr/share/doc/quorvelin/$doc"
done
MAN="$ROOT/usr/share/man/man1/quorvelin.1.gz"
[ -s "$MAN" ] || fail "no man page"
zcat "$MAN" | grep -q '^\.SH COMMANDS' || fail "the man page has no COMMANDS section"
zcat "$MAN" | grep -q -- '--target' || fail "the man page does not describe pack --target"
# The book maker, with its menu entry and icon.
[ -x "$ROOT/usr/bin/quorvelin-maker" ] || fail "no executable usr/bin/quorvelin-maker"
DESKTOP="$ROOT/usr/share/applications/quorvelin-maker.desktop"
[ -s "$DESKTOP" ] || fail "no desktop entry for the maker"
grep -qx 'Exec=quorvelin-maker' "$DESKTOP" || fail "the desktop entry does not start quorvelin-maker"
grep -qx 'Icon=quorvelin-maker' "$DESKTOP" || fail "the desktop entry names no icon"
[ -s "$ROOT/usr/share/icons/hicolor/32x32/apps/quorvelin-maker.png" ] || fail "no icon for the maker"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$DESKTOP" >&2 || fail "the desktop entry is not valid"
fi
[ "$(dpkg-deb -f "$DEB" Package)" = quorvelin ] || fail "package name $(dpkg-deb -f "$DEB" Package)"
dpkg-deb -f "$DEB" Depends | grep -q 'libc6' || fail "Depends lacks libc6: $(dpkg-deb -f "$DEB" Depends)"
[ "$(dpkg-deb -f "$DEB" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"


SRC="$W/src"
make_tree "$SRC" "$QV_VIEWER"
BOOKDIR="$W/run"
T="$W/run-temp"
mkdir -p "$BOOKDIR" "$T"
# A clean environment: the unpacked CLI finds its stub in ../share/quorvelin by itself.
env -i PATH=/usr/bin:/bin HOME="$W" "$CLI" pack "$SRC/reader/" "$SRC/book/" "$SRC/top.txt" \
  -o "$BOOKDIR/book" -q || fail "the installed CLI could not pack"
cmp -n "$(stat -c %s "$STUB")" "$STUB" "$BOOKDIR/book" || fail "the book does not start with the installed stub"
"$CLI" info "$BOOKDIR/book" | grep -q '^Type: packaged e-book' || fail "info does not see a packaged e-book"
# The opener is installed beside the stub and found the same way: a book of pages alone.
[ -x "$ROOT/usr/share/quorvelin/quorvelin-opener" ] || fail "no executable usr/share/quorvelin/quorvelin-opener"
env -i PATH=/usr/bin:/bin HOME="$W" "$CLI" pack --open index.html "$SRC/book/" -o "$BOOKDIR/pages-book" -q \
  || fail "the installed CLI could not pack with --open"
"$CLI" info "$BOOKDIR/pages-book" | grep -qxF 'Opens: book\index.html, with the reader'"'"'s default program' \
  || fail "the book made with --open does not open its page"

RC=0
env -u DISPLAY -u WAYLAND_DISPLAY QV_E2E_MARKER="$W/marker" temp="$T" "$BOOKDIR/book" \
  </dev/null 2>"$W/stderr" || RC=$?
cat "$W/stderr" >&2
[ "$RC" -eq 0 ] || fail "the book exited with $RC"
wait_for "$W/marker" 10 || fail "the viewer did not run"
[ "$(cat "$W/marker")" = "$(realpath "$T")/reader/Folivue.exe" ] || fail "marker says '$(cat "$W/marker")'"
same_tree "$SRC" "$T"

# The Windows stub, when the build that made the package had one.
if [ -n "${QV_WINDOWS_STUB:-}" ] && [ -f "$QV_WINDOWS_STUB" ]; then
  cmp "$QV_WINDOWS_STUB" "$WINSTUB" || fail "the packaged Windows stub differs from $QV_WINDOWS_STUB"
  # The stand-in viewer is a Linux program: refused for a Windows book unless asked for (this
  # book is only looked at, never run).
  ! "$CLI" pack --target windows "$SRC/reader/" "$SRC/book/" -o "$BOOKDIR/book.exe" -q 2>"$W/err" \
    || fail "a Linux viewer was packed into a Windows book"
  grep -q -- '--allow-foreign-viewer' "$W/err" || fail "no word of the foreign viewer: $(cat "$W/err")"
  "$CLI" pack --target windows "$SRC/reader/" "$SRC/book/" -o "$BOOKDIR/book.exe" -q \
    --allow-foreign-viewer || fail "the installed CLI could not pack a Windows book"
  "$CLI" info "$BOOKDIR/book.exe" | grep -q '^Platform: windows (x86)$' || fail "info does not name the platform"
  cmp -n "$(stat -c %s "$WINSTUB")" "$WINSTUB" "$BOOKDIR/book.exe" || fail "the Windows book does not start with the installed stub"
  [ "$(head -c 2 "$BOOKDIR/book.exe")" = MZ ] || fail "the Windows book is no Windows executable"
else
  note "no Windows stub was built (${QV_WINDOWS_STUB:-unset}): the package carries the Linux one only"
  [ ! -e "$WINSTUB" ] || fail "a Windows stub appeared from nowhere"
  ! "$CLI" pack --target windows "$SRC/reader/" -o "$BOOKDIR/none.exe" -q 2>"$W/err" || fail "packed without a stub"
  grep -q 'launcher not found' "$W/err" || fail "no 'launcher not found' message"
fi

echo "e2e install: the package installs, and its files pack and run a book"
