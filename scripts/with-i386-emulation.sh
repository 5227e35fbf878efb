#!/usr/bin/env bash
# with-i386-emulation.sh COMMAND [ARG...]
#
# Runs COMMAND with 32-bit x86 executables (the 32-bit Wine loader) started through qemu-user's
# /usr/bin/qemu-i386, on a kernel that cannot run them itself, by registering the handler
# 'quorvelin-i386' in binfmt_misc for that run only.
#
# Where it can (Linux 6.7 and later), the handler lives in a private binfmt_misc instance of a
# user and mount namespace made for COMMAND: only COMMAND and what it starts see it, and it goes
# away with them, however the run ends. Nobody else on the machine is affected (their wine64
# still cannot start 32-bit helpers, and their `make test` keeps its lane).
# Elsewhere, as root, it registers in the machine's /proc/sys/fs/binfmt_misc (mounting it first if
# needed) and removes the handler again when COMMAND ends, fails, or this script is interrupted
# (INT, TERM, HUP); a binfmt_misc it mounted is unmounted again when no handler is left. Such runs
# take turns (a lock under /tmp); a handler left by a run killed outright (SIGKILL) is replaced by
# the next run and removed at its end. While the handler is there, scripts/can-run-32bit.sh still
# answers "no", so the fast x86-64 lane of everyone's `make test` stays.
#
# Needs qemu-user (`bash scripts/install-deps.sh qemu-user`). Exits 77 (skipped) with the reason
# when it cannot emulate; otherwise with COMMAND's exit code.
set -euo pipefail

SKIP=77
NAME=quorvelin-i386
BM=/proc/sys/fs/binfmt_misc
QEMU=/usr/bin/qemu-i386
LOCK=/tmp/quorvelin-i386-binfmt.lock
# 32-bit ELF, little-endian, version 1, any OS ABI; e_type EXEC or DYN; e_machine 3 (i386).
MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
NS=(unshare --user --map-root-user --mount --propagation private)

say() { echo "with-i386-emulation: $*" >&2; }
skip() { say "cannot emulate 32-bit x86: $*; skipped (exit code $SKIP)"; exit $SKIP; }

[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }
[ -x "$QEMU" ] || skip "$QEMU is missing (bash scripts/install-deps.sh qemu-user)"

register() {  # register: adds the handler to the binfmt_misc mounted on $BM
  # F: the kernel opens qemu-i386 now, so it is found from any mount namespace or chroot.
  printf ':%s:M::%s:%s:%s:F' "$NAME" "$MAGIC" "$MASK" "$QEMU" >"$BM/register"
}

child=""
# shellcheck disable=SC2317  # called from the traps, which shellcheck does not follow
end_child() {
  if [ -n "$child" ]; then
    # The command's own session: also reaches process groups made inside it (timeout makes one).
    pkill -TERM -s "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
}
run() {  # run COMMAND...: in the background and in its own process group, so that a signal is
  # handled at once and the command ends with everything it started.
  setsid "$@" &
  child=$!
  local rc=0
  wait "$child" || rc=$?
  child=""
  return $rc
}

# Inside the private namespace: a fresh binfmt_misc of our own.
if [ "${QV_I386_PRIVATE:-}" = 1 ]; then
  unset QV_I386_PRIVATE
  trap 'end_child; exit 130' INT
  trap 'end_child; exit 143' TERM
  trap 'end_child; exit 129' HUP
  mount -t binfmt_misc binfmt_misc "$BM" || skip "cannot mount a private binfmt_misc"
  register || skip "the kernel refused the binfmt_misc registration"
  /usr/lib/wine/wine --version >/dev/null 2>&1 || skip "the 32-bit Wine loader does not start under $QEMU"
  say "registered $NAME ($QEMU) in a binfmt_misc private to this run"
  rc=0; run "$@" || rc=$?
  exit $rc
fi

if "${NS[@]}" sh -c "mount -t binfmt_misc binfmt_misc $BM" 2>/dev/null; then
  QV_I386_PRIVATE=1 exec "${NS[@]}" bash "$0" "$@"
fi

# The machine's binfmt_misc.
say "no private binfmt_misc here (needs Linux 6.7 or later and user namespaces); using the machine's"
[ "$(id -u)" -eq 0 ] || skip "registering a binfmt_misc handler for the machine needs root"
exec 9>"$LOCK"
if ! flock -n 9; then
  say "another run holds $LOCK; waiting for it"
  flock 9
fi

mounted_here=0
registered_here=0
# shellcheck disable=SC2317  # the EXIT trap's
cleanup() {
  local rc=$?
  trap - EXIT INT TERM HUP
  end_child
  if [ "$registered_here" -eq 1 ] && [ -e "$BM/$NAME" ]; then
    echo -1 >"$BM/$NAME" || say "could not remove $BM/$NAME"
  fi
  if [ "$mounted_here" -eq 1 ]; then
    local others
    others="$(find "$BM" -mindepth 1 -maxdepth 1 ! -name register ! -name status)"
    [ -n "$others" ] || umount "$BM" 2>/dev/null || true
  fi
  exit "$rc"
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
if [ -e "$BM/$NAME" ]; then echo -1 >"$BM/$NAME"; fi
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  say "32-bit executables already start here; registering nothing"
else
  registered_here=1
  register || { registered_here=0; skip "the kernel refused the binfmt_misc registration"; }
  /usr/lib/wine/wine --version >/dev/null 2>&1 || skip "the 32-bit Wine loader does not start under $QEMU"
  say "registered $BM/$NAME ($QEMU) for this run"
fi
rc=0; run "$@" || rc=$?
exit $rc
