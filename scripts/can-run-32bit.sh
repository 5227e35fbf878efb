#!/usr/bin/env bash
# Exit 0 when this machine runs 32-bit x86 code natively (the kernel's IA-32 emulation), which the
# 32-bit Wine loader needs at full speed. Some virtual machines are built without it.
#
# A user-mode emulator registered in binfmt_misc for 32-bit x86 executables (such as the one
# `make test-i686` registers for its run) also makes 32-bit programs start, some forty times more
# slowly. Such a handler takes precedence over the kernel's own loader, so while one is enabled
# this probe answers "no": `make test` then keeps the fast x86-64 lane.
# With -v, says on stderr why the answer is no.
set -u
probe=/usr/lib/wine/wine
why() { [ "${1:-}" = -v ] && echo "can-run-32bit: $2" >&2; return 1; }
verbose="${1:-}"

[ -x "$probe" ] || { why "$verbose" "$probe (the 32-bit Wine loader) is not installed"; exit 1; }

# binfmt_misc: any enabled magic-number handler that matches the probe's own ELF header.
bm=/proc/sys/fs/binfmt_misc
if [ -r "$bm/status" ] && [ "$(cat "$bm/status" 2>/dev/null)" = enabled ]; then
  header="$(od -An -v -tx1 -N 128 "$probe" | tr -d ' \n')"
  for entry in "$bm"/*; do
    case "$(basename "$entry")" in register | status) continue ;; esac
    [ -r "$entry" ] || continue
    grep -qx enabled "$entry" || continue
    magic="$(sed -n 's/^magic //p' "$entry")"
    [ -n "$magic" ] || continue
    mask="$(sed -n 's/^mask //p' "$entry")"
    offset="$(sed -n 's/^offset //p' "$entry")"
    offset="${offset:-0}"
    matched=1
    for ((i = 0; i < ${#magic}; i += 2)); do
      m=$((16#${magic:i:2}))
      k=255
      [ -n "$mask" ] && k=$((16#${mask:i:2}))
      pos=$((2 * offset + i))
      [ $pos -lt ${#header} ] || { matched=0; break; }
      h=$((16#${header:pos:2}))
      if [ $((h & k)) -ne $((m & k)) ]; then matched=0; break; fi
    done
    if [ $matched -eq 1 ]; then
      why "$verbose" "32-bit executables go through the binfmt_misc handler '$(basename "$entry")' ($(sed -n 's/^interpreter //p' "$entry")), not the kernel"
      exit 1
    fi
  done
fi

"$probe" --version >/dev/null 2>&1 || { why "$verbose" "the kernel cannot run 32-bit code ($probe --version fails)"; exit 1; }
exit 0
