#!/usr/bin/env bash
# The layer check: passes on the source tree, and fails on a small tree with one include that
# reaches up (a book header including the packing library's), naming the file and the header.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
check="$src/scripts/check-layers.py"
python3 "$check" "$src"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/book" "$tree/packing" "$tree/tests/book"
printf '#include "archive/TableCheck.h"\n#include "book/Refusal.h"\n' >"$tree/book/Locate.h"
printf '#include "book/Locate.h"\n#include "support/TempDir.h"\n' >"$tree/tests/book/Locate_test.cpp"
printf '#include "book/Locate.h"\n' >"$tree/packing/Writer.cpp"
python3 "$check" "$tree" || { echo "FAIL: a tree without upward includes was refused"; exit 1; }

printf '#include "packing/Packing.h"\n' >>"$tree/book/Locate.h"
printf '#include "tools/quorvelin/Internal.h"\n' >>"$tree/tests/book/Locate_test.cpp"
if out=$(python3 "$check" "$tree"); then
  echo "FAIL: planted upward includes passed"
  exit 1
fi
grep -qx 'book/Locate.h:3: includes packing/Packing.h, above the book layer' <<<"$out" ||
  { echo "FAIL: book header not named: $out"; exit 1; }
grep -q '^tests/book/Locate_test.cpp:3: includes tools/quorvelin/Internal.h' <<<"$out" ||
  { echo "FAIL: test file not named: $out"; exit 1; }
echo "layer check: passes on the tree, fails on planted upward includes"
