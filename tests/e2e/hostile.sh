#!/usr/bin/env bash
# A hostile book (entries "..\escaped.txt" and "..\Folivue.exe" made with the format's encoders)
# writes nothing outside the extraction folder, starts nothing and ends with exit status 1.
. "$(dirname "$0")/lib.sh"
{ [ -n "${QV_LAUNCHER:-}" ] && [ -n "${QV_HOSTILE:-}" ]; } || fail "QV_LAUNCHER / QV_HOSTILE not set"

mkdir -p "$W/bookdir" "$W/outer/temp"
"$QV_HOSTILE" "$QV_LAUNCHER" "$QV_VIEWER" "$W/bookdir/book"
chmod 0755 "$W/bookdir/book"
RC=0
env -u DISPLAY -u WAYLAND_DISPLAY QV_E2E_MARKER="$W/marker" temp="$W/outer/temp" \
  "$W/bookdir/book" </dev/null 2>"$W/stderr" || RC=$?
note "exit $RC; stderr:"; cat "$W/stderr" >&2
[ "$RC" -eq 1 ] || fail "launcher exit code $RC, expected 1 (a failure)"
grep -q 'Archive is corrupt' "$W/stderr" || fail "no 'Archive is corrupt' message"
only_names "$W/outer" temp                 # nothing beside the extraction folder
only_names "$W" bookdir outer stderr       # nor anywhere above it
for f in "$W/outer/temp"/*; do
  [ -e "$f" ] || continue
  [ "$(basename "$f")" = inside.txt ] || fail "unexpected file $f"
done
only_names "$W/bookdir" book               # scratch folder removed
sleep 1
[ ! -e "$W/marker" ] || fail "a viewer ran: $(cat "$W/marker")"
echo "e2e hostile: passed"
