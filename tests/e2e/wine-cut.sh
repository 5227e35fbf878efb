#!/usr/bin/env bash
# A Windows book cut short (an interrupted download) under Wine, at chosen points over the whole
# file: inside the launcher's own program image (its headers, the code, the end of the image) the
# system refuses to start it, so none of our code runs; in the stored password, the archive's
# header, a record, the data and the trailer, and a cut whose last 4 bytes point inside the file,
# the launcher shows its message box and ends with status 1. Never a password window, never a
# viewer. Uses the Windows build this machine can run (as wine.sh); skipped when it is not there.
. "$(dirname "$0")/winlib.sh"
need_built "$WLAUNCHER" "$WVIEWER" "$WSTARTER"
XVFB_TOOLS="xdotool"
# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
export QV_VIEWER="$WVIEWER"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/gui.sh"
# shellcheck disable=SC2119  # wine_env's one argument is optional: none means the shared prefix
wine_env
"$WINE" "$WSTARTER" >/dev/null 2>&1 || true  # the first start of a prefix takes a while

SRC="$W/src"
make_tree "$SRC" "$WVIEWER"
WHOLE="$W/whole.exe"
pack "$SRC" "$WHOLE" "$WLAUNCHER" "pw"
image=$(stat -c %s "$WLAUNCHER")
size=$(stat -c %s "$WHOLE")
T="$W/temp"; mkdir -p "$T"

# cut_run WHAT KEEP [TRAILER]: the book's first KEEP bytes (then a 4-byte trailer of value
# TRAILER when given), started with `temp` T. Sets OUTCOME: "refused" when the system did not
# start it (the starter's status 4), "told" when the launcher showed a message box and ended 1.
cut_run() {
  local what="$1" keep="$2" book="$W/cut.exe" pid rc=0 i box=""
  head -c "$keep" "$WHOLE" >"$book"
  if [ $# -ge 3 ]; then
    printf '%b' "$(printf '\\x%02x' $(($3 & 255)) $(($3 >> 8 & 255)) $(($3 >> 16 & 255)) $(($3 >> 24 & 255)))" >>"$book"
  fi
  QV_E2E_MARKER="$(winpath "$W/marker")" "$WINE" "$WSTARTER" "$(winpath "$T")" "$(winpath "$book")" \
    >"$W/stdout" 2>"$W/stderr" &
  pid=$!
  for ((i = 0; i < 600; i++)); do
    xdotool search --onlyvisible --name '^Enter Password Here\.$' >/dev/null 2>&1 &&
      { kill "$pid" 2>/dev/null || true; fail "$what: the password was asked for"; }
    box="$(xdotool search --onlyvisible --name '^Quorvelin$' 2>/dev/null | head -n1 || true)"
    [ -n "$box" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if [ -n "$box" ]; then
    xdotool windowfocus --sync "$box" key Return
    for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
  fi
  wait "$pid" || rc=$?
  [ ! -e "$W/marker" ] || fail "$what: a viewer ran"
  [ -z "$(ls -A "$T")" ] || fail "$what: files were written: $(ls -A "$T")"
  if [ -n "$box" ] && [ "$rc" -eq 1 ]; then OUTCOME=told
  elif [ -z "$box" ] && [ "$rc" -eq 4 ]; then OUTCOME=refused
  else cat "$W/stdout" "$W/stderr" >&2; fail "$what: status $rc, message box: ${box:-none}"
  fi
  note "$what (${keep} of $size bytes): $OUTCOME"
}

pw=$((image + 1))  # where the stored password begins (the trailer of the whole book says so)
for point in "headers:1024" "code:$((image / 4))" "middle of the image:$((image / 2))" \
  "end of the image:$((image - 64))"; do
  cut_run "${point%%:*}" "${point##*:}"
done
for point in "password:$((image + 2))" "archive header:$((image + 20))" "a record:$((image + 300))" \
  "the data:$((size - 2000))" "the trailer:$((size - 2))"; do
  cut_run "${point%%:*}" "${point##*:}"
  [ "$OUTCOME" = told ] || fail "${point%%:*}: not told"
done
cut_run "last bytes pointing at the password" $((size - 1000)) "$pw"
[ "$OUTCOME" = told ] || fail "pointing at the password: not told"
echo "e2e wine-cut: passed"
