#!/usr/bin/env bash
# The Linux launcher without a display: the password on standard input, messages on stderr.
# Cases: no password; right password; wrong then right; end of input at the prompt (= Exit);
# a truncated book; the process ended by a signal at the prompt; starts of one book at once; a
# full disk (root only: tmpfs); a display named on a machine without the X libraries (where the
# launcher loads them itself).
# Exit status: 0 viewer started, 1 failure, 2 the reader left.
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
  printf '%s' "$input" | env -u DISPLAY -u WAYLAND_DISPLAY "${CASE_ENV[@]}" QV_E2E_MARKER="$MARKER" temp="$T" \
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

CASE_ENV=()  # more of the environment for run_case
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

# DISPLAY set, but dlopen finds nothing: said on stderr, and the book opens on the terminal.
if [ -n "${QV_NO_DLOPEN:-}" ]; then
  CASE_ENV=(DISPLAY=:0 LD_PRELOAD="$QV_NO_DLOPEN")
  run_case nolibs "" ""
  CASE_ENV=()
  expect_extracted nolibs
  grep -q 'stand-in: no X libraries on this machine; going on without windows' "$ERR" \
    || fail "nolibs: the missing libraries were not reported"
fi

run_case eof "Pass" $'nope\n'
[ "$RC" -eq 2 ] || fail "eof: launcher exit code $RC, expected 2"
[ "$(grep -c 'wrong Password chack again' "$ERR")" -eq 1 ] || fail "eof: expected one wrong-password message"
only_names "$T"                       # nothing extracted
only_names "$BOOKDIR" book            # the scratch folder went with its working file
sleep 1
[ ! -e "$MARKER" ] || fail "eof: a viewer ran"

# Any folder on the machine: a `temp` of CJK characters, a book kept in a Cyrillic folder, a book
# whose path is not UTF-8. A name stored in the book's code page arrives in UTF-8.
SRC8="$W/src-utf8"
cp -r "$SRC" "$SRC8"
printf 'summer\n' >"$SRC8/book/$(printf '\303\211t\303\251').txt"   # Été.txt
run_at() {  # run_at NAME BOOKDIR TEMP
  local name="$1"; BOOKDIR="$2"; T="$3"; MARKER="$W/$name-marker"; ERR="$W/$name-stderr"
  mkdir -p "$BOOKDIR" "$T"
  pack "$SRC8" "$BOOKDIR/book" "$QV_LAUNCHER"
  RC=0
  env -u DISPLAY -u WAYLAND_DISPLAY QV_E2E_MARKER="$MARKER" temp="$T" "$BOOKDIR/book" </dev/null 2>"$ERR" || RC=$?
  note "$name: exit $RC; stderr:"; cat "$ERR" >&2
  [ "$RC" -eq 0 ] || fail "$name: launcher exit code $RC"
  wait_for "$MARKER" 10 || fail "$name: the viewer did not run"
  [ "$(cat "$MARKER")" = "$(realpath "$T")/reader/Folivue.exe" ] || fail "$name: marker says '$(cat "$MARKER")'"
  same_tree "$SRC8" "$T"
  only_names "$BOOKDIR" book
}
run_at cjk-temp "$W/cjk/book dir" "$W/cjk/$(printf '\346\227\245\346\234\254')"             # 日本
run_at cyrillic-book "$W/$(printf '\320\232\320\275\320\270\320\263\320\270')/book" "$W/cyr-temp"  # Книги
run_at not-utf8-book "$W/$(printf 'b\377d')" "$W/not-utf8-temp"

# An unusable `temp` (a file, not a folder): "Folder doesn't exist" with the reason, nothing
# written anywhere, no viewer.
BOOKDIR="$W/badtemp/book dir"; T="$W/badtemp/not-a-folder"; MARKER="$W/badtemp/marker"; ERR="$W/badtemp/stderr"
mkdir -p "$BOOKDIR"; : >"$T"
pack "$SRC" "$BOOKDIR/book" "$QV_LAUNCHER"
RC=0
env -u DISPLAY -u WAYLAND_DISPLAY QV_E2E_MARKER="$MARKER" temp="$T" "$BOOKDIR/book" </dev/null 2>"$ERR" || RC=$?
note "badtemp: exit $RC; stderr:"; cat "$ERR" >&2
[ "$RC" -eq 1 ] || fail "badtemp: launcher exit code $RC, expected 1"
grep -q "Folder doesn't exist$" "$ERR" || fail "badtemp: no folder message"
grep -qF "$T: " "$ERR" || fail "badtemp: the message does not name the folder"
only_names "$(dirname "$BOOKDIR")" "book dir" not-a-folder stderr
only_names "$BOOKDIR" book
[ ! -s "$T" ] || fail "badtemp: the file named by temp was written"
sleep 1
[ ! -e "$MARKER" ] || fail "badtemp: a viewer ran"

# An interrupted download: the last 3000 bytes missing.
BOOKDIR="$W/truncated/book dir"; T="$W/truncated/temp"; MARKER="$W/truncated/marker"; ERR="$W/truncated/stderr"
mkdir -p "$BOOKDIR" "$T"
pack "$SRC" "$BOOKDIR/book" "$QV_LAUNCHER"
truncate -s -3000 "$BOOKDIR/book"
RC=0
env -u DISPLAY -u WAYLAND_DISPLAY QV_E2E_MARKER="$MARKER" temp="$T" "$BOOKDIR/book" </dev/null 2>"$ERR" || RC=$?
note "truncated: exit $RC; stderr:"; cat "$ERR" >&2
[ "$RC" -eq 1 ] || fail "truncated: launcher exit code $RC, expected 1"
grep -q 'The book is damaged or incomplete$' "$ERR" || fail "truncated: no damaged-book message"
grep -qF "$BOOKDIR/book: " "$ERR" || fail "truncated: the message does not name the book"
only_names "$BOOKDIR" book
sleep 1
[ ! -e "$MARKER" ] || fail "truncated: a viewer ran"

# A passworded book cut short after its launcher image, where its last four bytes happen to point
# inside what is left: at the stored password (the value of the book's own trailer), at the first
# byte, at the middle. Each is told as a cut download; no password is ever asked for.
BOOKDIR="$W/cutpw/book dir"; T="$W/cutpw/temp"; MARKER="$W/cutpw/marker"; ERR="$W/cutpw/stderr"
mkdir -p "$BOOKDIR" "$T"
pack "$SRC" "$W/cutpw/whole" "$QV_LAUNCHER" "open sesame"
size=$(stat -c %s "$W/cutpw/whole")
p=$(od -An -t d4 -j $((size - 4)) -N 4 "$W/cutpw/whole" | tr -d ' ')
for keep in $((p + 40)) $((p + 300)) $(((p + size) / 2)) $((size - 500)); do
  for at in "$p" 1 $((keep / 2)); do
    head -c $((keep - 4)) "$W/cutpw/whole" >"$BOOKDIR/book"
    printf '%b' "$(printf '\\x%02x' $((at & 255)) $((at >> 8 & 255)) $((at >> 16 & 255)) $((at >> 24 & 255)))" \
      >>"$BOOKDIR/book"
    chmod 0755 "$BOOKDIR/book"
    RC=0
    printf 'open sesame\n' | env -u DISPLAY -u WAYLAND_DISPLAY QV_E2E_MARKER="$MARKER" temp="$T" \
      "$BOOKDIR/book" 2>"$ERR" || RC=$?
    what="cut at $keep, last bytes giving $at"
    [ "$RC" -eq 1 ] || { cat "$ERR" >&2; fail "$what: launcher exit code $RC, expected 1"; }
    grep -q 'The book is damaged or incomplete$' "$ERR" || fail "$what: no damaged-book message"
    grep -q ': the book file is incomplete (it ends after .*): download it again$' "$ERR" \
      || { cat "$ERR" >&2; fail "$what: not told as a cut download"; }
    ! grep -q 'Enter Password Here' "$ERR" || fail "$what: asked for a password"
    ! grep -qi 'trailer\|position' "$ERR" || fail "$what: words a reader cannot act on"
    only_names "$BOOKDIR" book
  done
done
note "cut passworded book: 12 cuts told as cut downloads, no password asked for"

# Ended by a signal while it waits at the prompt: the scratch folder goes all the same, and the
# process ends as the signal ends it.
for sig in TERM INT HUP; do
  BOOKDIR="$W/signal-$sig/book dir"; T="$W/signal-$sig/temp"
  mkdir -p "$BOOKDIR" "$T"
  pack "$SRC" "$BOOKDIR/book" "$QV_LAUNCHER" "Pass"
  fifo="$W/signal-$sig/in"; mkfifo "$fifo"
  # A script's background jobs start with SIGINT ignored (and an ignored signal stays ignored):
  # give the launcher the default handling, as an interactive shell would.
  env --default-signal=INT -u DISPLAY -u WAYLAND_DISPLAY temp="$T" "$BOOKDIR/book" <"$fifo" 2>/dev/null &
  pid=$!
  exec 9>"$fifo"  # keeps the prompt waiting
  for ((i = 0; i < 100; i++)); do [ -e "$BOOKDIR/Temp/TempArchive.mar" ] && break; sleep 0.05; done
  [ -e "$BOOKDIR/Temp/TempArchive.mar" ] || fail "signal $sig: no working file while waiting"
  sleep 0.2
  kill -s "$sig" "$pid"
  # A launcher that ignored the signal fails the test instead of hanging it.
  for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; fail "signal $sig: the launcher did not end"; }
  RC=0; wait "$pid" || RC=$?
  exec 9>&-
  [ "$RC" -eq $((128 + $(kill -l "$sig"))) ] || fail "signal $sig: exit code $RC"
  only_names "$BOOKDIR" book
done

# Starts of one book at once (a reader's double click, twice): they share the scratch folder
# beside the book; every viewer starts and whichever run ends last removes the folder. Each run
# extracts into a `temp` of its own. Tried several times: the order the runs end in varies.
BOOKDIR="$W/atonce/book dir"
mkdir -p "$BOOKDIR"
pack "$SRC" "$BOOKDIR/book" "$QV_LAUNCHER"
for n in 2 3 10; do
  for try in 1 2 3 4 5; do
    D="$W/atonce/$n-$try"
    pids=()
    for ((i = 0; i < n; i++)); do
      mkdir -p "$D/temp$i"
      env -u DISPLAY -u WAYLAND_DISPLAY QV_E2E_MARKER="$D/marker$i" temp="$D/temp$i" \
        "$BOOKDIR/book" </dev/null 2>"$D/stderr$i" &
      pids+=($!)
    done
    for ((i = 0; i < n; i++)); do
      RC=0; wait "${pids[$i]}" || RC=$?
      [ "$RC" -eq 0 ] || { cat "$D/stderr$i" >&2; fail "$n at once (try $try): run $i exit code $RC"; }
    done
    for ((i = 0; i < n; i++)); do
      wait_for "$D/marker$i" 10 || fail "$n at once (try $try): viewer $i did not run"
    done
    only_names "$BOOKDIR" book  # no scratch folder left beside the book
  done
  note "$n at once: every viewer started, nothing left beside the book (5 tries)"
done

# A full disk: the extraction folder on a small tmpfs (needs root to mount).
if [ "$(id -u)" = 0 ] && mkdir -p "$W/full" && mount -t tmpfs -o size=64k tmpfs "$W/full" 2>/dev/null; then
  trap 'umount "$W/full" 2>/dev/null || true; chmod -R u+rwx "$W" 2>/dev/null; rm -rf "$W"' EXIT
  BOOKDIR="$W/fullbook"; MARKER="$W/fullbook-marker"; ERR="$W/fullbook-stderr"
  mkdir -p "$BOOKDIR"
  pack "$SRC" "$BOOKDIR/book" "$QV_LAUNCHER"
  RC=0
  env -u DISPLAY -u WAYLAND_DISPLAY QV_E2E_MARKER="$MARKER" temp="$W/full" "$BOOKDIR/book" </dev/null 2>"$ERR" || RC=$?
  note "full disk: exit $RC; stderr:"; cat "$ERR" >&2
  [ "$RC" -eq 1 ] || fail "full disk: launcher exit code $RC, expected 1"
  grep -q 'File could not be written$' "$ERR" || fail "full disk: no write message"
  only_names "$BOOKDIR" book
  sleep 1
  [ ! -e "$MARKER" ] || fail "full disk: a viewer ran on an incomplete book"
  umount "$W/full"
else
  note "full disk: skipped (needs root to mount a tmpfs)"
fi

echo "e2e console: all cases passed"
