#!/usr/bin/env python3
"""Writes the starting inputs of the archive fuzzer into fuzz/corpus/archive/ (seed-*.bin).

Each input is one selector byte (bits 0-3: StartPos - 1, bit 5: swap the entries' folders for
links between entries, bit 4: plant links at their own names too, bit 7: load through the working
file)
followed by the file to load; the archives here start at position 2, right after the selector.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "archive")


def header(count, passworded=False, pw_hash=0):
    return b"Quorvelin".ljust(64, b" ") + struct.pack("<hii", -1 if passworded else 0, pw_hash, count)


def archive(entries, start, passworded=False, pw_hash=0):
    out = bytearray(header(len(entries), passworded, pw_hash))
    for name, data in entries:
        rec = start + len(out)
        out += name.encode("latin-1").ljust(256, b" ")[:256]
        out += struct.pack("<hBqi", -1, 4 if name.endswith(".txt") else 2, len(data) * 10000, rec + 271)
        out += data
    return bytes(out)


def seed(name, selector, body):
    with open(os.path.join(OUT, "seed-" + name + ".bin"), "wb") as f:
        f.write(bytes([selector]) + body)


def main():
    os.makedirs(OUT, exist_ok=True)
    book = [("book\\", b""), ("book\\a.txt", b"chapter one"), ("book\\pics\\", b""),
            ("book\\pics\\p.bmp", b"BM" + b"\0" * 60), ("notes.txt", b"notes"), ("empty.bin", b"")]
    seed("book-inplace", 0x01, archive(book, 2))
    seed("book-working", 0x81, archive(book, 2))
    seed("book-links", 0x31, archive(book + [("book\\b.txt", b"b"), ("book\\pics\\q.txt", b"q")], 2))
    seed("empty", 0x01, archive([], 2))
    seed("hostile", 0x01, archive([("ok.txt", b"ok"), ("..\\escape.txt", b"evil")], 2))
    seed("device", 0x01, archive([("a\\", b""), ("a\\con.txt", b"x")], 2))
    seed("drive", 0x01, archive([("C:\\x.txt", b"x")], 2))
    seed("passworded", 0x01, archive(book, 2, True, 12345))
    damaged = bytearray(archive(book, 2))
    struct.pack_into("<i", damaged, 70, 1000)
    seed("count-too-big", 0x01, bytes(damaged))
    # Archive at a later position inside a larger file.
    prefix = b"MZ" + b"\x90" * 10
    seed("embedded", 0x0F, prefix + b"\0" + b"\0" * 1 + archive(book, 16) + b"\x01\0\0\0")


if __name__ == "__main__":
    main()
