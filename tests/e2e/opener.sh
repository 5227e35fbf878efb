#!/usr/bin/env bash
# A book made with `pack --open`: its viewer is our opener, which opens the page with the
# reader's default program. Without a desktop it prints the page's path and exits 0; under Xvfb,
# with a real browser (dillo) made the default for HTML in a private HOME and XDG folders (the
# machine's own settings are untouched), the page opens in that browser: the window's title is
# the page's, the browser was given the page's full extracted path, and a screenshot shows it;
# when the page cannot be opened (no program for its kind, no xdg-open, xdg-open failing), a
# window says so with the page's path and the launcher ends 1; with an opener that opens it at
# once, the launcher ends 0 at once.
XVFB_TOOLS="xdotool import xdg-open xdg-mime dillo"
# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
. "$(dirname "$0")/lib.sh"
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.2; done
xdotool getdisplaygeometry >/dev/null 2>&1 || fail "the X display $DISPLAY never answered"
for v in QV_LAUNCHER QV_OPENER; do [ -n "${!v:-}" ] || fail "$v is not set (run through ctest)"; done
SHOTS="${QV_E2E_OUT:-$W}/screenshots"
mkdir -p "$SHOTS"

# The desktop settings of this run only. Every book is started with QV_E2E_RUN set: what it
# starts (the opener, xdg-open, the browser and its helpers) is found by that in its environment
# and ended by its process id when the run ends.
export HOME="$W/home" XDG_CONFIG_HOME="$W/home/.config" XDG_DATA_HOME="$W/home/.local/share" \
  XDG_CACHE_HOME="$W/home/.cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
end_ours() {
  local f pid
  for f in /proc/[0-9]*/environ; do
    pid="${f#/proc/}"; pid="${pid%/environ}"
    { tr '\0' '\n' <"$f"; } 2>/dev/null | grep -qxF "QV_E2E_RUN=$W" && kill "$pid" 2>/dev/null
  done
  return 0
}
trap 'end_ours; chmod -R u+rwx "$W" 2>/dev/null; rm -rf "$W"' EXIT

SRC="$W/src"
mkdir -p "$SRC/mybook/pics"
cat >"$SRC/mybook/index.html" <<'PAGE'
<html><head><title>Harbour Lights</title></head>
<body><h1>Harbour Lights</h1><p>The keeper climbs the stair at dusk.</p></body></html>
PAGE
head -c 3000 /dev/urandom >"$SRC/mybook/pics/cover.png"
head -c 3000 /dev/urandom >"$SRC/mybook/notes.qvx"
"$QV_CLI" pack --open index.html "$SRC/mybook/" -o "$W/book" --launcher "$QV_LAUNCHER" \
  --opener "$QV_OPENER" -q
"$QV_CLI" info "$W/book" | grep -qxF 'Opens: mybook\index.html, with the reader'"'"'s default program' \
  || fail "info does not name the page: $("$QV_CLI" info "$W/book")"

# wait_text FILE TEXT SECONDS: FILE holds the line TEXT (the opener writes after the launcher ends).
wait_text() {
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    grep -qxF "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# No desktop: the path, on standard output, and nothing started.
T1="$W/no-desktop"; mkdir -p "$T1"; T1="$(realpath "$T1")"
RC=0; env -u DISPLAY -u WAYLAND_DISPLAY QV_E2E_RUN="$W" temp="$T1" "$W/book" >"$W/out1" 2>"$W/err1" || RC=$?
[ "$RC" -eq 0 ] || fail "no desktop: launcher exit $RC: $(cat "$W/err1")"
wait_text "$W/out1" "$T1/mybook/index.html" 10 || fail "no desktop: the path was not printed: $(cat "$W/out1" "$W/err1")"
grep -q "there is no desktop" "$W/out1" || fail "no desktop: says nothing of why: $(cat "$W/out1")"
note "no desktop: $(cat "$W/out1")"

# window_titled TEXT: sets wid to a window whose title holds TEXT, waiting up to 30 s for one.
window_titled() {
  wid=""
  for _ in $(seq 150); do
    wid="$(xdotool search --name "$1" 2>/dev/null | head -1)" && [ -n "$wid" ] && return 0
    sleep 0.2
  done
  return 1
}

# A desktop, and dillo the reader's program for HTML.
xdg-mime default dillo.desktop text/html
[ "$(xdg-mime query default text/html)" = dillo.desktop ] || fail "dillo is not the default for HTML"
T2="$W/desktop"; mkdir -p "$T2"; T2="$(realpath "$T2")"
RC=0; QV_E2E_RUN="$W" temp="$T2" "$W/book" >"$W/out2" 2>"$W/err2" || RC=$?
[ "$RC" -eq 0 ] || fail "desktop: launcher exit $RC: $(cat "$W/err2")"
window_titled 'Harbour Lights' || fail "desktop: no window with the page's title: $(cat "$W/out2" "$W/err2")"
title="$(xdotool getwindowname "$wid")"
[ "$title" = "Dillo: Harbour Lights" ] || fail "desktop: the window is '$title'"
pid="$(xdotool getwindowpid "$wid")"
args="$(tr '\0' '\n' <"/proc/$pid/cmdline")"
grep -qxF "$T2/mybook/index.html" <<<"$args" || fail "desktop: the browser was given: $args"
sleep 1  # the page drawn
import -window root "$SHOTS/opener-dillo.png"
note "desktop: window '$title' (pid $pid) shows $T2/mybook/index.html; screenshot $SHOTS/opener-dillo.png"
grep -q "could not be opened" "$W/err2" && fail "desktop: the opener complained: $(cat "$W/err2")"
end_ours

# An XHTML page, whose first line "<?xml ...>" makes the desktop's look at its content say XML:
# named .html, it is opened as HTML, in the reader's browser.
cat >"$SRC/mybook/log.html" <<'PAGE'
<?xml version="1.0" encoding="utf-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Keepers Log</title></head>
<body><h1>Keepers Log</h1><p>Fog at six bells.</p></body></html>
PAGE
note "the desktop takes log.html for $(xdg-mime query filetype "$SRC/mybook/log.html") by its content"
# The reader's program for XML is another one than the browser: a recorder of this run.
mkdir -p "$XDG_DATA_HOME/applications"
printf '#!/bin/sh\necho "$@" >>"%s"\n' "$W/xml-opened" >"$W/xml-viewer"
chmod +x "$W/xml-viewer"
printf '[Desktop Entry]\nType=Application\nName=XML viewer\nExec=%s %%f\nMimeType=text/xml;\n' \
  "$W/xml-viewer" >"$XDG_DATA_HOME/applications/qv-xml-viewer.desktop"
xdg-mime default qv-xml-viewer.desktop text/xml
"$QV_CLI" pack --open log.html "$SRC/mybook/" -o "$W/xhtml-book" --launcher "$QV_LAUNCHER" \
  --opener "$QV_OPENER" -q
T4="$W/xhtml"; mkdir -p "$T4"; T4="$(realpath "$T4")"
# No browser to fall back on (BROWSER=false): only the program the desktop names for HTML opens it.
RC=0; QV_E2E_RUN="$W" BROWSER=false temp="$T4" "$W/xhtml-book" >"$W/out4" 2>"$W/err4" || RC=$?
[ "$RC" -eq 0 ] || fail "xhtml: launcher exit $RC: $(cat "$W/err4")"
window_titled 'Keepers Log' || fail "xhtml: the browser shows no window with the page's title: $(cat "$W/out4" "$W/err4")"
title="$(xdotool getwindowname "$wid")"
[ "$title" = "Dillo: Keepers Log" ] || fail "xhtml: the window is '$title'"
[ ! -e "$W/xml-opened" ] || fail "xhtml: the page went to the XML program: $(cat "$W/xml-opened")"
note "xhtml: window '$title' shows $T4/mybook/log.html"
end_ours

# The page not opened, on a desktop: the launcher waits for the opener's verdict and shows a
# window saying why, with the page's path and what to do; the terminal has the same words; the
# exit status says the page was not opened. Each case with its own PATH or xdg-open stand-in:
#   name        | book        | the desktop's opener                      | the reason given
#   no-program  | .qvx page   | the real xdg-open, no program for it      | No program opens this kind
#   no-xdg-open | .html page  | none on PATH                              | xdg-open ... was not found
#   fails       | .html page  | a stand-in that fails (status 4)          | ... ended with status 4
"$QV_CLI" pack --open notes.qvx "$SRC/mybook/" -o "$W/notes-book" --launcher "$QV_LAUNCHER" \
  --opener "$QV_OPENER" -q
NOXDG="$W/no-xdg-open"; mkdir -p "$NOXDG"
for tool in sh bash env cat sed grep; do ln -s "$(command -v "$tool")" "$NOXDG/$tool"; done
STANDIN="$W/standin"; mkdir -p "$STANDIN"
cat >"$STANDIN/xdg-open" <<'SH'
#!/bin/sh
# A desktop's opener whose program fails; it says what it was given.
echo "stand-in xdg-open: $1" >&2
exit "${QV_STANDIN_STATUS:-4}"
SH
chmod +x "$STANDIN/xdg-open"

# refused NAME BOOK PAGE REASON VAR=VALUE...: BOOK, started with those settings, shows a window
# (screenshot opener-NAME.png) and ends non-zero once it is answered; stderr names PAGE (below
# the run's folder) and REASON.
refused() {
  local name="$1" book="$2" page="$3" reason="$4" T pid wid="" rc=0
  shift 4
  T="$W/$name"; mkdir -p "$T"; T="$(realpath "$T")"
  env QV_E2E_RUN="$W" temp="$T" "$@" "$book" >"$W/$name.out" 2>"$W/$name.err" &
  pid=$!
  for _ in $(seq 250); do
    wid="$(xdotool search --onlyvisible --name '^Quorvelin$' 2>/dev/null | head -1)" && [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  [ -n "$wid" ] || { kill "$pid" 2>/dev/null || true; fail "$name: no window said why: $(cat "$W/$name.out" "$W/$name.err")"; }
  sleep 0.5  # drawn
  import -window root "$SHOTS/opener-$name.png"
  xdotool windowfocus --sync "$wid" key Return
  wait "$pid" || rc=$?
  [ "$rc" -eq 1 ] || fail "$name: the launcher ended with $rc, not 1: $(cat "$W/$name.err")"
  grep -qxF "$T/$page" "$W/$name.err" || fail "$name: the page's path was not given: $(cat "$W/$name.err")"
  grep -qF "The book's page could not be opened. $reason" "$W/$name.err" \
    || fail "$name: not the reason '$reason': $(cat "$W/$name.err")"
  grep -qF "To read this book, open this file with a program of your choice:" "$W/$name.err" \
    || fail "$name: what to do is not said: $(cat "$W/$name.err")"
  note "$name: exit $rc, a window (screenshot $SHOTS/opener-$name.png); $(tr '\n' ' ' <"$W/$name.err")"
}
refused no-program "$W/notes-book" mybook/notes.qvx "No program opens this kind of file here." \
  BROWSER=false
refused no-xdg-open "$W/book" mybook/index.html "xdg-open, the desktop's opener, was not found." \
  PATH="$NOXDG"
# (A page that is not HTML: an .html page goes to the desktop's program for HTML directly.)
refused fails "$W/notes-book" mybook/notes.qvx "The program for it failed; xdg-open ended with status 4." \
  PATH="$STANDIN:$PATH"

# A desktop's opener that opens the page at once: the launcher ends 0 as soon as it has said so,
# and no window complains.
T5="$W/opens"; mkdir -p "$T5"; T5="$(realpath "$T5")"
RC=0; QV_E2E_RUN="$W" QV_STANDIN_STATUS=0 PATH="$STANDIN:$PATH" temp="$T5" timeout 20 "$W/notes-book" \
  >"$W/out5" 2>"$W/err5" || RC=$?
[ "$RC" -eq 0 ] || fail "opens: launcher exit $RC: $(cat "$W/err5")"
grep -qxF "stand-in xdg-open: $T5/mybook/notes.qvx" "$W/err5" || fail "opens: the stand-in was not given the page: $(cat "$W/err5")"
grep -q "could not be opened" "$W/err5" && fail "opens: a complaint: $(cat "$W/err5")"
xdotool search --onlyvisible --name '^Quorvelin$' >/dev/null 2>&1 && fail "opens: a window of the launcher is left"
echo "e2e opener: passed; screenshots in $SHOTS (opener-dillo, opener-no-program, opener-no-xdg-open, opener-fails)"
