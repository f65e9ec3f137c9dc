#!/usr/bin/env python3
"""Reads the lines bench/run.sh collected and prints the benchmark's table.

Each input line is "<tool> <round> " followed by what a client printed:
  RESULT <workload> <rep> <seconds> <rows> <checksum>
  FAIL <workload> <diagnostic>
  OPEN <seconds>
  COLD <wall seconds> <cpu seconds> <peak RSS KiB>   (bench/cold.py: one process)
or "<tool> <round> CRASH ..." when a client died.

Cold is repetition 0 of a process (the first time the workload runs in it);
warm is the median of the other repetitions. Both are medians over rounds.
A ratio is Stelvane's warm time over another tool's warm time in the same
round; the table gives the median over rounds and the range [min-max].
--db picks the database's table: postgresql (Stelvane over pgjdbc, psqlODBC,
pgjdbc; the cold start) or mariadb (Stelvane over Connector/J, as tool
stelvane_mariadb; MariaDB's ODBC driver, maodbc; Connector/J, connectorj).
Lines of the other database's tools are left out.

Exit status: 1 when the checksums of a workload differ between tools or
repetitions, a client crashed, or a workload failed for a reason other than
a feature the driver reports as not implemented (SQLSTATE HYC00, shown in
the table); else 0.
"""
import argparse
import statistics
import sys
from collections import defaultdict

WORKLOADS = ["fetch_bound", "fetch_getdata", "fetch_rowset", "lookup", "insert_each",
             "insert_array", "connect", "catalog", "pooled_connect", "pooled_query"]
# The JDBC twin runs one fetch for the three ODBC fetches.
JDBC_NAME = {"fetch_bound": "fetch", "fetch_getdata": "fetch", "fetch_rowset": "fetch"}
# Stelvane's targets, warm: (other tool, highest ratio).
PG_TARGETS = {
    "fetch_bound": [("psqlodbc", 0.65), ("pgjdbc", 1.00)],
    "fetch_getdata": [("psqlodbc", 0.75)],
    "fetch_rowset": [("psqlodbc", 0.65)],
    "lookup": [("pgjdbc", 1.05)],
    "insert_each": [("pgjdbc", 1.00)],
    "insert_array": [("pgjdbc", 1.00)],
    "connect": [("pgjdbc", 1.00)],
    "catalog": [("pgjdbc", 1.00)],
    "pooled_query": [("psqlodbc", 2.50)],
}
# Per database: Stelvane's tool, the warm columns (tool, title), the native
# ODBC driver and the JDBC driver for the two ratios, the targets.
DBS = {
    "postgresql": {
        "stelvane": "stelvane",
        "columns": [("stelvane", "Stelvane"), ("psqlodbc", "psqlODBC"), ("psqlodbc74", "psqlODBC 7.4-1"),
                    ("pgjdbc", "pgjdbc")],
        "native": ("psqlodbc", "psqlODBC"), "jdbc": ("pgjdbc", "pgjdbc"),
        "targets": PG_TARGETS,
    },
    "mariadb": {
        "stelvane": "stelvane_mariadb",
        "columns": [("stelvane_mariadb", "Stelvane"), ("maodbc", "MariaDB ODBC"), ("connectorj", "Connector/J")],
        "native": ("maodbc", "MariaDB ODBC"), "jdbc": ("connectorj", "Connector/J"),
        "targets": {"fetch_bound": [("maodbc", 1.00), ("connectorj", 1.15)]},
    },
}
# The cold-start table: (tool, what ran), and Stelvane's targets.
COLD_TOOLS = [("psqlodbc", "odbc_bench + psqlODBC"),
              ("stelvane_vm", "odbc_bench + Stelvane + pgjdbc, the VM's own defaults (JVM_OPTIONS=-Xshare:auto)"),
              ("stelvane", "odbc_bench + Stelvane + pgjdbc, no VM options: embedded defaults + class archive"),
              ("pgjdbc", "java ColdQuery + pgjdbc, default VM")]
COLD_TARGET = {"wall": 0.150, "cpu": 0.250, "rss": 50 * 1024}
UNIT = {"connect": "cycle", "catalog": "pair", "lookup": "lookup", "pooled_connect": "cycle",
        "pooled_query": "cycle"}


def key(tool, workload):
    return JDBC_NAME.get(workload, workload) if tool in ("pgjdbc", "connectorj") else workload


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("raw")
    ap.add_argument("--smoke", type=int, default=0)
    ap.add_argument("--catalog", type=int, default=0, help="SQLTables+SQLColumns pairs per run")
    ap.add_argument("--db", choices=sorted(DBS), default="postgresql")
    args = ap.parse_args()
    db = DBS[args.db]
    stelvane = db["stelvane"]
    tools = [t for (t, _) in db["columns"]]
    mine = set(tools) | ({t for (t, _) in COLD_TOOLS} if args.db == "postgresql" else set())

    times = defaultdict(list)      # (tool, workload, round) -> [(rep, seconds, rows)]
    cold = defaultdict(list)       # tool -> [(wall, cpu, rss KiB)]
    sums = defaultdict(set)        # workload -> {(checksum, rows, tool)}
    fails, fatal = {}, []
    for line in open(args.raw):
        f = line.split()
        if len(f) < 3:
            continue
        tool, rnd, kind = f[0], int(f[1]), f[2]
        if tool not in mine:
            continue
        if kind == "RESULT":
            w, rep, secs, rows, cs = f[3], int(f[4]), float(f[5]), int(f[6]), f[7]
            if w != "one_query":
                times[(tool, w, rnd)].append((rep, secs, rows))
            sums[JDBC_NAME.get(w, w)].add((cs, rows, tool))
        elif kind == "FAIL":
            msg = " ".join(f[4:])
            fails[(tool, f[3])] = msg
            if "HYC00" not in msg:
                fatal.append(f"{tool} {f[3]} failed: {msg}")
        elif kind == "COLD":
            cold[tool].append((float(f[3]), float(f[4]), int(f[5])))
            continue
        elif kind == "CRASH":
            fatal.append(f"{tool} round {rnd}: " + " ".join(f[3:]))

    rounds = sorted({r for (_, _, r) in times})

    def per_round(tool, w):
        """round -> (cold seconds, warm seconds, ops)"""
        out = {}
        for r in rounds:
            reps = sorted(times.get((tool, key(tool, w), r), []))
            if not reps:
                continue
            cold = reps[0][1]
            rest = [s for (_, s, _) in reps[1:]] or [cold]
            ops = reps[0][2]
            if w == "catalog" and args.catalog:
                ops = args.catalog
            out[r] = (cold, statistics.median(rest), max(ops, 1))
        return out

    def us(t, ops):
        return f"{t / ops * 1e6:.1f}"

    (native, native_title), (jdbc, jdbc_title) = db["native"], db["jdbc"]
    titles = dict(db["columns"])
    print("| workload | unit | Stelvane cold | " + " | ".join(f"{title} warm" for (_, title) in db["columns"])
          + f" | Stelvane/{native_title} | Stelvane/{jdbc_title} | target | met |")
    print("|---|---|---|" + "---|" * len(tools) + "---|---|---|---|")
    for w in WORKLOADS:
        data = {t: per_round(t, w) for t in tools}
        if not any(data.values()) and not any(w == wf for (_, wf) in fails):
            continue
        unit = UNIT.get(w, "row")
        cells = []
        st = data[stelvane]
        if st:
            cells.append(us(statistics.median(v[0] for v in st.values()), next(iter(st.values()))[2]))
        else:
            cells.append("—")
        for t in tools:
            d = data[t]
            if d:
                cells.append(us(statistics.median(v[1] for v in d.values()), next(iter(d.values()))[2]))
            elif (t, key(t, w)) in fails:
                cells.append("fails" + (" (HYC00)" if "HYC00" in fails[(t, key(t, w))] else ""))
            else:
                cells.append("—")
        ratios, verdicts, target_text = {}, [], []
        for other in (native, jdbc):
            common = [r for r in rounds if r in st and r in data[other]]
            rs = [(st[r][1] / st[r][2]) / (data[other][r][1] / data[other][r][2]) for r in common]
            ratios[other] = (f"{statistics.median(rs):.2f} [{min(rs):.2f}–{max(rs):.2f}]" if rs else "—")
            for (t, limit) in db["targets"].get(w, []):
                if t == other:
                    target_text.append(f"≤ {limit} × {titles[t]}")
                    if rs:
                        m = statistics.median(rs)
                        verdicts.append("yes" if m <= limit else f"no ({m / limit:.2f}× the target)")
                    else:
                        verdicts.append("not run")
        print(f"| {w} | µs/{unit} | " + " | ".join(cells) + f" | {ratios[native]} | {ratios[jdbc]} | "
              + "; ".join(target_text) + " | " + "; ".join(verdicts) + " |")

    if cold:
        print()
        print("| one query from a new process | runs | wall ms | CPU ms | peak RSS MiB |")
        print("|---|---|---|---|---|")
        for tool, what in COLD_TOOLS + [(t, t) for t in sorted(cold) if t not in dict(COLD_TOOLS)]:
            runs = cold.get(tool)
            if not runs:
                continue
            cells = []
            for i, scale in ((0, 1e3), (1, 1e3), (2, 1 / 1024)):
                v = [r[i] * scale for r in runs]
                cells.append(f"{statistics.median(v):.0f} [{min(v):.0f}–{max(v):.0f}]")
            print(f"| {what} | {len(runs)} | " + " | ".join(cells) + " |")
        st = cold.get("stelvane")
        if st:
            med = [statistics.median(r[i] for r in st) for i in range(3)]
            verdict = [("wall", med[0], "ms", 1e3), ("cpu", med[1], "ms", 1e3), ("rss", med[2], "MiB", 1 / 1024)]
            print()
            print("Stelvane's cold start against its targets: " + "; ".join(
                f"{k} {v * sc:.0f} {u} (≤ {COLD_TARGET[k] * sc:.0f}: "
                + ("met" if v <= COLD_TARGET[k] else f"missed, {v / COLD_TARGET[k]:.2f}×") + ")"
                for (k, v, u, sc) in verdict))

    print()
    for (tool, w), msg in sorted(fails.items()):
        print(f"- {tool} {w}: {msg}")
    bad = False
    print()
    for w in sorted(sums):
        seen = sums[w]
        values = {(cs, rows) for (cs, rows, _) in seen}
        tools = sorted({t for (_, _, t) in seen})
        if len(values) == 1:
            cs, rows = next(iter(values))
            print(f"checksum {w}: {cs} ({rows} rows) equal for {', '.join(tools)}")
        else:
            bad = True
            print(f"checksum {w}: DIFFERENT: " + ", ".join(f"{t}={cs}/{rows}" for (cs, rows, t) in sorted(seen)))
    for msg in fatal:
        print("error: " + msg)
    if not times and not cold:
        print("error: no results")
        bad = True
    sys.exit(1 if bad or fatal else 0)


if __name__ == "__main__":
    main()
