#!/usr/bin/env bash
# with-i386-emulation.sh COMMAND [ARG...]
#
# Runs COMMAND with 32-bit x86 executables (the 32-bit Wine loader) started through qemu-user's
# /usr/bin/qemu-i386, on a kernel that cannot run them itself. For that run only, it registers
# the handler 'quorvelin-i386' in /proc/sys/fs/binfmt_misc (mounting binfmt_misc first if
# needed), and removes it again when COMMAND ends, fails, or this script is interrupted (INT,
# TERM, HUP); a binfmt_misc it mounted is unmounted again when no handler is left in it.
# binfmt_misc is machine-wide, so runs of this script take turns (a lock under /tmp), and a
# handler left by a run that was killed outright (SIGKILL) is replaced by the next run and
# removed at its end. While the handler is there, scripts/can-run-32bit.sh still answers "no",
# so everyone else's `make test` keeps its x86-64 lane.
#
# Needs root and qemu-user (`bash scripts/install-deps.sh qemu-user`). Exits 77 (skipped) with
# the reason when it cannot emulate; otherwise with COMMAND's exit code.
set -euo pipefail

SKIP=77
NAME=quorvelin-i386
BM=/proc/sys/fs/binfmt_misc
QEMU=/usr/bin/qemu-i386
LOCK=/tmp/quorvelin-i386-binfmt.lock
# 32-bit ELF, little-endian, version 1, any OS ABI; e_type EXEC or DYN; e_machine 3 (i386).
MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

skip() { echo "with-i386-emulation: cannot emulate 32-bit x86: $*; skipped (exit code $SKIP)" >&2; exit $SKIP; }

[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || skip "registering a binfmt_misc handler needs root"
[ -x "$QEMU" ] || skip "$QEMU is missing (bash scripts/install-deps.sh qemu-user)"

exec 9>"$LOCK"
if ! flock -n 9; then
  echo "with-i386-emulation: another run holds $LOCK; waiting for it" >&2
  flock 9
fi

mounted_here=0
registered_here=0
child=""
cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  if [ -n "$child" ] && kill -0 "$child" 2>/dev/null; then
    kill -TERM -- "-$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  if [ $registered_here -eq 1 ] && [ -e "$BM/$NAME" ]; then
    echo -1 >"$BM/$NAME" || echo "with-i386-emulation: could not remove $BM/$NAME" >&2
  fi
  if [ $mounted_here -eq 1 ] && [ -z "$(ls "$BM" | grep -vx -e register -e status)" ]; then
    umount "$BM" 2>/dev/null || true
  fi
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

if [ ! -e "$BM/register" ]; then
  mount -t binfmt_misc binfmt_misc "$BM" 2>/dev/null || skip "cannot mount binfmt_misc on $BM"
  mounted_here=1
fi
[ -w "$BM/register" ] || skip "$BM/register is not writable"
[ "$(cat "$BM/status")" = enabled ] || skip "binfmt_misc is disabled on this machine"

# A handler of ours left by a killed run: replace it, so that this run owns it and removes it.
[ -e "$BM/$NAME" ] && echo -1 >"$BM/$NAME"
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo "with-i386-emulation: 32-bit executables already start here; registering nothing" >&2
else
  # F: the kernel opens qemu-i386 now, so it is found from any mount namespace or chroot.
  registered_here=1
  printf ':%s:M::%s:%s:%s:F' "$NAME" "$MAGIC" "$MASK" "$QEMU" >"$BM/register" \
    || { registered_here=0; skip "the kernel refused the binfmt_misc registration"; }
  /usr/lib/wine/wine --version >/dev/null 2>&1 || skip "the 32-bit Wine loader does not start under $QEMU"
  echo "with-i386-emulation: registered $BM/$NAME ($QEMU) for this run" >&2
fi

# In the background and in its own process group, so that a signal is handled at once and
# cleanup ends the command with everything it started.
setsid "$@" &
child=$!
rc=0
wait "$child" || rc=$?
child=""
exit $rc
