#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the demo and the benchmarks need, plus any
# package named on the command line (one target's own needs: `make test-i686` adds qemu-user).
# Quick when everything is present; fails loudly, naming the package, when an install fails.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# name:arch entries are checked with dpkg-query on that exact name.
PACKAGES=(
  build-essential cmake make pkg-config git
  libfltk1.3-dev libxinerama-dev libxcursor-dev libxfixes-dev libxft-dev libfontconfig-dev
  libxrender-dev libxext-dev libx11-dev
  libstb-dev libcli11-dev libfmt-dev googletest libgtest-dev libgmock-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64
  xvfb xauth xdotool imagemagick xdg-utils dillo
  hyperfine makeself p7zip-full libarchive-tools time gnuplot-nox
  osslsigncode openssl
  clang clang-tidy clang-format shellcheck
  help2man python3 file strace
  "$@"
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
fi
$SUDO apt-get update -qq || { echo "install-deps: apt-get update failed" >&2; exit 1; }
if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/install-deps.log 2>&1; then
  # Retry one by one so the failing package is named.
  for p in "${missing[@]}"; do
    if ! $SUDO apt-get install -y -qq --no-install-recommends "$p" >>/tmp/install-deps.log 2>&1; then
      echo "install-deps: FAILED to install package '$p' (see /tmp/install-deps.log)" >&2
      exit 1
    fi
  done
fi
echo "install-deps: done" >&2
