#!/usr/bin/env python3
"""Fails when a source folder includes a header of a layer above it.

The layers, lowest first: platform; ui (the list box alone for the core); fileprocs and archive
(the core); book; launcher and packing; the CLI; the maker and the launcher program. Each folder
may include its own headers and those of the layers it links; a test folder may include what its
module may, its own helpers and tests/support. The link-time rule (each test linking only its
module's library) catches a call that reaches up; this catches a header that does, even one whose
code is all inline.

Usage: check-layers.py [ROOT]   (ROOT defaults to the source tree this script is in)
"""
import os
import re
import sys

CORE = {"platform", "fileprocs", "archive", "ui/ListBox.h"}
BOOK = CORE | {"book", "opener/PageMark.h", "opener/Verdict.h"}
ALLOWED = {
    "platform": {"platform"},
    "ui": {"platform", "ui"},
    "fileprocs": CORE,
    "archive": CORE,
    "book": BOOK,
    "launcher": BOOK | {"ui", "launcher"},
    "packing": BOOK | {"packing"},
    "tools/quorvelin": BOOK | {"packing", "tools/quorvelin"},
    "maker": BOOK | {"packing", "ui", "maker"},
    "app": BOOK | {"ui", "launcher", "app"},
}
# The test folder of each module is held to the module's set.
TEST_MODULE = {"tools": "tools/quorvelin"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def allowed(folder_rules, header):
    for rule in folder_rules:
        if header == rule or header.startswith(rule + "/"):
            return True
    return False


def owner(rel):
    """The layer a source file belongs to, and the set it may include; None for other folders."""
    parts = rel.split("/")
    if parts[0] == "tests" and len(parts) > 2:
        module = TEST_MODULE.get(parts[1], parts[1])
        if module not in ALLOWED:
            return None
        # tests/<module>/ and tests/support headers are reached through the tests/ include root;
        # the fuzz harnesses are test support too.
        return "tests/" + parts[1], ALLOWED[module] | {parts[1], "support", "fuzz"}
    for layer in sorted(ALLOWED, key=len, reverse=True):
        if rel == layer or rel.startswith(layer + "/"):
            return layer, ALLOWED[layer]
    return None


def check(root):
    problems = set()
    for top in list(ALLOWED) + ["tests"]:
        base = os.path.join(root, top)
        if not os.path.isdir(base):
            continue
        for folder, _, files in os.walk(base):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                found = owner(rel)
                if not found:
                    continue
                layer, rules = found
                here = os.path.dirname(rel)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for header in INCLUDE.findall(text):
                    # A header beside the file ("FirstPage.h") is the folder's own.
                    if "/" not in header and os.path.exists(os.path.join(root, here, header)):
                        continue
                    if allowed(rules, header):
                        continue
                    line = text.count("\n", 0, text.find('"' + header + '"')) + 1
                    problems.add(f"{rel}:{line}: includes {header}, above the {layer} layer")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(
        os.path.abspath(__file__)))
    problems = check(root)
    for p in sorted(problems):
        print(p)
    if problems:
        print(f"{len(problems)} include(s) reach a layer above their folder")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
