#!/usr/bin/env bash
# --password-stdin on a terminal: the packer asks twice (without echo); two that differ are
# asked for again, three times, then refused; an empty one is refused; the book keeps the
# password typed. Run under script(1) for a terminal.
source "$(dirname "$0")/lib.sh"
[ -n "${QV_LAUNCHER:-}" ] || fail "QV_LAUNCHER is not set (run through ctest)"
command -v script >/dev/null || { echo "no script(1) here"; exit 77; }

mkdir -p "$W/src/book"
cp "$QV_VIEWER" "$W/src/book/Folivue.exe"
printf 'page\n' >"$W/src/book/index.html"

on_tty() {  # INPUT: runs pack on a terminal fed with INPUT; its output in $W/said
  printf '%b' "$1" | script -qec "'$QV_CLI' pack '$W/src/book' -o '$W/b.run' --launcher '$QV_LAUNCHER' --password-stdin -q" \
    /dev/null >"$W/said" 2>&1
}

on_tty 'abc\nabd\nabc\nabe\nabc\nabf\n' || true
grep -q "the two passwords differed 3 times" "$W/said" || fail "differing passwords were taken: $(cat "$W/said")"
[ "$(grep -c "type them again" "$W/said")" -eq 2 ] || fail "not asked again twice: $(cat "$W/said")"
[ ! -e "$W/b.run" ] || fail "a book was written"
on_tty 'abc\nabd\nagain\nagain\n'
grep -q "type them again" "$W/said" || fail "a slip was not asked again: $(cat "$W/said")"
printf 'again\n' | "$QV_CLI" extract "$W/b.run" -C "$W/a" --password-stdin -q || fail "the second try's password is not the book's"
rm -f "$W/b.run"
on_tty '\n\n' || true
grep -q "the password is empty" "$W/said" || fail "an empty password was taken: $(cat "$W/said")"
[ ! -e "$W/b.run" ] || fail "a book was written"

on_tty 'secret\nsecret\n'
[ "$(grep -c "Password for the new book\|The same password again" "$W/said")" -eq 2 ] || fail "not asked twice: $(cat "$W/said")"
printf 'secret\n' | "$QV_CLI" extract "$W/b.run" -C "$W/x" --password-stdin -q || fail "the book does not open with the password"
printf 'other\n' | "$QV_CLI" extract "$W/b.run" -C "$W/y" --password-stdin -q 2>/dev/null && fail "a wrong password opened it"
echo "tty: PASS"
