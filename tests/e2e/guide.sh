#!/usr/bin/env bash
# docs/guide.md runs as written: its ```sh blocks, in order, in a fresh folder, against an
# installation of this build in a temporary prefix (its bin/ first on PATH) and a source tree
# laid out as the guide names it. Every --option the guide mentions must be one that a command's
# help lists.
. "$(dirname "$0")/lib.sh"
{ [ -n "${QV_BUILD_DIR:-}" ] && [ -n "${QV_SOURCE_DIR:-}" ]; } || fail "QV_BUILD_DIR and QV_SOURCE_DIR must be set"
GUIDE="$QV_SOURCE_DIR/docs/guide.md"
[ -s "$GUIDE" ] || fail "no $GUIDE"

# The guide packs a Windows book and signs it: it needs the win32 build and the signing tools.
WINSTUB="${QV_WINDOWS_STUB:-}"
WINVIEWER="$(dirname "$(dirname "$WINSTUB")")/examples/Folivue.exe"
if [ ! -f "$WINSTUB" ] || [ ! -f "$WINVIEWER" ]; then
  echo "SKIP: no win32 build beside this one (${WINSTUB:-QV_WINDOWS_STUB unset}); run make win32"
  exit 77
fi
for tool in openssl osslsigncode; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done

cmake --install "$QV_BUILD_DIR" --prefix "$W/prefix" >"$W/install.log" || { cat "$W/install.log" >&2; fail "install"; }
mkdir -p "$W/src/build/linux/examples" "$W/src/build/win32/examples" "$W/work"
ln -s "$QV_SOURCE_DIR/examples" "$W/src/examples"
cp "$QV_BUILD_DIR/examples/Folivue.exe" "$W/src/build/linux/examples/"
cp "$WINVIEWER" "$W/src/build/win32/examples/"

awk '/^```sh[[:space:]]*$/ { on = 1; next } /^```/ { on = 0; next } on' "$GUIDE" >"$W/commands.sh"
[ "$(grep -c . "$W/commands.sh")" -ge 10 ] || fail "found too few commands in the guide"

note "running the guide's commands"
(cd "$W/work" && env -u DISPLAY -u WAYLAND_DISPLAY PATH="$W/prefix/bin:$PATH" SRC="$W/src" \
  bash -euo pipefail -x "$W/commands.sh" </dev/null) || fail "a command of the guide failed (see above)"
# The books were packed by the installed CLI with the installed stubs.
cmp -n "$(stat -c %s "$W/prefix/share/quorvelin/quorvelin-launcher.exe")" \
  "$W/prefix/share/quorvelin/quorvelin-launcher.exe" "$W/work/sample-book.exe" || fail "Windows book stub"
[ -f "$W/work/reading2/book/index.html" ] || fail "the locked book did not extract"
"$W/prefix/bin/quorvelin" info "$W/work/signed-book.exe" | grep -q '^Signed: yes' || fail "the signed book is not seen as signed"

# The store-as forms, the exclusions and extract's folders did what the guide says of them.
Q="$W/prefix/bin/quorvelin"
[ -f "$W/work/Book-book" ] || fail "pack 'Моя книга/=Book/' did not write Book-book beside the folder"
for f in "$W"/work/*; do
  case "$(basename "$f")" in *=*) fail "a file is named after a SOURCE=NAME argument: $f" ;; esac
done
"$Q" list "$W/work/Book-book" | grep -q '  Book/index.html$' || fail "Book-book does not hold Book/index.html"
"$Q" list "$W/work/trimmed2-book" >"$W/trimmed2.list"
grep -qE 'compass|chapters' "$W/trimmed2.list" && fail "--exclude 'book/pictures/c*' / 'book/chapters' left in: $(cat "$W/trimmed2.list")"
grep -q '  book/pictures/islands.png$' "$W/trimmed2.list" || fail "trimmed2-book lost more than was excluded"
[ -f "$W/work/deeper/still/part/book/pictures/compass.png" ] || fail "extract -C did not make the folders above its target"
if [ -e "$W/work/part2/book/pictures" ] || [ ! -f "$W/work/part2/book/index.html" ]; then
  fail "extract --exclude 'book/pictures'"
fi

# Options named anywhere in the guide exist.
help="$("$W/prefix/bin/quorvelin" --help)"
for c in pack create list extract info test rename remove; do help+="$("$W/prefix/bin/quorvelin" "$c" --help)"; done
while read -r opt; do
  grep -q -- "$opt\b" <<<"$help" || fail "the guide names $opt, which no command has"
done < <(grep -o -- '--[a-z][a-z-]*' "$GUIDE" | sort -u)

echo "e2e guide: every command of the guide ran"
