# Shared by the Wine end-to-end scripts, sourced first (before the re-run under Xvfb): the
# Windows build this machine can run (build/win32 when it runs 32-bit code, else build/win64;
# QV_WIN_BUILD overrides) and its programs.
# shellcheck disable=SC2034  # the variables set here are for the scripts that source this file
ROOT="${QV_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
if [ -z "${QV_WIN_BUILD:-}" ]; then
  if bash "$ROOT/scripts/can-run-32bit.sh" 2>/dev/null; then QV_WIN_BUILD="$ROOT/build/win32"
  else QV_WIN_BUILD="$ROOT/build/win64"; fi
fi
WLAUNCHER="$QV_WIN_BUILD/app/quorvelin-launcher.exe"
WCLI="$QV_WIN_BUILD/tools/quorvelin/quorvelin.exe"
WMAKER="$QV_WIN_BUILD/maker/quorvelin-maker.exe"
WVIEWER="$QV_WIN_BUILD/tests/e2e/qv_e2e_viewer.exe"
WSTARTER="$QV_WIN_BUILD/tests/e2e/qv_e2e_starter.exe"
WINE="$ROOT/scripts/wine-run"
# A run at another display setting (QV_E2E_DPI, see wine_dpi) has a screen as much larger as the
# setting is (1024 x 768 at 96 dpi).
[ -z "${QV_E2E_DPI:-}" ] || XVFB_SCREEN="$((1024 * QV_E2E_DPI / 96))x$((768 * QV_E2E_DPI / 96))"

# need_built FILE...: the test is skipped (77) unless each one is built.
need_built() {
  local f
  for f in "$@"; do
    [ -f "$f" ] || { echo "SKIP: $f not built"; exit 77; }
  done
}

# wine_env [PREFIXNAME]: after lib.sh (which makes $W), the settings of every Wine run and the
# prefix: $WINEPREFIX when set, else wineprefix below QV_E2E_OUT. A PREFIXNAME of its own (a
# prefix whose settings differ, such as another display setting) is always below QV_E2E_OUT:
# its settings must never reach the shared prefix the other tests use.
wine_env() {
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ -n "${1:-}" ] && [ "$1" != wineprefix ]; then
    export WINEPREFIX="${QV_E2E_OUT:-$W}/$1"
  else
    export WINEPREFIX="${WINEPREFIX:-${QV_E2E_OUT:-$W}/wineprefix}"
  fi
  mkdir -p "$(dirname "$WINEPREFIX")"
}

# wine_book_runs WHAT TEMP BOOK MARKER: starts BOOK (a path of this machine) through the starter
# with `temp` TEMP; it must end with status 0 having started TEMP's reader\Folivue.exe, which
# writes its own path to MARKER. (After lib.sh: fail, wait_for.)
wine_book_runs() {
  local what="$1" temp="$2" book="$3" marker="$4" rc=0 want got
  QV_E2E_MARKER="$(winpath "$marker")" timeout 300 "$WINE" "$WSTARTER" "$(winpath "$temp")" \
    "$(winpath "$book")" >"$W/stdout" 2>"$W/stderr" || rc=$?
  [ "$rc" -eq 0 ] || { cat "$W/stdout" "$W/stderr" >&2; fail "$what: launcher exit code $rc"; }
  wait_for "$marker" 30 || fail "$what: the viewer did not run"
  want="$(winpath "$temp")\\reader\\Folivue.exe"
  got="$(tr -d '\r\n' <"$marker")"
  [ "${got,,}" = "${want,,}" ] || fail "$what: marker says '$got', expected '$want'"
}

# A path of this machine as Wine's drive Z: names it.
# shellcheck disable=SC1003  # '\\' is tr's spelling of one backslash
winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }

# wine_dpi EXE DPI: after wine_env with a prefix of its own, the prefix's display setting (Wine
# reads it per user and per machine) is DPI pixels per inch; set with reg.exe of EXE's word
# size, so that wine-run picks the loader (and prefix) EXE runs with. Nothing for 96.
wine_dpi() {
  local exe="$1" dpi="$2" reg
  [ "$dpi" = 96 ] && return 0
  reg="$WINEPREFIX/drive_c/windows/system32/reg.exe"
  if ! file -b "$exe" | grep -q 'PE32+' && [ -f "$WINEPREFIX/drive_c/windows/syswow64/reg.exe" ]; then
    reg="$WINEPREFIX/drive_c/windows/syswow64/reg.exe"
  fi
  "$WINE" "$reg" add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  "$WINE" "$reg" add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
    /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
}
