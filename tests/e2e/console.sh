#!/usr/bin/env bash
# The Linux launcher without a display: the password on standard input, messages on stderr.
# Cases: no password; right password; wrong then right; end of input at the prompt (= Exit).
. "$(dirname "$0")/lib.sh"
[ -n "${QV_LAUNCHER:-}" ] || fail "QV_LAUNCHER is not set"

SRC="$W/src"
make_tree "$SRC" "$QV_VIEWER"

# run_case NAME PASSWORD INPUT: packs a book into its own folder and runs it with `temp` set to a
# fresh folder whose path holds spaces and a quote. Sets BOOKDIR, T, MARKER, ERR, RC.
run_case() {
  local name="$1" password="$2" input="$3"
  BOOKDIR="$W/$name/book dir"
  T="$W/$name/it's temp"
  MARKER="$W/$name/marker"
  ERR="$W/$name/stderr"
  mkdir -p "$BOOKDIR" "$T"
  if [ -n "$password" ]; then pack "$SRC" "$BOOKDIR/book" "$QV_LAUNCHER" "$password"
  else pack "$SRC" "$BOOKDIR/book" "$QV_LAUNCHER"; fi
  RC=0
  printf '%s' "$input" | env -u DISPLAY -u WAYLAND_DISPLAY QV_E2E_MARKER="$MARKER" temp="$T" \
    "$BOOKDIR/book" 2>"$ERR" || RC=$?
  note "$name: exit $RC; stderr:"; cat "$ERR" >&2
}

expect_extracted() {
  [ "$RC" -eq 0 ] || fail "$1: launcher exit code $RC"
  wait_for "$MARKER" 10 || fail "$1: the viewer did not run"
  local want; want="$(realpath "$T")/reader/Folivue.exe"
  [ "$(cat "$MARKER")" = "$want" ] || fail "$1: marker says '$(cat "$MARKER")', expected '$want'"
  same_tree "$SRC" "$T"
  only_names "$BOOKDIR" book  # the scratch folder beside the book is gone
  only_names "$(dirname "$BOOKDIR")" "book dir" "it's temp" marker stderr  # nothing else appeared
  # Private to the reader: files 0600, folders 0700, the viewer 0700.
  [ "$(stat -c %a "$T/reader/Folivue.exe")" = 700 ] || fail "$1: viewer mode $(stat -c %a "$T/reader/Folivue.exe")"
  [ "$(stat -c %a "$T/book/index.html")" = 600 ] || fail "$1: file mode $(stat -c %a "$T/book/index.html")"
  [ "$(stat -c %a "$T/book/chapters")" = 700 ] || fail "$1: folder mode $(stat -c %a "$T/book/chapters")"
  ! grep -q 'corrupt\|could not\|exist' "$ERR" || fail "$1: unexpected error message"
}

run_case nopassword "" ""
expect_extracted nopassword
! grep -q 'Enter Password Here' "$ERR" || fail "nopassword: asked for a password"

run_case password "open sesame" $'open sesame\n'
expect_extracted password
grep -q 'Enter Password Here\.' "$ERR" || fail "password: no prompt"
! grep -q 'wrong Password' "$ERR" || fail "password: wrong-password message for the right one"

run_case retry "Pass" $'pass\nPass \nPass\n'
expect_extracted retry
[ "$(grep -c 'wrong Password chack again' "$ERR")" -eq 2 ] || fail "retry: expected two wrong-password messages"
grep -q 'wrong Password' "$ERR" || fail "retry: no title"

run_case eof "Pass" $'nope\n'
[ "$RC" -eq 0 ] || fail "eof: launcher exit code $RC"
[ "$(grep -c 'wrong Password chack again' "$ERR")" -eq 1 ] || fail "eof: expected one wrong-password message"
only_names "$T"                       # nothing extracted
only_names "$BOOKDIR" book Temp       # Exit leaves the scratch folder ...
only_names "$BOOKDIR/Temp" TempArchive.mar  # ... with its working file
sleep 1
[ ! -e "$MARKER" ] || fail "eof: a viewer ran"

echo "e2e console: all cases passed"
