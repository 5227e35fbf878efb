#!/usr/bin/env bash
# Ending a real pack from outside: SIGINT while the sources are read, while the packer waits for
# the password, and while the book is being written (SIGTERM and SIGHUP at the waiting point
# too). Each time the old book stays as it was, nothing is left beside it or in the temp folder,
# the packer says so in one line and ends by the signal (status 128 + its number, 130 for
# Ctrl+C). A pack left alone still makes the whole book. A rename or an extract ended the same
# way leaves the archive as it was and nothing in the temp folder.
source "$(dirname "$0")/lib.sh"
set -m  # background jobs get SIGINT like a program started at a prompt
[ -n "${QV_LAUNCHER:-}" ] || fail "QV_LAUNCHER is not set (run through ctest)"

export TMPDIR="$W/tmp"
mkdir -p "$TMPDIR" "$W/out"
OUT="$W/out/book.run"
printf 'old book\n' >"$OUT"

# Many small files (reading them takes a while) and a few large ones (writing takes a while).
mkdir -p "$W/src/book/many"
cp "$QV_VIEWER" "$W/src/book/Folivue.exe"
for i in $(seq 1 4000); do printf 'page %d\n' "$i" >"$W/src/book/many/p$i.html"; done
for i in 1 2 3; do head -c $((120 * 1024 * 1024)) /dev/urandom >"$W/src/book/big$i.bin"; done

# The pack runs with its standard input on a pipe we hold (the password comes from there).
start_pack() {
  rm -f "$W/fifo" "$W/err"
  mkfifo "$W/fifo"
  "$QV_CLI" pack "$W/src/book" -o "$OUT" --launcher "$QV_LAUNCHER" --password-stdin -q \
    <"$W/fifo" 2>"$W/err" &
  PID=$!
  exec 3>"$W/fifo"
}

# check_left SIGNAL STATUS: what an interrupted pack must leave.
check_left() {
  local sig="$1" status="$2" what="$3"
  [ "$status" -eq $((128 + $(kill -l "$sig"))) ] || fail "$what: status $status after SIG$sig"
  [ "$(cat "$OUT")" = "old book" ] || fail "$what: the old book was changed"
  local left
  left="$(names_in "$W/out" | grep -vx 'book\.run' || true)"
  [ -z "$left" ] || fail "$what: left beside the book: $left"
  left="$(ls -A "$TMPDIR")"
  [ -z "$left" ] || fail "$what: left in the temp folder: $left"
}

finish() {
  exec 3>&-
  set +e
  wait "$PID"
  STATUS=$?
  set -e
}

# 1. While the sources are being read (before any output exists).
note "SIGINT while reading the sources"
start_pack
sleep 0.05
kill -INT "$PID"
finish
check_left INT "$STATUS" "reading"

# 2. Waiting for the password, every signal that ends a console program.
for sig in INT TERM HUP; do
  note "SIG$sig while waiting for the password"
  start_pack
  # The sources are read and checked before the password is; wait until the packer reads it.
  reading() { case "$(cat /proc/"$PID"/wchan 2>/dev/null)" in *pipe_read*) return 0 ;; esac; return 1; }
  for _ in $(seq 1 300); do
    reading && break
    sleep 0.05
  done
  reading || fail "the packer never read its input"
  kill -"$sig" "$PID"
  finish
  check_left "$sig" "$STATUS" "waiting ($sig)"
  grep -q "interrupted; nothing was written" "$W/err" || fail "no word of the interruption: $(cat "$W/err")"
  [ "$(wc -l <"$W/err")" -le 2 ] || fail "more than the one line: $(cat "$W/err")"
done

# 3. While the book is being written: as soon as its temporary file has grown.
note "SIGINT while writing"
start_pack
printf 'pw\n' >&3
tmpfile=""
for _ in $(seq 1 600); do
  tmpfile="$(names_in "$W/out" | grep 'quorvelin-' || true)"
  if [ -n "$tmpfile" ] && [ "$(stat -c %s "$W/out/$tmpfile" 2>/dev/null || echo 0)" -gt $((64 * 1024 * 1024)) ]; then
    break
  fi
  sleep 0.01
done
[ -n "$tmpfile" ] || fail "the packer wrote no temporary file"
kill -INT "$PID"
finish
check_left INT "$STATUS" "writing"
grep -q "interrupted; nothing was written" "$W/err" || fail "no word of the interruption: $(cat "$W/err")"

# 4. Left alone, the same pack makes the book (and nothing else).
note "no interruption"
start_pack
printf 'pw\n' >&3
finish
[ "$STATUS" -eq 0 ] || fail "pack failed: $(cat "$W/err")"
"$QV_CLI" info "$OUT" | grep -q "Entries: 4006" || fail "the book is not whole: $("$QV_CLI" info "$OUT")"
[ -z "$(names_in "$W/out" | grep -vx 'book\.run' || true)" ] || fail "left beside the book"
[ -z "$(ls -A "$TMPDIR")" ] || fail "left in the temp folder"
# 5. The commands that work through a scratch copy of an archive: rename, while it writes the
# changed archive beside the old one; extract, while it writes the entries. strace slows each
# copy call down (no data is changed), so the signal lands in the middle of the work.
mkdir -p "$W/arc" "$W/x"
ARC="$W/arc/plain.qva"
"$QV_CLI" create "$ARC" "$W/src/book" -q
cp "$ARC" "$W/plain.before"
slowed() {
  rm -f "$W/err"
  strace -f -qq -o /dev/null -e trace=copy_file_range -e inject=copy_file_range:delay_enter=20000 \
    "$QV_CLI" "$@" 2>"$W/err" &
  PID=$!
}
# The signal goes to the command itself, not to strace.
tracee() { cat /proc/"$PID"/task/*/children 2>/dev/null | awk '{print $1}'; }
# wait_until COMMAND...: until COMMAND succeeds, for 10 s at most.
wait_until() {
  for _ in $(seq 1 1000); do
    "$@" && return 0
    sleep 0.01
  done
  fail "never saw: $*"
}
# has_entry DIR [PATTERN]: DIR holds an entry (one whose name matches PATTERN). grep -c reads
# to the end, so find is never cut off by a closed pipe (which pipefail would count as a failure).
has_entry() { names_in "$1" | grep -c -- "${2:-}" >/dev/null; }
scratch_left() { [ -n "$(ls -A "$TMPDIR")" ]; }

note "SIGINT while rename writes"
slowed rename "$ARC" 'book\many\p1.html' 'book\many\first.html'
wait_until has_entry "$W/arc" quorvelin-
scratch_left || fail "rename works without a scratch copy: the test no longer tests it"
kill -INT "$(tracee)"
set +e; wait "$PID"; STATUS=$?; set -e
[ "$STATUS" -eq 130 ] || fail "rename: status $STATUS after SIGINT"
cmp -s "$ARC" "$W/plain.before" || fail "rename: the archive was changed"
[ "$(ls -A "$W/arc")" = "plain.qva" ] || fail "rename: left beside the archive: $(ls -A "$W/arc")"
scratch_left && fail "rename: left in the temp folder: $(ls -A "$TMPDIR")"
grep -q "interrupted; .* was left as it was" "$W/err" || fail "rename: no word: $(cat "$W/err")"

note "SIGINT while extract writes"
slowed extract "$ARC" -C "$W/x" -q
wait_until has_entry "$W/x"
kill -INT "$(tracee)"
set +e; wait "$PID"; STATUS=$?; set -e
[ "$STATUS" -eq 130 ] || fail "extract: status $STATUS after SIGINT"
scratch_left && fail "extract: left in the temp folder: $(ls -A "$TMPDIR")"
grep -q "interrupted; what was extracted so far stays in" "$W/err" || fail "extract: no word: $(cat "$W/err")"
# 6. The same while a neighbour has swapped the entry's folder for a link to another folder of the
# reader's holding a file of the name being written: the part-written file goes from the folder
# the extract holds, the reader's other file stays.
note "SIGINT while extract writes, its folder swapped for a link"
mkdir -p "$W/y" "$W/mine"
big_written() { find "$W/y/book" -maxdepth 1 -name 'big[0-9].bin' -printf '%f\n' 2>/dev/null | head -n 1; }
slowed extract "$ARC" -C "$W/y" -q
has_big() { [ -n "$(big_written)" ]; }
wait_until has_big
part="$(big_written)"
printf "the reader's own\n" >"$W/mine/$part"
mv "$W/y/book" "$W/y/moved"
ln -s "$W/mine" "$W/y/book"
kill -INT "$(tracee)"
set +e; wait "$PID"; STATUS=$?; set -e
[ "$STATUS" -eq 130 ] || fail "extract (swapped): status $STATUS after SIGINT"
[ "$(cat "$W/mine/$part")" = "the reader's own" ] || fail "extract (swapped): the reader's $part outside the target was removed"
[ ! -e "$W/y/moved/$part" ] || fail "extract (swapped): the part-written $part stayed"
scratch_left && fail "extract (swapped): left in the temp folder: $(ls -A "$TMPDIR")"
echo "interrupt: PASS"
