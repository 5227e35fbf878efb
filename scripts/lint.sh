#!/usr/bin/env bash
# Runs shellcheck (.shellcheckrc) over every shell script of ours: the *.sh files and the files
# without an extension that start with a shell's #! line.
#
# Then clang-tidy (.clang-tidy) over every C++ source file of ours and the headers of ours it
# includes (below the top folders that hold our headers: not the build folders, nor cmake/, which
# holds GoogleTest's port settings), each source through the compile database of a build that
# compiles it: the Linux build first; the files only the Windows cross build compiles
# (platform/win32, ui/win32, ...) through the win32 build's database, parsed for the mingw target;
# the fuzz harness through the fuzz build's. Files run in parallel (JOBS). A file that no build
# compiles is an error, so a new folder cannot slip out of the lint. Exit 1 on any finding.
#
# Incremental: a file that passed leaves a stamp in build/lint/ holding its compile command; it is
# linted again only when the command changed, or the file, .clang-tidy, this script or a header the
# build's dependency file lists is newer than the stamp (no dependency file yet: always linted).
# LINT_ALL=1 lints every file.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
JOBS=${JOBS:-$(nproc)}
root=$PWD
rc=0

# The shell scripts.
command -v shellcheck >/dev/null || { echo "lint: shellcheck is missing (bash scripts/install-deps.sh)" >&2; exit 1; }
shell_files() {
  git ls-files -z | while IFS= read -r -d '' f; do
    [ -f "$f" ] || continue  # deleted in the work tree
    case "${f##*/}" in
      *.sh) echo "$f" ;;
      *.*) ;;
      *) head -n 1 "$f" | grep -qE '^#!.*[/ ](ba|da)?sh( |$)' && echo "$f" ;;
    esac
  done
}
mapfile -t scripts < <(shell_files)
if shellcheck "${scripts[@]}"; then
  echo "lint: shellcheck: ${#scripts[@]} scripts clean"
else
  echo "lint: shellcheck found the above in the shell scripts" >&2
  rc=1
fi

# The database of each build, configured when missing (configuring is enough: nothing is built).
[ -f build/linux/compile_commands.json ] || cmake --preset linux >/dev/null || exit 1
[ -f build/win32/compile_commands.json ] || cmake --preset win32 >/dev/null || exit 1
[ -f build/fuzz/compile_commands.json ] ||
  CC=clang CXX=clang++ cmake -S fuzz -B build/fuzz -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null || exit 1

# The sources a database compiles, as paths relative to the tree.
sources_of() {
  python3 - "$1" "$root" <<'PY'
import json, os, sys
db, root = sys.argv[1], sys.argv[2]
for entry in json.load(open(db)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if path.startswith(root + os.sep):
        print(os.path.relpath(path, root))
PY
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
git ls-files '*.cpp' | sort -u >"$tmp/ours"
sources_of build/linux/compile_commands.json | sort -u >"$tmp/linux"
sources_of build/win32/compile_commands.json | sort -u >"$tmp/win32"
sources_of build/fuzz/compile_commands.json | sort -u >"$tmp/fuzz"
comm -12 "$tmp/ours" "$tmp/linux" >"$tmp/lint-linux"
comm -12 "$tmp/ours" "$tmp/win32" | comm -23 - "$tmp/linux" >"$tmp/lint-win32"
cat "$tmp/linux" "$tmp/win32" | sort -u | comm -23 "$tmp/ours" - | comm -12 - "$tmp/fuzz" >"$tmp/lint-fuzz"
cat "$tmp/lint-linux" "$tmp/lint-win32" "$tmp/lint-fuzz" | sort -u | comm -23 "$tmp/ours" - >"$tmp/missed"
if [ -s "$tmp/missed" ]; then
  echo "lint: no build compiles these files, so they cannot be linted:" >&2
  sed 's/^/  /' "$tmp/missed" >&2
  exit 1
fi

# clang parses the cross build's files for its target, but does not find the cross compiler's
# C++ library by itself (the mingw gcc's folder is named "12-posix"): take its folders from
# the compiler.
cross_args() {
  local cxx
  # The toolchain file sets the compiler as a plain variable, so it is not in the cache; CMake
  # records what it found for the build here.
  cxx=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' build/win32/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
  if [ -z "$cxx" ]; then
    echo "lint: cannot find the win32 build's C++ compiler in build/win32/CMakeFiles" >&2
    exit 1
  fi
  echo "--extra-arg=--target=$("$cxx" -dumpmachine)" --extra-arg=-nostdinc++
  echo | "$cxx" -xc++ -E -v - 2>&1 | sed -n '/#include <...>/,/End of/p' | grep '/c++' |
    sed 's/^ */--extra-arg=-isystem/'
}

# The files of a list that need linting (see above), each with its stamp: "file<TAB>stamp".
stale_of() {  # stale_of <database folder> <file list>
  python3 - "$1" "$2" "$root" "${LINT_ALL:-0}" <<'PY'
import json, os, sys
db, listfile, root, everything = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == "1"
entries = {}
for e in json.load(open(os.path.join(db, "compile_commands.json"))):
    entries.setdefault(os.path.relpath(os.path.normpath(os.path.join(e["directory"], e["file"])), root), e)
tidy = max(os.path.getmtime(os.path.join(root, ".clang-tidy")),
           os.path.getmtime(os.path.join(root, "scripts", "lint.sh")))

def mtime(p):
    try:
        return os.path.getmtime(p)
    except OSError:
        return float("inf")  # gone: lint again

def fresh(rel, e, stamp):
    command = e.get("command") or " ".join(e.get("arguments", []))
    if everything or not os.path.exists(stamp) or open(stamp).read() != command:
        return False
    args = command.split()
    if "-o" not in args:
        return False
    depfile = os.path.join(e["directory"], args[args.index("-o") + 1] + ".d")
    if not os.path.exists(depfile):
        return False
    deps = open(depfile).read().replace("\\\n", " ").split(":", 1)[-1].split()
    newest = max([mtime(os.path.join(root, rel)), tidy] +
                 [mtime(os.path.join(e["directory"], d)) for d in deps])
    return newest < os.path.getmtime(stamp)

for rel in open(listfile).read().split():
    stamp = os.path.join(root, "build", "lint", os.path.basename(db), rel + ".ok")
    if not fresh(rel, entries[rel], stamp):
        print(rel + "\t" + stamp)
PY
}

# Lints one file; on success writes its stamp (the compile command). Run by xargs through bash -c.
# shellcheck disable=SC2317  # reached through `export -f`, which shellcheck does not follow
lint_one() {  # lint_one <database folder> <file> <stamp> [extra clang-tidy arguments...]
  local db=$1 file=$2 stamp=$3
  shift 3
  clang-tidy -p "$db" --quiet "$@" "$file" || return 1
  mkdir -p "$(dirname "$stamp")"
  python3 -c 'import json, os, sys
db, root, rel, stamp = sys.argv[1:5]
for e in json.load(open(os.path.join(db, "compile_commands.json"))):
    if os.path.relpath(os.path.normpath(os.path.join(e["directory"], e["file"])), root) == rel:
        open(stamp, "w").write(e.get("command") or " ".join(e.get("arguments", [])))
        break' "$db" "$PWD" "$file" "$stamp"
}
export -f lint_one

# Findings in our own headers too: those below the top folders that hold tracked headers.
header_dirs=$(git ls-files '*.h' | sed -n 's|^\([^/]*\)/.*|\1|p' | sort -u | grep -vx cmake | paste -sd '|')
root_re=$(printf '%s' "$root" | sed 's/[][\.*^$+?(){}|]/\\&/g')
export LINT_HEADER_FILTER="--header-filter=^$root_re/($header_dirs)/"

run() {  # run <database folder> <file list> [extra clang-tidy arguments...]
  local db=$1 list=$2
  shift 2
  [ -s "$list" ] || return 0
  stale_of "$db" "$list" >"$list.todo"
  echo "lint: $(wc -l <"$list.todo") of $(wc -l <"$list") files through $db"
  [ -s "$list.todo" ] || return 0
  local failed=0
  # shellcheck disable=SC2016  # expanded by the bash that xargs starts, not here
  tr '\t' '\n' <"$list.todo" |
    LINT_DB=$db LINT_EXTRA="$*" xargs -r -d '\n' -n 2 -P "$JOBS" \
      bash -c 'lint_one "$LINT_DB" "$0" "$1" "$LINT_HEADER_FILTER" $LINT_EXTRA' 2>"$tmp/stderr" || failed=1
  [ $failed -eq 0 ] && return 0
  rc=1
  # clang-tidy's stderr is only its "N warnings generated" chatter; show it when something failed.
  grep -v "warnings\? generated\|^Suppressed\|^Use -header-filter\|NOLINT" "$tmp/stderr" >&2 || true
}
run build/linux "$tmp/lint-linux"
cross=$(cross_args) || exit 1
# shellcheck disable=SC2086
run build/win32 "$tmp/lint-win32" $cross
run build/fuzz "$tmp/lint-fuzz"
[ $rc -eq 0 ] && echo "lint: clean"
exit $rc
