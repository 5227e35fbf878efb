# Helpers shared by bench/run.sh and bench/gui.sh. Expects ROOT, RES, ROUNDS, RUNS, WARMUP and
# START_SECONDS to be set.

log() { echo "bench: $*" >&2; }
fail() { echo "bench: FAILED: $*" >&2; exit 1; }
q() { printf '%q' "$1"; }

# KIND SET TOOL VALUE: one measured value that is not a time (peak RSS in KiB, sizes in bytes).
value() { printf '%s\t%s\t%s\t%s\n' "$@" >>"$RES/values.tsv"; }

# KIND SET TOOL COMMAND...: records the command's peak resident set in KiB (GNU time), its
# output discarded. Fails when the command fails.
peak_rss() {
  local kind="$1" set="$2" tool="$3"; shift 3
  /usr/bin/time -f %M -o "$RES/rss.txt" "$@" </dev/null >/dev/null 2>"$RES/last-stderr.txt" \
    || { cat "$RES/last-stderr.txt" >&2; fail "$* exited with an error"; }
  value "$kind" "$set" "$tool" "$(tail -n 1 "$RES/rss.txt")"
}
# The same for a command given as one string in hyperfine's (shell-like) quoting.
peak_rss_of() { local c="$4"; eval "set -- $(q "$1") $(q "$2") $(q "$3") $c"; peak_rss "$@"; }

fresh() { rm -rf "$1"; mkdir -p "$1"; }

# The tree a tool extracted must equal the source: same names, same bytes, nothing else.
same_tree() {
  diff -r --no-dereference -q "$1" "$2" >"$RES/diff.txt" 2>&1 \
    || { head -n 20 "$RES/diff.txt" >&2; fail "$3: $2 differs from $1"; }
}

# Times a group of commands. Arguments: KIND SET, then triples NAME PREPARE COMMAND.
# Each round runs hyperfine over all commands, starting one further along than the last round.
time_group() {
  local kind="$1" set="$2"; shift 2
  local names=() preps=() cmds=()
  while [ $# -gt 0 ]; do names+=("$1"); preps+=("$2"); cmds+=("$3"); shift 3; done
  local n=${#names[@]} r i j
  for ((r = 0; r < ROUNDS; r++)); do
    local args=()
    for ((i = 0; i < n; i++)); do
      j=$(((i + r) % n))
      args+=(--prepare "${preps[j]}" -n "${names[j]}" "${cmds[j]}")
    done
    local json="$RES/json/$kind-$set-$r.json"
    hyperfine -N --style none --warmup "$WARMUP" --runs "$RUNS" --export-json "$json" "${args[@]}" \
      >/dev/null 2>"$RES/last-stderr.txt" \
      || { cat "$RES/last-stderr.txt" >&2; fail "hyperfine ($kind, $set) failed"; }
    python3 "$ROOT/bench/collect.py" "$kind" "$set" "$json" >>"$RES/times.tsv"
  done
  log "timed $kind/$set ($((SECONDS - START_SECONDS)) s so far)"
}

prep_fresh() { echo "sh -c $(q "rm -rf $(q "$1") && mkdir -p $(q "$1")")"; }
prep_rm() { echo "rm -f $(q "$1")"; }

