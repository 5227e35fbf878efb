#!/usr/bin/env bash
# Exit 0 when this machine can run 32-bit x86 code (the kernel's IA-32 emulation), which the
# 32-bit Wine loader needs. Some virtual machines are built without it.
/usr/lib/wine/wine --version >/dev/null 2>&1
