#!/usr/bin/env bash
# The reader's side of the hand-off, with a real script viewer:
# - the viewer is started by its own path and holds no descriptor of ours; a child it starts with
#   every descriptor closed reads the page beside it;
# - a shared temp folder (sticky, like /tmp) gets the reader's own quorvelin-<uid> folder (0700);
# - two starts of one book at once both start their viewer (rounds);
# - a signal while a file is new or while it replaces an old one leaves only whole files;
# as root, with made-up users and mounts of its own (skipped with a reason otherwise):
# - a neighbour's folder made in advance is never written into and their program never runs;
# - two users open one book one after the other and both viewers start;
# - a temp folder where programs may not run (noexec) gives way to the cache folder;
# - a book larger than the disk is refused before anything is written;
# - a folder the reader may not write in is named with the way out.
source "$(dirname "$0")/lib.sh"
set -m  # background jobs get SIGINT like a program started at a prompt
[ -n "${QV_LAUNCHER:-}" ] || fail "QV_LAUNCHER is not set (run through ctest)"
unset DISPLAY WAYLAND_DISPLAY temp TEMP XDG_CACHE_HOME
chmod 0755 "$W"

# The viewer: a shell script, as a Linux author writes one around a pager or a browser. It finds
# the book's page from its own path, hands it to a child started with every descriptor above 2
# closed, and logs what it saw to $QV_LOG (one line: its $0, then the child's output).
mkdir -p "$W/src/reader" "$W/src/pages"
cat >"$W/src/reader/Folivue.exe" <<'EOF'
#!/bin/sh
page="$(dirname "$0")/../pages/index.html"
# Descriptors of the launcher's that reached us: a folder, or the book itself.
fds=""
for fd in /proc/$$/fd/*; do
  n="${fd##*/}"
  [ "$n" -gt 2 ] || continue
  if [ -d "$fd" ] || [ "$(readlink "$fd")" = "$QV_BOOK" ]; then fds="$fds $n:$(readlink "$fd")"; fi
done
# A child with no descriptor but the standard three, and no environment: it has only the path.
text="$(/usr/bin/python3 -c 'import subprocess, sys
sys.stdout.write(subprocess.run(["/bin/cat", sys.argv[1]], capture_output=True, env={}).stdout.decode())' "$page")"
printf '%s|%s|ours:%s|pid:%s\n' "$0" "$text" "$fds" "$$" >>"$QV_LOG"
EOF
printf 'The first page.' >"$W/src/pages/index.html"
head -c $((3 * 1024 * 1024)) /dev/urandom >"$W/src/pages/big.bin"
BOOK="$W/book"
"$QV_CLI" pack "$W/src/reader/" "$W/src/pages/" -o "$BOOK" --launcher "$QV_LAUNCHER" -q
chmod 0755 "$BOOK"

# run_book TMPDIR LOG [COMMAND PREFIX...]: runs the book on the terminal; sets RC and ERR.
run_book() {
  local tmp="$1" log="$2"
  shift 2
  ERR="$W/err.$RANDOM"
  RC=0
  env TMPDIR="$tmp" QV_LOG="$log" QV_BOOK="$BOOK" "$@" "$BOOK" </dev/null 2>"$ERR" || RC=$?
}

# viewer_ran LOG FOLDER: the log's last line is the viewer's, started from FOLDER by its path.
viewer_ran() {
  local log="$1" folder="$2" line
  wait_for "$log" 10 || fail "the viewer did not run (stderr: $(cat "$ERR"))"
  line="$(tail -n 1 "$log")"
  [ "${line%%|*}" = "$folder/reader/Folivue.exe" ] || fail "viewer's \$0 is '${line%%|*}', expected $folder/reader/Folivue.exe"
  case "$line" in *"|The first page.|"*) ;; *) fail "the viewer's child did not read the page: $line" ;; esac
  case "$line" in *"|ours:|"*) ;; *) fail "the viewer holds a descriptor of ours: $line" ;; esac
}

me="$(id -u)"

note "a folder of the reader's own: used as it is"
mkdir -m 0700 "$W/own"
run_book "$W/own" "$W/own.log"
[ "$RC" -eq 0 ] || fail "own folder: exit $RC: $(cat "$ERR")"
viewer_ran "$W/own.log" "$W/own"
cmp -s "$W/src/pages/big.bin" "$W/own/pages/big.bin" || fail "own folder: big.bin differs"

note "a shared temp folder: the reader's own folder inside it"
mkdir -m 1777 "$W/shared"
run_book "$W/shared" "$W/shared.log"
[ "$RC" -eq 0 ] || fail "shared folder: exit $RC: $(cat "$ERR")"
viewer_ran "$W/shared.log" "$W/shared/quorvelin-$me"
[ "$(stat -c %a "$W/shared/quorvelin-$me")" = 700 ] || fail "own folder in the shared one is not 0700"
only_names "$W/shared" "quorvelin-$me"

note "two starts at once, both start their viewer"
for round in 1 2 3 4 5; do
  rm -f "$W/twice.log"
  ( env TMPDIR="$W/shared" QV_LOG="$W/twice.log" "$BOOK" </dev/null 2>"$W/twice.err1" ) & a=$!
  ( env TMPDIR="$W/shared" QV_LOG="$W/twice.log" "$BOOK" </dev/null 2>"$W/twice.err2" ) & b=$!
  ra=0; rb=0
  wait "$a" || ra=$?
  wait "$b" || rb=$?
  if [ "$ra" -ne 0 ] || [ "$rb" -ne 0 ]; then
    fail "round $round: exits $ra and $rb: $(cat "$W/twice.err1" "$W/twice.err2")"
  fi
  for _ in $(seq 1 100); do [ -f "$W/twice.log" ] && [ "$(wc -l <"$W/twice.log")" -ge 2 ] && break; sleep 0.05; done
  [ "$(grep -c "^$W/shared/quorvelin-$me/reader/Folivue.exe|The first page.|" "$W/twice.log")" -eq 2 ] ||
    fail "round $round: expected two viewers: $(cat "$W/twice.log")"
done

# Slowed copies (strace delays each copy call; no data changes), a signal once the file being
# written shows: only whole files may stay, and the launcher ends by that signal.
tracee() { cat /proc/"$1"/task/*/children 2>/dev/null | awk '{print $1}'; }
whole_only() {
  local dir="$1" what="$2" f
  left="$(find "$dir" -name '.*.tmp*' -o -name '.big.bin.*')"
  [ -z "$left" ] || fail "$what: left a temporary file: $left"
  for f in pages/big.bin pages/index.html reader/Folivue.exe; do
    [ -e "$dir/$f" ] || continue
    if ! cmp -s "$dir/$f" "$W/src/$f" && ! cmp -s "$dir/$f" "$W/old.big.bin"; then
      fail "$what: $f is not whole ($(stat -c %s "$dir/$f") bytes)"
    fi
  done
}
interrupt_at() {  # SIGNAL FOLDER WHAT PATTERN: signal when a file matching PATTERN shows
  local sig="$1" dir="$2" what="$3" pattern="$4" pid status
  env TMPDIR="$dir" QV_LOG="$W/int.log" strace -f -qq -o /dev/null -e trace=copy_file_range \
    -e inject=copy_file_range:delay_enter=30000 "$BOOK" </dev/null 2>"$W/int.err" & pid=$!
  for _ in $(seq 1 1000); do
    [ -n "$(find "$dir" -name "$pattern" -size +0 2>/dev/null)" ] && break
    sleep 0.01
  done
  [ -n "$(find "$dir" -name "$pattern" 2>/dev/null)" ] || fail "$what: never saw $pattern"
  kill -"$sig" "$(tracee "$pid")"
  status=0; wait "$pid" || status=$?
  [ "$status" -eq $((128 + $(kill -l "$sig"))) ] || fail "$what: status $status after SIG$sig"
  whole_only "$dir" "$what"
}
if command -v strace >/dev/null && strace -qq -o /dev/null true 2>/dev/null; then
  for sig in TERM INT; do
    note "SIG$sig while a new file is written"
    rm -rf "$W/int"; mkdir -m 0700 "$W/int"
    interrupt_at "$sig" "$W/int" "new file ($sig)" big.bin
    [ ! -e "$W/int/pages/big.bin" ] || cmp -s "$W/int/pages/big.bin" "$W/src/pages/big.bin" || fail "new file: cut short"
    note "SIG$sig while an old file is replaced"
    rm -rf "$W/int"; mkdir -m 0700 "$W/int" "$W/int/pages"
    head -c $((2 * 1024 * 1024)) /dev/urandom >"$W/old.big.bin"
    cp "$W/old.big.bin" "$W/int/pages/big.bin"
    interrupt_at "$sig" "$W/int" "replacement ($sig)" '.big.bin.*'
    cmp -s "$W/int/pages/big.bin" "$W/old.big.bin" || fail "replacement: the old file was not kept whole"
  done
else
  note "SKIPPED signals while writing: strace cannot trace here"
fi

note "a relative temp folder named -x: made absolute, never an option to the viewer's interpreter"
mkdir -m 0700 "$W/rel" "$W/rel/-x"
RC=0; (cd "$W/rel" && env TMPDIR=-x QV_LOG="$W/rel.log" QV_BOOK="$BOOK" "$BOOK" </dev/null 2>"$W/rel.err") || RC=$?
ERR="$W/rel.err"
[ "$RC" -eq 0 ] || fail "relative temp: exit $RC: $(cat "$ERR")"
viewer_ran "$W/rel.log" "$W/rel/-x"

if [ "$me" -ne 0 ] || ! setpriv --reuid=1 true 2>/dev/null; then
  note "SKIPPED the neighbour, second user, noexec, full disk and read-only cases: they need root (made-up users, mounts)"
  echo "reader: PASS (partly skipped)"
  exit 0
fi

ANN=12345  # the reader
BOB=12346  # a neighbour
as() { local uid="$1"; shift; setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@"; }
AS_ANN=(setpriv "--reuid=$ANN" "--regid=$ANN" --clear-groups)
AS_BOB=(setpriv "--reuid=$BOB" "--regid=$BOB" --clear-groups)
if ! as $ANN test -x "$W"; then
  note "SKIPPED the cases as other users: they cannot reach $W"
  echo "reader: PASS (partly skipped)"
  exit 0
fi
chmod 0755 "$BOOK"

# The reader's home, where the cache folder goes when the temp folder is not fit.
mkdir -p "$W/home"
chown $ANN "$W/home"
CACHE="$W/home/.cache/quorvelin"

note "a neighbour's folder made in advance in the shared folder: never used, the book opens from the cache folder"
mkdir -m 1777 "$W/pub"
as $BOB mkdir -m 0777 "$W/pub/quorvelin-$ANN"
as $BOB sh -c "printf '#!/bin/sh\necho bob >$W/pub/bob-ran\n' >'$W/pub/bob.sh'; chmod 0755 '$W/pub/bob.sh'"
run_book "$W/pub" "$W/home/ann.log" "${AS_ANN[@]}" env HOME="$W/home"
[ "$RC" -eq 0 ] || fail "neighbour's folder: exit $RC: $(cat "$ERR")"
viewer_ran "$W/home/ann.log" "$CACHE"
grep -q "$W/pub/quorvelin-$ANN belongs to user id $BOB; the book goes to $CACHE" "$ERR" || fail "neighbour's folder: not named with its owner: $(cat "$ERR")"
[ -z "$(ls -A "$W/pub/quorvelin-$ANN")" ] || fail "neighbour's folder was written into"
[ ! -e "$W/pub/bob-ran" ] || fail "a program ran from the neighbour's folder"

note "a link in the place of the reader's folder: never followed, the cache folder instead"
rm -rf "$W/pub/quorvelin-$ANN"
mkdir -m 0777 "$W/bobs"; chown $BOB "$W/bobs"
as $BOB ln -s "$W/bobs" "$W/pub/quorvelin-$ANN"
run_book "$W/pub" "$W/home/ann.log" "${AS_ANN[@]}" env HOME="$W/home"
[ "$RC" -eq 0 ] || fail "link: exit $RC: $(cat "$ERR")"
grep -q "quorvelin-$ANN is a symbolic link; the book goes to $CACHE" "$ERR" || fail "link: not named: $(cat "$ERR")"

# The neighbour exchanges the reader's folder with one of theirs (holding their program in the
# viewer's place) over and over, in a folder they may rename in: a team's shared folder without
# the sticky bit, and a sticky folder that is theirs. Only the last folder of the path is the
# reader's: the whole chain counts, so the book goes to the cache folder and their program never
# runs.
exchanger() {  # A B: exchanges the two folders until killed (or a minute has passed)
  python3 -c 'import ctypes, sys, time
libc = ctypes.CDLL(None, use_errno=True)
a, b = (p.encode() for p in sys.argv[1:3])
end = time.time() + 60
while time.time() < end:
    libc.renameat2(-100, a, -100, b, 2)' "$@"
}
mkdir -m 0777 "$W/team"
mkdir -m 1777 "$W/bobpub"; chown $BOB "$W/bobpub"
for parent in team bobpub; do
  note "the reader's folder in $parent, exchanged by the neighbour: the cache folder (5 rounds)"
  as $ANN mkdir -m 0700 "$W/$parent/ann"
  as $BOB mkdir -p "$W/$parent/bob/reader"
  as $BOB cp "$W/pub/bob.sh" "$W/$parent/bob/reader/Folivue.exe"
  as $BOB sh -c "$(declare -f exchanger); exchanger '$W/$parent/ann' '$W/$parent/bob'" &
  ex=$!
  for round in 1 2 3 4 5; do
    rm -f "$W/home/chain.log"
    run_book "$W/$parent/ann" "$W/home/chain.log" "${AS_ANN[@]}" env HOME="$W/home"
    [ "$RC" -eq 0 ] || fail "$parent round $round: exit $RC: $(cat "$ERR")"
    viewer_ran "$W/home/chain.log" "$CACHE"
    grep -q "the book goes to $CACHE" "$ERR" || fail "$parent round $round: no notice: $(cat "$ERR")"
    [ ! -e "$W/pub/bob-ran" ] || fail "$parent round $round: the neighbour's program ran"
  done
  kill "$ex" 2>/dev/null || true; wait "$ex" 2>/dev/null || true
done
grep -q "$W/team can be written by others" "$W"/err.* || fail "team: the notice does not name the shared folder"
note "a link planted in the reader's own folder is named in the system's spelling, never followed"
mkdir -m 0700 "$W/own2" "$W/own2/pages"
ln -s "$W/src/pages/index.html" "$W/own2/pages/index.html"
run_book "$W/own2" "$W/own2.log"
[ "$RC" -eq 1 ] || fail "planted link: exit $RC"
grep -q "^$W/own2/pages/index.html is a symbolic link, which is not followed$" "$ERR" || fail "planted link: $(cat "$ERR")"
[ "$(cat "$W/src/pages/index.html")" = "The first page." ] || fail "planted link: written through"
[ -z "$(ls -A "$W/bobs")" ] || fail "link: written through"
rm -f "$W/pub/quorvelin-$ANN"

note "the viewer swapped on its mode change: the neighbour cannot reach the reader's folder"
# Bob watches the shared folder and tries to put his program in the viewer's place as soon as
# anything of Ann's shows; he can change nothing inside her 0700 folder.
as $BOB sh -c "for i in \$(seq 1 400); do for f in $W/pub/quorvelin-$ANN/reader/Folivue.exe; do
  cp '$W/pub/bob.sh' \"\$f\" 2>/dev/null && mv -f '$W/pub/bob.sh' \"\$f\" 2>/dev/null; done; sleep 0.005; done" &
watcher=$!
run_book "$W/pub" "$W/pub/ann.log" "${AS_ANN[@]}"
kill "$watcher" 2>/dev/null || true; wait "$watcher" 2>/dev/null || true
[ "$RC" -eq 0 ] || fail "watched run: exit $RC: $(cat "$ERR")"
viewer_ran "$W/pub/ann.log" "$W/pub/quorvelin-$ANN"
[ ! -e "$W/pub/bob-ran" ] || fail "the neighbour's program ran"

note "two users open one book one after the other"
run_book "$W/pub" "$W/pub/bob.log" "${AS_BOB[@]}"
[ "$RC" -eq 0 ] || fail "second user: exit $RC: $(cat "$ERR")"
viewer_ran "$W/pub/bob.log" "$W/pub/quorvelin-$BOB"
run_book "$W/pub" "$W/pub/ann.log" "${AS_ANN[@]}"
[ "$RC" -eq 0 ] || fail "first user again: exit $RC: $(cat "$ERR")"

note "a temp folder where programs may not run: the cache folder"
RC=0
mkdir -p "$W/nx"
unshare -m sh -c "mount -t tmpfs -o noexec,mode=1777 none '$W/nx' && \
  setpriv --reuid=$ANN --regid=$ANN --clear-groups env HOME='$W/home' TMPDIR='$W/nx' QV_LOG='$W/home/nx.log' '$BOOK' </dev/null 2>'$W/nx.err'" || RC=$?
ERR="$W/nx.err"
viewer_ran "$W/home/nx.log" "$W/home/.cache/quorvelin"
grep -q "programs may not run there (mounted noexec); the book goes to $W/home/.cache/quorvelin" "$ERR" || fail "noexec: not said: $(cat "$ERR")"
[ "$(stat -c %a "$W/home/.cache/quorvelin")" = 700 ] || fail "noexec: cache folder is not 0700"

note "a book larger than the disk: refused before anything is written"
mkdir -p "$W/small"
RC=0
unshare -m sh -c "mount -t tmpfs -o size=1m,mode=1777 none '$W/small' && \
  env TMPDIR='$W/small' QV_LOG='$W/small.log' '$BOOK' </dev/null 2>'$W/small.err'; rc=\$?; \
  find '$W/small' -type f >'$W/small.files'; exit \$rc" || RC=$?
[ "$RC" -eq 1 ] || fail "full disk: exit $RC: $(cat "$W/small.err")"
grep -q "File could not be written$" "$W/small.err" || fail "full disk: first line: $(cat "$W/small.err")"
grep -q "No space left in $W/small/quorvelin-0 (the book needs [0-9.]* [KM]iB, [0-9.]* [A-Za-z]* free): free some space, or set TMPDIR to a folder on another disk" "$W/small.err" ||
  fail "full disk: message: $(cat "$W/small.err")"
[ ! -s "$W/small.files" ] || fail "full disk: files were written: $(cat "$W/small.files")"
[ ! -e "$W/small.log" ] || fail "full disk: a viewer ran"

note "a folder the reader may not write in"
mkdir -m 0500 "$W/ro"; chown $ANN "$W/ro"
run_book "$W/ro" "$W/ro.log" "${AS_ANN[@]}"
[ "$RC" -eq 1 ] || fail "read-only: exit $RC"
grep -q "File could not be written$" "$ERR" || fail "read-only: first line: $(cat "$ERR")"
grep -q "^$W/ro: you may not write in this folder: set TMPDIR to a folder of yours" "$ERR" || fail "read-only: message: $(cat "$ERR")"

echo "reader: PASS"
