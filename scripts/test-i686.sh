#!/usr/bin/env bash
# test-i686.sh [--ci]
# The shipped 32-bit Windows build under the 32-bit Wine (`make test-i686`, which builds win32,
# win64 and linux first):
#   1. every i686 unit test executable (build/win32/tests/test_*.exe);
#   2. a real book through the real binaries: the i686 quorvelin.exe packs a small book and lists
#      it; the book, the listing and the extracted files must equal, byte for byte, what the Linux
#      CLI makes of the same files;
#   3. the end-to-end run of that i686 launcher in its window under Xvfb (tests/e2e/wine.sh).
# With --ci (`make test-i686-ci`), the bounded part CI runs on every run: of 1. only the executables
# named in QV_I686_CI_TESTS (default: test_launcher test_book test_archive), then 2.; not 3.
# Where the kernel runs 32-bit code, directly. Where it cannot and we are root, through qemu-user,
# registered in binfmt_misc for this run only (scripts/with-i386-emulation.sh). Under emulation the
# cases in scripts/i686-emulator-cases.txt, which trip the emulator itself, run on the x86-64
# build instead. Otherwise says why and exits 77 (skipped).
# Ends with the line "N passed, N failed".
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT" || exit 1
SKIP=77
W32="$ROOT/build/win32"
W64="$ROOT/build/win64"
LINUX="$ROOT/build/linux"
CASES="$ROOT/scripts/i686-emulator-cases.txt"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The 32-bit loader cannot use a prefix made by wine64 (kernel32.dll does not load): its own one.
PREFIX32="$ROOT/build/wineprefix-i686"
PREFIX64="$ROOT/build/wineprefix"

# The run's start, kept across the re-run under emulation below, so that the time printed at the
# end includes installing the emulator and making the prefixes.
export QV_I686_START="${QV_I686_START:-$(date +%s)}"
skip() { echo "test-i686: $*; skipped (exit code $SKIP)" >&2; exit $SKIP; }

part=all
case "${1:-}" in
  "") ;;
  --ci) part=ci ;;
  *) echo "usage: $0 [--ci]" >&2; exit 2 ;;
esac

# Choose the lane.
if [ "${QV_I686_LANE:-}" = emulated ]; then
  lane=emulated
elif bash scripts/can-run-32bit.sh; then
  lane=native
else
  why="$(bash scripts/can-run-32bit.sh -v 2>&1 | sed 's/^can-run-32bit: //')"
  [ "$(id -u)" -eq 0 ] || skip "32-bit code does not run natively here ($why), and emulating it needs root"
  bash scripts/install-deps.sh qemu-user || skip "qemu-user could not be installed"
  echo "test-i686: $why; running the 32-bit Wine through qemu-user" >&2
  # The x86-64 prefix for the emulator cases is made here, before 32-bit code can start: made under
  # emulation, wine64 also sets up its 32-bit half through the emulator, which takes many minutes.
  if [ ! -e "$PREFIX64/system.reg" ]; then
    WINEPREFIX="$PREFIX64" /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 </dev/null
    WINEPREFIX="$PREFIX64" /usr/lib/wine/wineserver -w
  fi
  QV_I686_LANE=emulated exec bash scripts/with-i386-emulation.sh bash "$0" "$@"
fi

# The unit test executables to run: the launcher's first, as it holds the progress window whose
# numbers differed between the builds.
if [ "$part" = ci ]; then
  tests=()
  for name in ${QV_I686_CI_TESTS:-test_launcher test_book test_archive}; do tests+=("$W32/tests/$name.exe"); done
else
  tests=("$W32/tests/test_launcher.exe")
  for exe in "$W32"/tests/test_*.exe; do [ "$exe" = "${tests[0]}" ] || tests+=("$exe"); done
fi
for f in "${tests[@]}" "$W32/tools/quorvelin/quorvelin.exe" "$W32/app/quorvelin-launcher.exe" \
  "$LINUX/tools/quorvelin/quorvelin"; do
  [ -f "$f" ] || { echo "test-i686: $f is missing (make test-i686 builds it)" >&2; exit 1; }
done

passed=0; failed=0; failures=()
result() {  # result NAME RC
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); echo "test-i686: PASS $1"
  else failed=$((failed + 1)); failures+=("$1"); echo "test-i686: FAIL $1 (exit $2)"; fi
}
# gtest_ok LOG RC: a test executable passed only when it exited 0 AND GoogleTest printed its closing
# "[  PASSED  ]" line with no failure: under emulation an executable can end right after its first
# failure with exit code 0 (as a nine-line GoogleTest program with one failing check does).
# Under emulation the wineserver kills (SIGKILL: 137) a process whose last thread it has seen end
# when the emulated process is not gone a moment later, as happens on a loaded machine: there a
# 137 after GoogleTest's complete summary counts as the exit code 0 it could not deliver.
gtest_ok() {
  local rc=$2
  if [ "$rc" -eq 137 ] && [ "$lane" = emulated ] && tail -n 30 "$1" | grep -q '^\[  PASSED  \]'; then
    echo "test-i686: note: $(basename "$1"): ended by the wineserver's kill after its summary (emulation)"
    rc=0
  fi
  [ "$rc" -eq 0 ] && grep -q '^\[  PASSED  \] [0-9]* tests\?\.' "$1" && ! grep -q '^\[  FAILED  \]\|: Failure$' "$1"
}
stop_wine() { WINEPREFIX="$PREFIX32" /usr/lib/wine/wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
what="i686 tests"; [ "$part" = ci ] && what="the part of the i686 tests that CI runs"
echo "== $what under the 32-bit Wine ($lane) =="

# The emulator cases: "executable  Suite.Case  reason" lines.
declare -A moved
if [ "$lane" = emulated ]; then
  while read -r exe name _; do
    case "$exe" in "" | "#"*) continue ;; esac
    moved[$exe]="${moved[$exe]:+${moved[$exe]}:}$name"
  done <"$CASES"
fi

# 1. The unit tests, each executable as CTest runs it (from build/win32/tests).
mkdir -p "$PREFIX32"
for exe in "${tests[@]}"; do
  name="$(basename "$exe" .exe)"
  filter="*${moved[$name]:+-${moved[$name]}}"
  t0=$SECONDS
  log="$W32/tests/$name.i686.log"
  (cd "$W32/tests" && GTEST_FILTER="$filter" WINEPREFIX="$PREFIX32" timeout 1200 "$ROOT/scripts/wine-run" "$exe") 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  gtest_ok "$log" "$rc" || { [ "$rc" -ne 0 ] || rc=1; }
  result "$name (i686, $((SECONDS - t0)) s)" "$rc"
  if [ -n "${moved[$name]:-}" ]; then
    t0=$SECONDS
    log="$W64/tests/$name.moved.log"
    (cd "$W64/tests" && GTEST_FILTER="${moved[$name]}" WINEPREFIX="$PREFIX64" timeout 600 \
      "$ROOT/scripts/wine-run" "$W64/tests/$name.exe") 2>&1 | tee "$log"
    rc=${PIPESTATUS[0]}
    gtest_ok "$log" "$rc" || { [ "$rc" -ne 0 ] || rc=1; }
    result "$name emulator cases (x86-64, $((SECONDS - t0)) s)" "$rc"
  fi
done

# 2. A book packed and listed by the i686 CLI against the Linux CLI.
t0=$SECONDS
QV_I686_LANE=$lane WINEPREFIX="$PREFIX32" QV_WIN_CLI="$W32/tools/quorvelin/quorvelin.exe" QV_LINUX_CLI="$LINUX/tools/quorvelin/quorvelin" \
  QV_WIN_LAUNCHER="$W32/app/quorvelin-launcher.exe" timeout 1200 bash "$ROOT/scripts/i686-cli-book.sh"
result "CLI book: i686 quorvelin.exe against the Linux CLI ($((SECONDS - t0)) s)" $?

# 3. The i686 launcher in its window under Xvfb; under emulation its windows come minutes late.
if [ "$part" = all ]; then
  scale=1; [ "$lane" = emulated ] && scale=5
  t0=$SECONDS
  WINEPREFIX="$PREFIX32" QV_WIN_BUILD="$W32" QV_E2E_LARGE=1 QV_E2E_TIMEOUT_SCALE="${QV_E2E_TIMEOUT_SCALE:-$scale}" \
    QV_CLI="$LINUX/tools/quorvelin/quorvelin" QV_LAUNCHER="$LINUX/app/quorvelin-launcher" \
    QV_E2E_OUT="$W32/e2e" QV_SOURCE_DIR="$ROOT" timeout 1800 bash "$ROOT/tests/e2e/wine.sh"
  rc=$?
  if [ $rc -eq $SKIP ]; then echo "test-i686: SKIP GUI book (see above)"
  else result "GUI book: i686 launcher under Xvfb ($((SECONDS - t0)) s)" $rc; fi
fi

took=$(($(date +%s) - QV_I686_START))
echo "test-i686: $what took $((took / 60)) min $((took % 60)) s (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
[ ${#failures[@]} -eq 0 ] || printf 'test-i686: failed: %s\n' "${failures[@]}"
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
