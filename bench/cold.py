#!/usr/bin/env python3
"""Runs one command as a new process and prints what the whole process cost.

  cold.py TOOL ROUND -- COMMAND...

Prints the command's output with "TOOL ROUND " before each line, then
  TOOL ROUND COLD <wall seconds> <cpu seconds> <peak RSS KiB>
where wall runs from the start of the child to its end, cpu is the child's
user + system time and the peak its ru_maxrss (getrusage of the one reaped
child): what a short program (isql, a cron job, a script) pays from start
to exit. A child that exits nonzero prints "TOOL ROUND CRASH ..." instead.
"""
import resource
import subprocess
import sys
import time


def main():
    tool, rnd = sys.argv[1], sys.argv[2]
    cmd = sys.argv[sys.argv.index("--") + 1:]
    t0 = time.monotonic()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    wall = time.monotonic() - t0
    ru = resource.getrusage(resource.RUSAGE_CHILDREN)  # this script's only child
    for line in p.stdout.decode(errors="replace").splitlines():
        print(f"{tool} {rnd} {line}")
    if p.returncode != 0:
        tail = p.stderr.decode(errors="replace")[-400:].replace("\n", " ")
        print(f"{tool} {rnd} CRASH exit status {p.returncode}: {tail}")
    else:
        print(f"{tool} {rnd} COLD {wall:.6f} {ru.ru_utime + ru.ru_stime:.6f} {ru.ru_maxrss}")


if __name__ == "__main__":
    main()
