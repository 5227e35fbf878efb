#!/usr/bin/env bash
# A Windows book made with `pack --open` under Wine with Xvfb: its viewer, our opener, asks the
# shell to open the page with its full extracted path. The page's kind is associated (in the
# test prefix) with the stand-in viewer, which records the argument the shell gives it. A page
# of a kind nothing opens gives a message box with the shell's reason and the path, and the
# launcher, which waits for the opener's verdict, ends 1. Uses the
# Windows build this machine can run (see winlib.sh); skipped when it is not built.
. "$(dirname "$0")/winlib.sh"
WOPENER="$QV_WIN_BUILD/opener/quorvelin-opener.exe"
need_built "$WLAUNCHER" "$WOPENER" "$WVIEWER" "$WSTARTER"
XVFB_TOOLS="xdotool import"
# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
export QV_VIEWER="$WVIEWER"
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/gui.sh"
SHOTS="${QV_E2E_OUT:-$W}/screenshots"
mkdir -p "$SHOTS"
# shellcheck disable=SC2119  # wine_env's one argument is optional: none means the shared prefix
wine_env

# The loader of the build's programs, for Wine's own reg.
if file -b "$WLAUNCHER" | grep -q 'PE32+'; then LOADER=/usr/lib/wine/wine64; else LOADER=/usr/lib/wine/wine; fi
"$WINE" "$WSTARTER" >/dev/null 2>&1 || true  # the prefix made before anything is timed
# Pages of the kind .qvpage are opened by the stand-in viewer, which records what it is given.
LC_ALL=C.UTF-8 "$LOADER" reg add 'HKLM\Software\Classes\.qvpage' /ve /d QvTestPage /f >/dev/null
LC_ALL=C.UTF-8 "$LOADER" reg add 'HKLM\Software\Classes\QvTestPage\shell\open\command' /ve \
  /d "\"$(winpath "$WVIEWER")\" \"%1\"" /f >/dev/null

SRC="$W/src"
mkdir -p "$SRC/mybook/chapters"
printf '<h1>Harbour Lights</h1>\n' >"$SRC/mybook/chapters/start.qvpage"
head -c 2000 /dev/urandom >"$SRC/mybook/notes.qvnone"
for page in chapters/start.qvpage notes.qvnone; do
  "$QV_CLI" pack --open "$page" "$SRC/mybook/" -o "$W/$(basename "$page").exe" \
    --launcher "$WLAUNCHER" --opener "$WOPENER" -q
done

# The page of a kind the shell knows: the program it is associated with gets its full path.
T="$W/it's temp"; MARKER="$W/marker"; mkdir -p "$T"
RC=0
QV_E2E_MARKER="$(winpath "$MARKER")" "$WINE" "$WSTARTER" "$(winpath "$T")" \
  "$(winpath "$W/start.qvpage.exe")" >"$W/stdout" 2>"$W/stderr" || RC=$?
[ "$RC" -eq 0 ] || { cat "$W/stdout" "$W/stderr" >&2; fail "launcher exit code $RC"; }
for _ in $(seq 300); do [ "$(wc -l 2>/dev/null <"$MARKER" || echo 0)" -ge 2 ] && break; sleep 0.2; done
[ -s "$MARKER" ] || fail "no program was started for the page"
got="$(sed -n 2p "$MARKER" | tr -d '\r')"
want="$(winpath "$T")\\mybook\\chapters\\start.qvpage"
[ "${got,,}" = "${want,,}" ] || fail "the shell opened '$got', expected '$want'"
note "the associated program was given $got"

# A page of a kind nothing opens: the shell's reason and the path in a message box.
T2="$W/none"; mkdir -p "$T2"
QV_E2E_MARKER="$(winpath "$W/none-marker")" "$WINE" "$WSTARTER" "$(winpath "$T2")" \
  "$(winpath "$W/notes.qvnone.exe")" >"$W/stdout" 2>"$W/stderr" &
PID=$!
wid="$(find_window 'Opening the book' 120)" || { cat "$W/stdout" "$W/stderr" >&2; fail "no message box"; }
sleep 1
import -window root "$SHOTS/wine-opener-no-program.png" || true
xdotool windowfocus --sync "$wid" key Return
RC=0; wait "$PID" || RC=$?
# The launcher waited for the opener's verdict: its status says the page was not opened.
[ "$RC" -eq 1 ] || fail "no program: launcher exit code $RC, not 1 (the page was not opened)"
[ ! -e "$W/none-marker" ] || fail "no program: something opened the page"
echo "e2e wine-opener: passed; screenshot $SHOTS/wine-opener-no-program.png"
