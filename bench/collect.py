#!/usr/bin/env python3
"""Turns one hyperfine JSON export into lines of times.tsv: KIND SET TOOL SECONDS, one per run."""
import json
import sys


def main():
    kind, set_name, path = sys.argv[1:4]
    with open(path) as f:
        results = json.load(f)["results"]
    for r in results:
        for t in r["times"]:
            print("%s\t%s\t%s\t%.6f" % (kind, set_name, r["command"], t))


if __name__ == "__main__":
    main()
