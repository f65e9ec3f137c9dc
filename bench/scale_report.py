#!/usr/bin/env python3
"""Prints the tables of bench/scale.sh from its raw lines:

  <label> RESULT <workload> <rep> <seconds> <rows> <checksum>
  <label> FAIL <workload> <diagnostic>
  <label> PEAK_RSS <kilobytes>
  <label> CRASH ...

where <label> is <check>.<mode>.<table size>. Exits 1 when a client crashed,
a fetch that should run failed, or two runs over one table disagree on the
checksum. The 5 000 000-row fetch without a fetch size may fail (the VM's
heap); it is reported with its diagnostic.
"""
import argparse
import statistics
import sys
from collections import defaultdict

ap = argparse.ArgumentParser()
ap.add_argument("--threads", type=int, default=16)
ap.add_argument("--heap", default="-Xmx256m")
ap.add_argument("raw")
args = ap.parse_args()

times = defaultdict(list)   # (label, workload) -> [(rep, seconds, rows)]
sums = defaultdict(set)     # table size -> {(checksum, rows)}
rss, fails, fatal = {}, {}, []
for line in open(args.raw):
    f = line.split()
    if len(f) < 2:
        continue
    label, kind = f[0], f[1]
    size = label.split(".")[-1]
    if kind == "RESULT":
        w, rep, secs, rows, cs = f[2], int(f[3]), float(f[4]), int(f[5]), f[6]
        times[(label, w)].append((rep, secs, rows))
        per_thread = rows // int(w.rsplit("_", 1)[1]) if w.startswith("fetch_threads_") else rows
        sums[size].add((cs, per_thread))
    elif kind == "PEAK_RSS":
        rss[label] = int(f[2])
    elif kind == "FAIL":
        fails[label] = " ".join(f[3:])
        if not label.startswith("memory.default"):
            fatal.append(f"{label} {f[2]} failed: {fails[label]}")
    elif kind == "CRASH":
        fatal.append(f"{label}: " + " ".join(f[2:]))


def warm(label, w):
    """(seconds, rows): the median of the repetitions after the first, or
    the first when it is the only one."""
    runs = times.get((label, w), [])
    later = [s for (r, s, _) in runs if r > 0] or [s for (_, s, _) in runs]
    if not later:
        return None
    return statistics.median(later), runs[0][2]


def mb(label):
    return f"{rss[label] / 1024:.0f}" if label in rss else "—"


def within(x, lo, hi):
    return "yes" if lo <= x <= hi else "no"


out = []
growth = [m for m in ("default", "stream") if warm(f"growth.{m}.200k", "fetch_bound")]
if growth:
    out += ["Growth: fetch_bound through Stelvane, warm median seconds",
            "",
            "| mode | 200 000 rows | 2 000 000 rows | time ratio | target 10 ± 15% | peak RSS 200k (MB) | peak RSS 2M (MB) | RSS ratio |",
            "|---|---|---|---|---|---|---|---|"]
    for m in growth:
        a, b = warm(f"growth.{m}.200k", "fetch_bound"), warm(f"growth.{m}.2m", "fetch_bound")
        if not b:
            out.append(f"| {m} | {a[0]:.3f} | fails | — | — | {mb(f'growth.{m}.200k')} | — | — |")
            continue
        ratio = b[0] / a[0]
        r200, r2m = rss.get(f"growth.{m}.200k"), rss.get(f"growth.{m}.2m")
        rr = f"{r2m / r200:.2f}" if r200 and r2m else "—"
        out.append(f"| {m} | {a[0]:.3f} | {b[0]:.3f} | {ratio:.2f} | {within(ratio, 8.5, 11.5)} "
                   f"| {mb(f'growth.{m}.200k')} | {mb(f'growth.{m}.2m')} | {rr} |")
    out.append("")

mem = [m for m in ("stream", "stream-heap", "default", "default-heap")
       if f"memory.{m}.5m" in rss or f"memory.{m}.5m" in fails]
if mem:
    out += ["Memory: 5 000 000 rows, one fetch_bound", "",
            "| mode | VM heap | seconds | µs/row | peak RSS (MB) | target < 200 MB (streamed) | outcome |",
            "|---|---|---|---|---|---|---|"]
    for m in mem:
        label = f"memory.{m}.5m"
        mode, heap = m.split("-")[0], (args.heap if m.endswith("-heap") else "VM default")
        t = warm(label, "fetch_bound")
        if t:
            r = rss.get(label, 0) / 1024
            met = ("yes" if r < 200 else "no") if mode == "stream" else "—"
            out.append(f"| {mode} | {heap} | {t[0]:.1f} | {t[0] / t[1] * 1e6:.2f} | {mb(label)} | "
                       f"{met} | read {t[1]} rows |")
        else:
            out.append(f"| {mode} | {heap} | — | — | {mb(label)} | — | fails: {fails.get(label, 'no result')} |")
    out.append("")

thread_modes = [m for m in ("default", "stream") if warm(f"threads.{m}.200k", "fetch_threads_1")]
if thread_modes:
    out += [f"Threads: {args.threads} threads, each with its own connection, each fetching the 200 000 rows,"
            " warm median seconds", "",
            f"| mode | fetch_bound (main connection) | 1 thread | {args.threads} threads | ratio | target < 2 "
            "| peak RSS (MB) |", "|---|---|---|---|---|---|---|"]
    for m in thread_modes:
        label = f"threads.{m}.200k"
        alone, one = warm(label, "fetch_bound"), warm(label, "fetch_threads_1")
        many = warm(label, f"fetch_threads_{args.threads}")
        a = f"{alone[0]:.3f}" if alone else "—"
        if many:
            ratio = many[0] / one[0]
            out.append(f"| {m} | {a} | {one[0]:.3f} | {many[0]:.3f} | {ratio:.2f} | {'yes' if ratio < 2 else 'no'} "
                       f"| {mb(label)} |")
        else:
            out.append(f"| {m} | {a} | {one[0]:.3f} | fails | — | — | {mb(label)} |")
    out.append("")

for size, s in sorted(sums.items()):
    if len(s) > 1:
        fatal.append(f"checksums differ over the {size} table: {sorted(s)}")
    else:
        cs, rows = next(iter(s))
        out.append(f"checksum over the {size} table: {cs} ({rows} rows), the same in every run and thread")

print("\n".join(out))
for f in fatal:
    print("FATAL:", f)
sys.exit(1 if fatal else 0)
