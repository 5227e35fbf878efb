#!/usr/bin/env python3
"""Writes docs/benchmarks.md and its chart from the raw results of bench/run.sh.

Usage: report.py RESULTS_DIR DOC.md   (the chart is DOC.png, drawn by gnuplot from the same numbers)

Times are never shown as such: each command's median over all its runs is divided by the median
of GNU tar (or, for the GUI, of the console launcher) from the same group of the same run.
"""
import collections
import datetime
import os
import statistics
import subprocess
import sys

SETS = ["large", "small", "book"]
GUI_SET = "book"  # the set bench/gui.sh runs (bench/run.sh)
EXTRACTORS = ["quorvelin", "tar", "bsdtar", "7z-sfx", "makeself", "cp"]
PACKERS = ["quorvelin", "tar", "7z-sfx", "makeself"]
LABELS = {
    "quorvelin": "quorvelin (launcher / pack)",
    "tar": "GNU tar",
    "bsdtar": "bsdtar",
    "7z-sfx": "7-Zip self-extractor (-mx0, 7zCon.sfx)",
    "makeself": "makeself --nocomp",
    "cp": "cp -r (page-cache copy floor)",
}
KIB = 1024
MIB = 1024 * 1024


def read_tsv(path, width):
    rows = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                parts = line.rstrip("\n").split("\t")
                if len(parts) == width:
                    rows.append(parts)
    return rows


class Results:
    def __init__(self, res):
        self.times = collections.defaultdict(list)
        for kind, set_name, tool, t in read_tsv(os.path.join(res, "times.tsv"), 4):
            self.times[(kind, set_name, tool)].append(float(t))
        self.values = {}
        for kind, set_name, tool, v in read_tsv(os.path.join(res, "values.tsv"), 4):
            self.values[(kind, set_name, tool)] = int(v)
        self.env = dict(read_tsv(os.path.join(res, "env.tsv"), 2))

    def median(self, kind, set_name, tool):
        t = self.times.get((kind, set_name, tool))
        return statistics.median(t) if t else None

    def runs(self, kind, set_name, tool):
        return len(self.times.get((kind, set_name, tool), []))

    def ratio(self, kind, set_name, tool, base="tar"):
        m, b = self.median(kind, set_name, tool), self.median(kind, set_name, base)
        return m / b if m is not None and b else None

    def spread(self, kind, set_name, tool):
        """Interquartile range over the median, in percent: how noisy the runs were."""
        t = sorted(self.times.get((kind, set_name, tool), []))
        if len(t) < 4:
            return None
        q = statistics.quantiles(t, n=4)
        return 100.0 * (q[2] - q[0]) / statistics.median(t)


def fmt_ratio(r):
    return "n/a" if r is None else "%.2f" % r


def cell(res, kind, set_name, tool, base="tar"):
    r = res.ratio(kind, set_name, tool, base)
    if r is None:
        return "n/a"
    s = res.spread(kind, set_name, tool)
    return "%.2f" % r if s is None else "%.2f <sub>±%.0f%%</sub>" % (r, s / 2)


def mib(kib):
    return "n/a" if kib is None else "%.1f" % (kib / KIB)


def targets(res):
    """(what, target text, measured text, met, margin text) for every target of the issue."""
    out = []

    def ratio_target(what, r, limit):
        if r is None:
            out.append((what, "<= %.2f" % limit, "n/a", None, "not measured"))
        else:
            out.append((what, "<= %.2f" % limit, "%.3f" % r, r <= limit,
                        "%+.1f%% of the limit" % (100.0 * (r - limit) / limit)))

    for s, limit in zip(SETS, [0.55, 0.80, 0.70]):
        ratio_target("extraction by the launcher, %s (x tar)" % s, res.ratio("extract", s, "quorvelin"), limit)
    ratio_target("extraction by the launcher, book (x cp -r)", res.ratio("extract", "book", "quorvelin", "cp"), 1.05)
    ratio_target("one-file book by the launcher (x tar -xf of the file)", res.ratio("startup", "tiny", "quorvelin"), 1.50)
    calls, files = res.values.get(("calls", "small", "quorvelin")), res.values.get(("files", "small", "all"))
    what = "system calls per file, small set (strace -c, whole run)"
    if calls is None or not files:
        out.append((what, "<= 3", "n/a", None, "not measured"))
    else:
        per = calls / files
        out.append((what, "<= 3", "%.2f" % per, per <= 3.0, "%+.2f calls" % (per - 3.0)))
    for s, limit in zip(SETS, [1.00, 1.00, 1.00]):
        ratio_target("packing, %s (x tar)" % s, res.ratio("pack", s, "quorvelin"), limit)
    for s in SETS:
        ours = res.ratio("extract", s, "quorvelin")
        for other in ["bsdtar", "7z-sfx"]:
            theirs = res.ratio("extract", s, other)
            what = "launcher faster than %s, %s" % (other, s)
            if ours is None or theirs is None:
                out.append((what, "< %s" % other, "n/a", None, "not measured"))
            else:
                out.append((what, "< %.3f" % theirs, "%.3f" % ours, ours < theirs,
                            "%.2fx %s's time" % (ours / theirs, other)))
    ratio_target("listing, small (x tar -tf)", res.ratio("list", "small", "quorvelin"), 1.0)
    rss = [v for (k, s, t), v in res.values.items() if k == "rss-extract" and t == "quorvelin"]
    if rss:
        worst = max(rss)
        out.append(("launcher peak RSS, console, every set", "<= 6.0 MiB", "%s MiB" % mib(worst),
                    worst <= 6 * KIB, "%+.1f MiB" % ((worst - 6 * KIB) / KIB)))
    ratio_target("GUI launcher, book (x console launcher)", res.ratio("gui", GUI_SET, "gui", "console"), 1.2)
    for platform_name, limit in [("windows", 320 * KIB), ("linux", 1536 * KIB)]:
        size = res.values.get(("size", "stub", platform_name))
        what = "%s launcher stub, stripped" % platform_name.capitalize()
        if size is None:
            out.append((what, "<= %d KiB" % (limit // KIB), "n/a", None, "not built"))
        else:
            out.append((what, "<= %d KiB" % (limit // KIB), "%.0f KiB" % (size / KIB), size <= limit,
                        "%+.0f KiB" % ((size - limit) / KIB)))
    return out


def write_chart(res, doc_png, res_dir):
    ext = os.path.join(res_dir, "chart-extract.dat")
    pack = os.path.join(res_dir, "chart-pack.dat")
    with open(ext, "w") as f:
        f.write("set " + " ".join(EXTRACTORS) + "\n")
        for s in SETS:
            f.write(s + " " + " ".join("%.4f" % (res.ratio("extract", s, t) or 0) for t in EXTRACTORS) + "\n")
    with open(pack, "w") as f:
        f.write("set " + " ".join(PACKERS) + "\n")
        for s in SETS:
            f.write(s + " " + " ".join("%.4f" % (res.ratio("pack", s, t) or 0) for t in PACKERS) + "\n")
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "chart.gp")
    subprocess.run(["gnuplot", "-e", "extract='%s'; pack='%s'; out='%s'" % (ext, pack, doc_png), script],
                   check=True)


def main():
    res_dir, doc = sys.argv[1:3]
    res = Results(res_dir)
    doc_png = os.path.splitext(doc)[0] + ".png"
    os.makedirs(os.path.dirname(os.path.abspath(doc)), exist_ok=True)
    write_chart(res, doc_png, res_dir)
    env = res.env
    L = []
    L.append("# Benchmarks")
    L.append("")
    L.append("Written by `make bench` (bench/run.sh) on %s UTC; do not edit by hand (notes go in "
             "bench/notes.md, which is copied in at the end)."
             % datetime.datetime.utcnow().strftime("%Y-%m-%d %H:%M"))
    L.append("")
    L.append("Every figure is a **ratio to GNU tar measured in the same run** (lower is faster): the "
             "median of a command's runs divided by the median of tar's runs in the same group. "
             "Each group ran %s rounds of hyperfine (warm-up %s, %s runs per command and round, "
             "the commands in a rotated order each round), so each median is over %s runs. The small "
             "figure beside a ratio is half the interquartile range of that command's runs, relative "
             "to its median: how noisy the machine was." %
             (env.get("rounds", "?"), env.get("warmup", "?"), env.get("runs", "?"),
              int(env.get("rounds", 0) or 0) * int(env.get("runs", 0) or 0)))
    L.append("")
    L.append("Machine: %s, %s cores, Linux %s, %s file system; load average at the end %s. "
             "Commit %s. %s; %s; %s; %s; %s. Whole run: %s s." %
             (env.get("cpu", "?"), env.get("cores", "?"), env.get("kernel", "?"),
              env.get("filesystem", "?"), env.get("load", "?"), env.get("commit", "?"),
              env.get("tar", "?"), env.get("bsdtar", "?"), env.get("7z", "?").strip(),
              "makeself " + env.get("makeself", "?"), env.get("hyperfine", "?"), env.get("seconds", "?")))
    L.append("")
    L.append("![Ratios to GNU tar](%s)" % os.path.basename(doc_png))
    L.append("")
    L.append("## Data")
    L.append("")
    L.append("Made by bench/make-data.py from a fixed seed (the same bytes on every machine): "
             "**large** 8 files of 32 MiB in 2 folders; **small** 10,000 files of 4 KiB in 100 "
             "folders; **book** a 6 MiB `Folivue.exe` and 1,500 files of 8 to 200 KiB (html, jpg, "
             "css) in 30 folders; **tiny** one 4 KiB page (start-up). Large, small and tiny also "
             "hold a 12-byte `Folivue.exe` that exits at once, so the launcher runs each book to "
             "its end and starts its viewer (the viewer of the book set is a script that exits too).")
    L.append("")
    L.append("## Extraction")
    L.append("")
    L.append("Our book run by the Linux launcher in console mode (no display, `temp` an empty folder, "
             "output discarded); `tar -xf` and `bsdtar -xf` of an uncompressed tar; a `7z a -mx0` "
             "archive behind the `7zCon.sfx` module run with `-y -o`; a `makeself --nocomp` archive "
             "run with `--noexec --target`; `cp -r` of the source tree. Each tool's output is "
             "compared with the source tree (`diff -r`) before its times count and again after its "
             "last timed run.")
    L.append("")
    L.append("| tool | " + " | ".join(SETS) + " |")
    L.append("|---|" + "---:|" * len(SETS))
    for t in EXTRACTORS:
        L.append("| %s | " % LABELS[t] + " | ".join(cell(res, "extract", s, t) for s in SETS) + " |")
    L.append("")
    L.append("## Packing")
    L.append("")
    L.append("`quorvelin pack` (launcher, archive and trailer, written in one pass beside the output) "
             "against `tar -cf`, `7z a -mx0` writing the self-extractor, and `makeself --nocomp`.")
    L.append("")
    L.append("| tool | " + " | ".join(SETS) + " |")
    L.append("|---|" + "---:|" * len(SETS))
    for t in PACKERS:
        L.append("| %s | " % LABELS[t] + " | ".join(cell(res, "pack", s, t) for s in SETS) + " |")
    L.append("")
    L.append("## Listing, start-up, GUI cost")
    L.append("")
    L.append("| measurement | ratio |")
    L.append("|---|---:|")
    L.append("| `quorvelin list` of the small book / `tar -tf` of the small tar | %s |"
             % cell(res, "list", "small", "quorvelin"))
    L.append("| a book of one 4 KiB file run by the launcher / `tar -xf` of the same file | %s |"
             % cell(res, "startup", "tiny", "quorvelin"))
    L.append("| FLTK launcher under Xvfb / console launcher, %s set | %s |"
             % (GUI_SET, cell(res, "gui", GUI_SET, "gui", "console")))
    files = res.values.get(("files", "small", "all"))
    for t in ["quorvelin", "tar"]:
        calls = res.values.get(("calls", "small", t))
        if calls is not None and files:
            L.append("| system calls per file extracting the small set, %s (strace -c, whole run) | %.2f |"
                     % (LABELS[t], calls / files))
    L.append("")
    L.append("## Memory (peak RSS, MiB, GNU time)")
    L.append("")
    L.append("| tool | extract " + " | extract ".join(SETS + ["tiny"]) + " | pack " + " | pack ".join(SETS) + " |")
    L.append("|---|" + "---:|" * (len(SETS) * 2 + 1))
    for t in EXTRACTORS:
        row = [mib(res.values.get(("rss-extract", s, t))) for s in SETS + ["tiny"]]
        row += [mib(res.values.get(("rss-pack", s, t))) for s in SETS]
        L.append("| %s | " % LABELS[t] + " | ".join(row) + " |")
    gui_rss = res.values.get(("rss-launcher", GUI_SET, "gui"))
    con_rss = res.values.get(("rss-launcher", GUI_SET, "console"))
    L.append("")
    L.append("The launcher on the %s set: %s MiB with its FLTK windows, %s MiB in console mode."
             % (GUI_SET, mib(gui_rss), mib(con_rss)))
    L.append("")
    L.append("## Launcher stubs (stripped)")
    L.append("")
    L.append("| stub | size |")
    L.append("|---|---:|")
    for p in ["linux", "windows"]:
        size = res.values.get(("size", "stub", p))
        L.append("| %s | %s |" % (p.capitalize(), "not built" if size is None else "%.0f KiB" % (size / KIB)))
    L.append("")
    L.append("## Targets")
    L.append("")
    L.append("| target | limit | measured | met | margin |")
    L.append("|---|---:|---:|:---:|---:|")
    for what, limit, measured, met, margin in targets(res):
        L.append("| %s | %s | %s | %s | %s |" % (what, limit, measured,
                                                 "n/a" if met is None else ("yes" if met else "**no**"), margin))
    notes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notes.md")
    if os.path.exists(notes):
        L.append("")
        with open(notes) as f:
            L.append(f.read().rstrip("\n"))
    with open(doc, "w") as f:
        f.write("\n".join(L) + "\n")


if __name__ == "__main__":
    main()
