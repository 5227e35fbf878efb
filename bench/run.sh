#!/usr/bin/env bash
# The benchmark behind `make bench`: our packer and launcher against GNU tar, bsdtar, a store-mode
# 7-Zip self-extractor, makeself and `cp -r`, on the same generated data in the same run.
#
# Every figure is a ratio to GNU tar measured in the same hyperfine round; absolute times are
# kept in build/bench only. Every tool's output is compared with the source tree before its
# times count, and again after its last timed run.
#
# Settings (environment):
#   BENCH_ROUNDS  rounds; each round times every command of a group once more, in a rotated
#                 order, so a slow spell of a shared machine hits all of them (default 4)
#   BENCH_RUNS    timed runs per command and round (default 3)
#   BENCH_WARMUP  warm-up runs per command and round (default 1)
#   BENCH_DIR     data, archives and raw results (default build/bench)
#   BENCH_DOC     the report (default docs/benchmarks.md; the chart goes beside it as .png)
#   BENCH_GROUPS  the groups to time (default: extract pack list startup gui)
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
WORK="${BENCH_DIR:-$ROOT/build/bench}"
BUILD="${BENCH_BUILD:-$ROOT/build/bench-build}"
WINBUILD="${BENCH_WIN_BUILD:-$ROOT/build/bench-win32}"
ROUNDS="${BENCH_ROUNDS:-4}"
RUNS="${BENCH_RUNS:-3}"
WARMUP="${BENCH_WARMUP:-1}"
DOC="${BENCH_DOC:-$ROOT/docs/benchmarks.md}"
GROUPS_TO_RUN="${BENCH_GROUPS:-extract pack list startup gui}"
SFX_MODULE="${BENCH_7Z_SFX:-/usr/lib/p7zip/7zCon.sfx}"
JOBS="${BENCH_JOBS:-2}"
SETS=(large small book)
export ROOT ROUNDS RUNS WARMUP

DATA="$WORK/data"    # the generated sets
ARC="$WORK/arc"      # archives made once, used by every extraction
PK="$WORK/pack"      # written by the timed packing runs
OUT="$WORK/out"      # extraction targets, one folder per tool
RES="$WORK/results"  # raw results: hyperfine JSON, times.tsv, values.tsv, env.tsv

START_SECONDS=$SECONDS
export START_SECONDS RES
# shellcheck source=bench/lib.sh
. "$ROOT/bench/lib.sh"

for tool in hyperfine tar bsdtar 7z makeself gnuplot python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || fail "$tool is missing (make bench installs it: bash scripts/install-deps.sh)"
done
[ -r "$SFX_MODULE" ] || fail "the 7-Zip console SFX module $SFX_MODULE is missing (p7zip-full)"


# ---- build ---------------------------------------------------------------------------------
log "building quorvelin and quorvelin-launcher in $BUILD"
cmake --preset linux -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target quorvelin quorvelin-launcher >/dev/null
CLI="$BUILD/tools/quorvelin/quorvelin"
STUB="$BUILD/app/quorvelin-launcher"
WINSTUB=""
if command -v i686-w64-mingw32-g++-posix >/dev/null; then
  log "building the Windows launcher in $WINBUILD (for its size)"
  if cmake --preset win32 -B "$WINBUILD" >/dev/null && \
     cmake --build "$WINBUILD" -j "$JOBS" --target quorvelin-launcher >/dev/null; then
    WINSTUB="$WINBUILD/app/quorvelin-launcher.exe"
  else
    log "the Windows launcher did not build; its size is left out"
  fi
fi

# ---- data ----------------------------------------------------------------------------------
python3 "$ROOT/bench/make-data.py" "$DATA"
rm -rf "$ARC" "$PK" "$OUT" "$RES"
mkdir -p "$ARC" "$PK" "$OUT" "$RES/json"
: >"$RES/times.tsv"
: >"$RES/values.tsv"


# ---- the archives, made once (their packing runs also give the packers' peak RSS) ----------
log "making the archives"
for s in "${SETS[@]}" tiny; do
    peak_rss rss-pack "$s" quorvelin "$CLI" pack "$DATA/$s/" -o "$ARC/$s.book" --launcher "$STUB" -q
  peak_rss rss-pack "$s" tar tar -cf "$ARC/$s.tar" -C "$DATA" "$s"
  [ "$s" = tiny ] && continue
  peak_rss rss-pack "$s" 7z-sfx 7z a -mx0 "-sfx$SFX_MODULE" "$ARC/$s.7z.sfx" "$DATA/$s"
  peak_rss rss-pack "$s" makeself makeself --nocomp --quiet "$DATA/$s" "$ARC/$s.run" "$s" true
done
chmod +x "$ARC"/*.7z.sfx

# Extraction commands of set $1 for tool $2 (hyperfine, no shell) and where the tree lands.
# The launcher runs in console mode: no display, `temp` the empty target, no password.
extract_cmd() {
  local s="$1" t="$2" o="$OUT/$2"
  case "$t" in
    quorvelin) echo "env -u DISPLAY -u WAYLAND_DISPLAY temp=$(q "$o") $(q "$ARC/$s.book")" ;;
    tar)       echo "tar -xf $(q "$ARC/$s.tar") -C $(q "$o")" ;;
    bsdtar)    echo "bsdtar -xf $(q "$ARC/$s.tar") -C $(q "$o")" ;;
    7z-sfx)    echo "$(q "$ARC/$s.7z.sfx") -y $(q "-o$o")" ;;
    makeself)  echo "$(q "$ARC/$s.run") --quiet --noexec --nox11 --target $(q "$o")" ;;
    cp)        echo "cp -r $(q "$DATA/$s") $(q "$o/")" ;;
  esac
}
extracted_root() { if [ "$2" = makeself ]; then echo "$OUT/$2"; else echo "$OUT/$2/$1"; fi; }
EXTRACTORS=(quorvelin tar bsdtar 7z-sfx makeself cp)

want() { [[ " $GROUPS_TO_RUN " == *" $1 "* ]]; }

# ---- extraction ----------------------------------------------------------------------------
if want extract; then
  for s in "${SETS[@]}"; do
    triples=()
    for t in "${EXTRACTORS[@]}"; do
      fresh "$OUT/$t"
      peak_rss_of rss-extract "$s" "$t" "$(extract_cmd "$s" "$t")"
      same_tree "$DATA/$s" "$(extracted_root "$s" "$t")" "$t"
      triples+=("$t" "$(prep_fresh "$OUT/$t")" "$(extract_cmd "$s" "$t")")
    done
    time_group extract "$s" "${triples[@]}"
    for t in "${EXTRACTORS[@]}"; do same_tree "$DATA/$s" "$(extracted_root "$s" "$t")" "$t"; done
  done
fi

# ---- system calls per file: the launcher and tar on the small set, counted by strace -c -----
# (the whole run, the viewer's start included, over the set's files; not a time).
if want extract && command -v strace >/dev/null; then
  files=$(find "$DATA/small" -type f | wc -l)
  value files small all "$files"
  for t in quorvelin tar; do
    fresh "$OUT/$t"
    eval "strace -f -c -o $(q "$RES/strace-$t.txt") $(extract_cmd small "$t")" </dev/null >/dev/null 2>&1 \
      || fail "strace of $t on the small set failed"
    same_tree "$DATA/small" "$(extracted_root small "$t")" "$t (under strace)"
    value calls small "$t" "$(awk '$NF == "total" { print $4 }' "$RES/strace-$t.txt")"
  done
fi

# ---- packing -------------------------------------------------------------------------------
if want pack; then
  for s in "${SETS[@]}"; do
    time_group pack "$s" \
      quorvelin "$(prep_rm "$PK/$s.book")" \
        "$(q "$CLI") pack $(q "$DATA/$s/") -o $(q "$PK/$s.book") --launcher $(q "$STUB") -q" \
      tar "$(prep_rm "$PK/$s.tar")" "tar -cf $(q "$PK/$s.tar") -C $(q "$DATA") $s" \
      7z-sfx "$(prep_rm "$PK/$s.7z.sfx")" "7z a -mx0 $(q "-sfx$SFX_MODULE") $(q "$PK/$s.7z.sfx") $(q "$DATA/$s")" \
      makeself "$(prep_rm "$PK/$s.run")" "makeself --nocomp --quiet $(q "$DATA/$s") $(q "$PK/$s.run") $s true"
    # What the timed runs wrote must be what the checked archives hold.
    cmp -s "$PK/$s.book" "$ARC/$s.book" || fail "the timed pack of $s differs from the checked one"
    cmp -s "$PK/$s.tar" "$ARC/$s.tar" || fail "the timed tar of $s differs from the checked one"
    rm -f "$PK"/*
  done
fi

# ---- listing -------------------------------------------------------------------------------
if want list; then
  "$CLI" list "$ARC/small.book" | wc -l | grep -qx 10102 || fail "quorvelin list: not 10,102 entries"
  tar -tf "$ARC/small.tar" | wc -l | grep -qx 10102 || fail "tar -tf: not 10,102 entries"
  time_group list small \
    quorvelin "true" "$(q "$CLI") list $(q "$ARC/small.book")" \
    tar "true" "tar -tf $(q "$ARC/small.tar")"
fi

# ---- start-up: a book of one small file ----------------------------------------------------
if want startup; then
  for t in quorvelin tar; do
    fresh "$OUT/$t"
    peak_rss_of rss-extract tiny "$t" "$(extract_cmd tiny "$t")"
    same_tree "$DATA/tiny" "$OUT/$t/tiny" "$t"
  done
  time_group startup tiny \
    quorvelin "$(prep_fresh "$OUT/quorvelin")" "$(extract_cmd tiny quorvelin)" \
    tar "$(prep_fresh "$OUT/tar")" "$(extract_cmd tiny tar)"
fi

# ---- the FLTK launcher under Xvfb against the console launcher -----------------------------
if want gui; then
  if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
    # -noreset: the server must not reset (and refuse connections) each time the last window closes.
    xvfb-run -a -n $((300 + $$ % 600)) -s "-noreset -screen 0 1024x768x24" \
      bash "$ROOT/bench/gui.sh" "$ARC/book.book" "$DATA/book" "$OUT" "$RES" "$ROUNDS" "$RUNS" "$WARMUP" "$ROOT" \
      || fail "the GUI measurement failed"
  else
    log "xvfb-run or xdotool missing: no GUI measurement"
  fi
fi

# ---- sizes ---------------------------------------------------------------------------------
strip -o "$RES/stub-linux" "$STUB"
value size stub linux "$(stat -c %s "$RES/stub-linux")"
if [ -n "$WINSTUB" ] && [ -f "$WINSTUB" ]; then
  i686-w64-mingw32-strip -o "$RES/stub-windows.exe" "$WINSTUB"
  value size stub windows "$(stat -c %s "$RES/stub-windows.exe")"
fi

# ---- the machine ---------------------------------------------------------------------------
{
  printf 'cpu\t%s\n' "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
  printf 'cores\t%s\n' "$(nproc)"
  printf 'kernel\t%s\n' "$(uname -r)"
  printf 'filesystem\t%s\n' "$(df -T "$WORK" | awk 'NR==2 {print $2}')"
  printf 'load\t%s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'tar\t%s\n' "$(tar --version | head -n 1)"
  printf 'bsdtar\t%s\n' "$(bsdtar --version | head -n 1)"
  printf '7z\t%s\n' "$(7z i | sed -n 's/^\(p7zip Version [^(]*\).*/\1/p' | head -n 1)"
  printf 'makeself\t%s\n' "$(makeself --version | head -n 1)"
  printf 'hyperfine\t%s\n' "$(hyperfine --version)"
  printf 'commit\t%s\n' "$(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown)"
  printf 'rounds\t%s\nruns\t%s\nwarmup\t%s\n' "$ROUNDS" "$RUNS" "$WARMUP"
  printf 'seconds\t%s\n' "$((SECONDS - START_SECONDS))"
} >"$RES/env.tsv"

python3 "$ROOT/bench/report.py" "$RES" "$DOC"
log "done in $((SECONDS - START_SECONDS)) s: $DOC"
