# Shared by the end-to-end scripts: a fresh work folder, a test tree, packing, and the checks.
# Expects QV_LAUNCHER, QV_CLI, QV_VIEWER (and QV_HOSTILE) from CTest.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "--- $*" >&2; }

for v in QV_CLI QV_VIEWER; do
  [ -n "${!v:-}" ] || fail "$v is not set (run through ctest)"
done

W="$(mktemp -d "${TMPDIR:-/tmp}/qv-e2e.XXXXXX")"
trap 'chmod -R u+rwx "$W" 2>/dev/null; rm -rf "$W"' EXIT

# make_tree DIR VIEWER: a book's source tree with the stand-in viewer in a subfolder, nested
# folders, a name with a space, an empty file and a binary file.
make_tree() {
  local d="$1" viewer="$2"
  mkdir -p "$d/reader" "$d/book/pictures" "$d/book/chapters/deep"
  cp "$viewer" "$d/reader/Folivue.exe"
  printf '<html><body>Title page</body></html>\n' >"$d/book/index.html"
  printf 'Chapter one.\n' >"$d/book/chapters/one.html"
  printf 'Deep note.\n' >"$d/book/chapters/deep/note with space.txt"
  : >"$d/book/chapters/deep/empty.dat"
  head -c 100000 /dev/urandom >"$d/book/pictures/noise.bin"
  printf 'top level file\n' >"$d/top.txt"
}

# pack SRC BOOK LAUNCHER [PASSWORD]: packs SRC/reader/, SRC/book/ and SRC/top.txt.
pack() {
  local src="$1" out="$2" stub="$3"
  if [ $# -ge 4 ]; then
    printf '%s\n' "$4" | "$QV_CLI" pack "$src/reader/" "$src/book/" "$src/top.txt" -o "$out" \
      --launcher "$stub" --password-stdin -q >/dev/null
  else
    "$QV_CLI" pack "$src/reader/" "$src/book/" "$src/top.txt" -o "$out" --launcher "$stub" -q >/dev/null
  fi
  [ -f "$out" ] || fail "pack wrote no book"
  chmod 0755 "$out"
}

# same_tree A B: the two trees hold the same names and the same bytes.
same_tree() {
  diff -r "$1" "$2" >&2 || fail "extracted tree differs from the source ($1 vs $2)"
  local a b
  a="$(cd "$1" && find . | LC_ALL=C sort)"
  b="$(cd "$2" && find . | LC_ALL=C sort)"
  [ "$a" = "$b" ] || fail "extracted names differ: $(diff <(echo "$a") <(echo "$b"))"
}

# wait_for FILE SECONDS
wait_for() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# names_in DIR: the names of DIR's entries, hidden ones too, one a line.
names_in() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n'; }

# only_names DIR NAME...: DIR holds exactly these entries.
only_names() {
  local d="$1"; shift
  local got want
  got="$(names_in "$d" | LC_ALL=C sort | tr '\n' ' ')"
  want=""
  [ $# -eq 0 ] || want="$(printf '%s\n' "$@" | LC_ALL=C sort | tr '\n' ' ')"
  [ "$got" = "$want" ] || fail "$d holds [$got], expected [$want]"
}
