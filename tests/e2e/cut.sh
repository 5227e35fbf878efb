#!/usr/bin/env bash
# A download cut inside the Linux launcher's own program image: a cut before the end of the
# program header table is refused by the kernel before any code of the book runs (exec format
# error: the shell's 126); every later cut ends with the incomplete-download message (exit 1)
# naming the book and the size it ends after. Never a crash, never a password prompt (the book
# has a password), nothing written beside the book.
# Cuts: every 4 KiB page of the image, and chosen points: the ELF header, the program header
# table where the file starts and where the build moved it, the dynamic linking tables, the
# relocations, the writable data, the first check's code, the first code after it, the
# read-only data and the end of the image. One book serves: a cut inside the launcher holds none
# of the payload, whatever its size.
. "$(dirname "$0")/lib.sh"
[ -n "${QV_LAUNCHER:-}" ] || fail "QV_LAUNCHER is not set"
[ "$(uname -m)" = x86_64 ] || { echo "SKIP: the launcher's first check is built for x86_64 only"; exit 77; }
command -v readelf >/dev/null || { echo "SKIP: readelf is not installed"; exit 77; }

SRC="$W/src"
make_tree "$SRC" "$QV_VIEWER"
BOOK="$W/book"
pack "$SRC" "$BOOK" "$QV_LAUNCHER" "open sesame"

# The launcher's layout, read from the book (its first bytes are the launcher).
field() { readelf -hW "$BOOK" | sed -n "s/^ *$1: *\([0-9]*\).*/\1/p"; }
PHOFF="$(field 'Start of program headers')"
PHNUM="$(field 'Number of program headers')"
TABLE_END=$((PHOFF + PHNUM * 56))
IMAGE_END=0
while read -r type offset _ _ filesize _; do
  [ "$type" = LOAD ] || continue
  [ $((offset + filesize)) -le "$IMAGE_END" ] || IMAGE_END=$((offset + filesize))
done < <(readelf -lW "$BOOK")
[ "$PHOFF" -gt 64 ] || fail "the program header table was not moved (it starts at $PHOFF)"
[ "$IMAGE_END" -gt "$TABLE_END" ] || fail "the image ends at $IMAGE_END, before the table's end $TABLE_END"
note "program header table at $PHOFF..$TABLE_END, image ends at $IMAGE_END"

CUTS=(1 4 16 52 63 64 65 120 $((64 + 56)) $((PHOFF - 1)) "$PHOFF" $((PHOFF + 1)) $((PHOFF + 56))
      $((TABLE_END - 1)) "$TABLE_END" $((TABLE_END + 1)) $((IMAGE_END - 1)))
# Each section of the image: its first byte, its middle and its last byte.
while read -r offset size; do
  offset=$((16#$offset)); size=$((16#$size))
  [ "$size" -gt 0 ] || continue
  CUTS+=("$offset" $((offset + 1)) $((offset + size / 2)) $((offset + size - 1)))
done < <(readelf -SW "$BOOK" | awk '$0 ~ /^ *\[ *[0-9]+\] \./ && $0 !~ /NOBITS/ {
           sub(/^ *\[ *[0-9]+\] /, ""); if ($3 !~ /^0+$/) print $3, $4 }')
for ((n = 4096; n < IMAGE_END; n += 4096)); do CUTS+=("$n"); done
mapfile -t CUTS < <(printf '%s\n' "${CUTS[@]}" | awk -v end="$IMAGE_END" '$1 > 0 && $1 < end' | sort -nur)

# The size each cut ends after, as the launcher words it (launcher::FormatByteCount), in one go.
declare -A SIZE_TEXT
while read -r n text; do SIZE_TEXT[$n]="$text"; done < <(printf '%s\n' "${CUTS[@]}" | awk '{
  b = $1
  if (b < 1024) { printf "%d %d %s\n", b, b, (b == 1 ? "byte" : "bytes"); next }
  split("KiB MiB GiB TiB", unit, " "); v = b / 1024; u = 1
  while (v >= 1024 && u < 4) { v /= 1024; u++ }
  printf (v < 10 ? "%d %.1f %s\n" : "%d %.0f %s\n"), b, v, unit[u] }')

# The cuts from the longest down, each made by shortening one copy of the book.
DIR="$W/cut dir"
mkdir -p "$DIR" "$W/temp"
CUT="$DIR/book"
cp "$BOOK" "$CUT"
REAL="$(realpath "$CUT")"
ERR="$W/stderr"
unset DISPLAY WAYLAND_DISPLAY
export temp="$W/temp"
refused=0 told=0
for n in "${CUTS[@]}"; do
  truncate -s "$n" "$CUT"
  rc=0
  "$CUT" </dev/null >/dev/null 2>"$ERR" || rc=$?
  err="$(<"$ERR")"
  [[ "$err" != *'Enter Password Here'* ]] || fail "cut at $n: asked for the password"
  if [ "$n" -lt "$TABLE_END" ]; then
    # The kernel's refusal, as the shell reports it: 126 for a binary file; a cut within the
    # first 8 bytes holds no zero byte yet, so the shell, as it does, reads it as a script.
    [[ "$rc" -eq 126 && "$err" == *'Exec format error'* ]] \
      || [[ "$n" -lt 8 && "$rc" -eq 127 && "$err" == *'command not found'* ]] \
      || fail "cut at $n (before the table's end $TABLE_END): exit $rc, expected the kernel's refusal; stderr: $err"
    refused=$((refused + 1))
  else
    want="Quorvelin: The book is damaged or incomplete
$REAL: the book file is incomplete (it ends after ${SIZE_TEXT[$n]}): download it again"
    [[ "$rc" -eq 1 && "$err" == "$want" ]] || fail "cut at $n: exit $rc, stderr: $err; expected exit 1 and: $want"
    told=$((told + 1))
  fi
done
only_names "$DIR" book
only_names "$W/temp"
note "${#CUTS[@]} cuts: $refused refused by the kernel (before byte $TABLE_END), $told told as incomplete"
echo "PASS"
