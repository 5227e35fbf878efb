#!/usr/bin/env bash
# Windows books code-signed after packing, the way an author signs them: a throw-away key and
# self-signed certificate made with openssl, osslsigncode signs the packed book. Checks:
# - signing appends a certificate table (after zero padding to a multiple of 8) and keeps every
#   byte of the payload; the signature verifies against the certificate;
# - quorvelin list, info ("Signed: yes") and extract read signed books, whatever the padding;
# - the signed book runs under Wine (Xvfb): it extracts the tree and starts its viewer;
# - an unsigned book reads as before ("Signed: no"), and books whose PE header was damaged after
#   signing are not read through the table (the CLI finds no book in them, as in any file with
#   bytes after its trailer).
# Uses the Windows build this machine can run (as wine.sh); skipped when it, osslsigncode,
# openssl or Xvfb are missing.
. "$(dirname "$0")/winlib.sh"
need_built "$WLAUNCHER" "$WVIEWER" "$WSTARTER"
for t in osslsigncode openssl; do
  command -v "$t" >/dev/null || { echo "SKIP: $t missing"; exit 77; }
done
XVFB_FROM=350
# shellcheck source=tests/e2e/xvfb.sh
. "$(dirname "$0")/xvfb.sh"
export QV_VIEWER="$WVIEWER"
. "$(dirname "$0")/lib.sh"
# shellcheck disable=SC2119  # wine_env's one argument is optional: none means the shared prefix
wine_env
"$WINE" "$WSTARTER" >/dev/null 2>&1 || true  # the first start of a prefix takes a while

# The PE header fields signing sets: e_lfanew, the optional header's magic, the security entry.
le() { od -An -t u"$2" -j "$3" -N "$2" "$1" | tr -d ' '; }
security_entry_at() {
  local lfanew magic
  lfanew="$(le "$1" 4 60)"
  magic="$(le "$1" 2 $((lfanew + 24)))"
  if [ "$magic" = 523 ]; then echo $((lfanew + 24 + 112 + 32)); else echo $((lfanew + 24 + 96 + 32)); fi
}
put32() {  # put32 FILE OFFSET VALUE: a little-endian 32-bit value
  printf '%b' "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($3 & 255)) $((($3 >> 8) & 255)) \
    $((($3 >> 16) & 255)) $((($3 >> 24) & 255)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

KEYS="$W/keys"; mkdir -p "$KEYS"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=test \
  -keyout "$KEYS/key.pem" -out "$KEYS/cert.pem" >/dev/null 2>&1 || fail "openssl could not make a certificate"

# sign IN OUT: signs IN into OUT, checks what signing did to the file, sets PADDING.
sign() {
  osslsigncode sign -certs "$KEYS/cert.pem" -key "$KEYS/key.pem" -in "$1" -out "$2" >"$W/sign.log" 2>&1 \
    || { cat "$W/sign.log" >&2; fail "osslsigncode refused $1"; }
  local unsigned_size signed_size at table size
  unsigned_size="$(stat -c %s "$1")"; signed_size="$(stat -c %s "$2")"
  at="$(security_entry_at "$2")"
  table="$(le "$2" 4 "$at")"; size="$(le "$2" 4 $((at + 4)))"
  [ $((table + size)) -eq "$signed_size" ] || fail "$2: the certificate table does not end at the end"
  [ $((table % 8)) -eq 0 ] || fail "$2: the certificate table starts at $table, not a multiple of 8"
  PADDING=$((table - unsigned_size))
  { [ "$PADDING" -ge 0 ] && [ "$PADDING" -le 7 ]; } || fail "$2: $PADDING bytes between the book and its table"
  # Everything after the PE headers is kept; only zeros come between the book and the table.
  cmp -s <(tail -c +4097 "$1") <(head -c "$unsigned_size" "$2" | tail -c +4097) \
    || fail "$2: signing changed the payload"
  [ "$(head -c "$table" "$2" | tail -c "$PADDING" | tr -d '\0' | wc -c)" -eq 0 ] || fail "$2: padding is not zeros"
  osslsigncode verify -CAfile "$KEYS/cert.pem" -in "$2" >"$W/verify.log" 2>&1 \
    || { cat "$W/verify.log" >&2; fail "$2: the signature does not verify"; }
}

SRC="$W/src"
make_tree "$SRC" "$WVIEWER"

# CLI: books of every padding from 0 to 7, the size of top.txt moving the book's length.
declare -A SEEN
for extra in 0 1 2 3 4 5 6 7; do
  D="$W/cli$extra"; mkdir -p "$D"
  printf 'top level file\n%*s' "$extra" '' >"$SRC/top.txt"
  pack "$SRC" "$D/book.exe" "$WLAUNCHER"
  sign "$D/book.exe" "$D/signed.exe"
  SEEN[$PADDING]=1
  "$QV_CLI" info "$D/book.exe" >"$D/info.unsigned" || fail "info on the unsigned book"
  "$QV_CLI" info "$D/signed.exe" >"$D/info.signed" || fail "info on the signed book (padding $PADDING)"
  grep -qx 'Signed: no' "$D/info.unsigned" || fail "unsigned book: $(cat "$D/info.unsigned")"
  grep -qx 'Signed: yes' "$D/info.signed" || fail "signed book: $(cat "$D/info.signed")"
  diff <(grep -v '^File:\|^Signed:' "$D/info.unsigned") <(grep -v '^File:\|^Signed:' "$D/info.signed") >&2 \
    || fail "info differs between the unsigned and the signed book (padding $PADDING)"
  cmp -s <("$QV_CLI" list "$D/book.exe") <("$QV_CLI" list "$D/signed.exe") \
    || fail "list differs between the unsigned and the signed book (padding $PADDING)"
  "$QV_CLI" extract "$D/signed.exe" -C "$D/out" -q || fail "extract from the signed book (padding $PADDING)"
  same_tree "$SRC" "$D/out"
done
note "paddings seen: ${!SEEN[*]}"
[ "${#SEEN[@]}" -eq 8 ] || fail "expected books of all 8 paddings, saw ${!SEEN[*]}"

# Damaged after signing: the table elsewhere, or not ending at the end of the file.
D="$W/cli3"
AT="$(security_entry_at "$D/signed.exe")"
TABLE="$(le "$D/signed.exe" 4 "$AT")"; SIZE="$(le "$D/signed.exe" 4 $((AT + 4)))"
for damage in "$AT 1024" "$((AT + 4)) $((SIZE - 8))" "$AT $((TABLE + 8))"; do
  cp "$D/signed.exe" "$D/damaged.exe"
  read -r offset value <<<"$damage"
  put32 "$D/damaged.exe" "$offset" "$value"
  for cmd in list info; do
    if "$QV_CLI" "$cmd" "$D/damaged.exe" >"$W/out" 2>"$W/err"; then
      fail "damaged ($damage): $cmd read it: $(cat "$W/out")"
    fi
    grep -q 'neither an archive nor a packaged e-book' "$W/err" || fail "damaged ($damage): $(cat "$W/err")"
  done
done

# Wine: the signed book with the most padding and the one with none extract and start the viewer.
run_signed() {
  local name="$1" extra="$2"
  local B="$W/run-$name/book dir" T="$W/run-$name/it's temp" MARKER="$W/run-$name/marker"
  local OUT="$W/run-$name"
  mkdir -p "$B" "$T"
  printf 'top level file\n%*s' "$extra" '' >"$SRC/top.txt"
  pack "$SRC" "$B/unsigned.exe" "$WLAUNCHER"
  sign "$B/unsigned.exe" "$B/book.exe"
  rm "$B/unsigned.exe"
  note "$name: padding $PADDING"
  local rc=0
  QV_E2E_MARKER="$(winpath "$MARKER")" timeout 120 "$WINE" "$WSTARTER" "$(winpath "$T")" \
    "$(winpath "$B/book.exe")" >"$OUT/stdout" 2>"$OUT/stderr" || rc=$?
  [ "$rc" -eq 0 ] || { cat "$OUT/stdout" "$OUT/stderr" >&2; fail "$name: launcher exit code $rc"; }
  wait_for "$MARKER" 30 || fail "$name: the viewer did not run"
  local want got
  want="$(winpath "$T")\\reader\\Folivue.exe"
  got="$(tr -d '\r\n' <"$MARKER")"
  [ "${got,,}" = "${want,,}" ] || fail "$name: marker says '$got', expected '$want'"
  same_tree "$SRC" "$T"
  only_names "$B" book.exe  # the scratch folder beside the book is gone
  LAST_PADDING=$PADDING
}
for extra in 0 1 2 3 4 5 6 7; do
  printf 'top level file\n%*s' "$extra" '' >"$SRC/top.txt"
  pack "$SRC" "$W/probe.exe" "$WLAUNCHER"
  [ $(( $(stat -c %s "$W/probe.exe") % 8 )) -eq 0 ] && NOPAD=$extra
  [ $(( $(stat -c %s "$W/probe.exe") % 8 )) -eq 1 ] && MAXPAD=$extra
  rm "$W/probe.exe"
done
run_signed padded "$MAXPAD"
[ "$LAST_PADDING" -eq 7 ] || fail "padded: expected 7 bytes of padding, saw $LAST_PADDING"
run_signed unpadded "$NOPAD"
[ "$LAST_PADDING" -eq 0 ] || fail "unpadded: expected no padding, saw $LAST_PADDING"
echo "e2e signed: passed"
