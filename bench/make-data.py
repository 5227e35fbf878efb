#!/usr/bin/env python3
"""Writes the benchmark's data sets: the same bytes on every machine.

Every byte comes from SHAKE-256 of a fixed seed and the file's own label, so a set does not
depend on the Python version, the platform or the order of generation.

  large   8 files of 32 MiB in 2 folders, and a viewer
  small   10,000 files of 4 KiB in 100 folders, and a viewer
  book    a 6 MiB Folivue.exe and 1,500 files of 8 to 200 KiB (html, jpg, css) in 30 folders
  tiny    one small page and a viewer (the start-up measurement)

The viewer of large, small and tiny is a 12-byte script that exits at once.

Usage: make-data.py DEST   (sets already written with this version are kept as they are)
"""
import hashlib
import os
import shutil
import sys

# SEED fixes the bytes; VERSION changes whenever a set's layout changes (sets are rewritten then).
SEED = "quorvelin-bench-data-1"
VERSION = "quorvelin-bench-data-2"
KIB = 1024
MIB = 1024 * KIB

# Bytes 0..255 mapped onto characters that look like markup and prose.
_TEXT_ALPHABET = (b"abcdefghijklmnopqrstuvwxyz" b"eeeeaaiioonnrrsstt" b"      " b"\n" b"<>/=\"" b".,;:-"
                  b"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
_TEXT_TABLE = bytes(_TEXT_ALPHABET[i % len(_TEXT_ALPHABET)] for i in range(256))


def stream(label, n):
    return hashlib.shake_256((SEED + "/" + label).encode()).digest(n)


def text(label, n, head=b""):
    return head + stream(label, n - len(head)).translate(_TEXT_TABLE)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# A viewer that exits at once, so starting it costs a process and nothing more: every set is a
# book the launcher runs to the end (it exits with an error when there is no viewer to start).
VIEWER = b"#!/bin/true\n"


def make_large(root):
    write(os.path.join(root, "Folivue.exe"), VIEWER)
    for i in range(8):
        write(os.path.join(root, "d%d" % (i // 4), "f%d.bin" % i), stream("large/%d" % i, 32 * MIB))


def make_small(root):
    write(os.path.join(root, "Folivue.exe"), VIEWER)
    for d in range(100):
        for f in range(100):
            n = d * 100 + f
            write(os.path.join(root, "d%02d" % d, "f%05d.dat" % n), stream("small/%d" % n, 4 * KIB))


def make_book(root):
    # The viewer: a script header that exits at once, so starting it costs a process and
    # nothing more, then 6 MiB of payload.
    head = VIEWER
    write(os.path.join(root, "Folivue.exe"), head + stream("book/viewer", 6 * MIB - len(head)))
    sizes = stream("book/sizes", 1500 * 4)
    for n in range(1500):
        folder = "chapter%02d" % (n // 50)
        r = int.from_bytes(sizes[4 * n:4 * n + 4], "little")
        size = 8 * KIB + r % (192 * KIB + 1)
        kind = n % 10
        if kind < 6:
            name, data = "page%04d.html" % n, text("book/%d" % n, size, b"<!DOCTYPE html>\n<html><body>\n")
        elif kind < 9:
            name, data = "image%04d.jpg" % n, b"\xff\xd8\xff\xe0" + stream("book/%d" % n, size - 4)
        else:
            name, data = "style%04d.css" % n, text("book/%d" % n, size, b"body { margin: 0 }\n")
        write(os.path.join(root, folder, name), data)


def make_tiny(root):
    write(os.path.join(root, "Folivue.exe"), VIEWER)
    write(os.path.join(root, "page.html"), text("tiny/page", 4 * KIB, b"<!DOCTYPE html>\n"))


SETS = {"large": make_large, "small": make_small, "book": make_book, "tiny": make_tiny}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    dest = sys.argv[1]
    os.makedirs(dest, exist_ok=True)
    for name, make in SETS.items():
        root = os.path.join(dest, name)
        stamp = os.path.join(dest, name + ".stamp")
        if os.path.exists(stamp) and open(stamp).read() == VERSION and os.path.isdir(root):
            continue
        print("bench: writing the %s set" % name, file=sys.stderr)
        shutil.rmtree(root, ignore_errors=True)
        make(root)
        with open(stamp, "w") as f:
            f.write(VERSION)


if __name__ == "__main__":
    main()
