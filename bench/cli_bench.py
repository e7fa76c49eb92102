"""The command line against awk on the same files, in the same run: every command that
reads a chain, on chains of each size, each run as a process with its output to
/dev/null, interleaved with awk printing the first two fields of the same file
(awk -F, 'NR>1{printf "%.9g,%.9g\\n", $1, $2}'). Prints a table of median times over
RUNS runs, their ratio (at most 1.0x is the target), and each side's peak resident
memory beside the bytes of the arrays the command needs (what it reads, its work
arrays, what it writes), past the program's own footprint on a three-point chain.

Then grid-layout on OBJ files of a wobbled square grid of quads (--quads sizes), from the
file and from a pipe, against cat and awk's pass that reads and rewrites every vt line of
the same file: median times of interleaved runs, the ratio to awk (target: at most 1.0x),
and peak resident memory against the file's size (target: at most 2x).

usage: cli_bench.py PEAK CLI [--sizes 100000,1000000] [--quads 100000,1000000] [--runs 5] [--only-grid]
PEAK is bench/peak.c built (arcuv_peak), which runs each process and measures it.
"""
import argparse
import math
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

AWK = ["awk", "-F,", 'NR>1{printf "%.9g,%.9g\\n", $1, $2}']
AWK_VT = ["awk", '/^vt /{printf "vt %.9g %.9g\\n", $2, $3; next} {print}']


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def write_chain(path, n, closed, positions, seed):
    """n points along a noisy arc (or round a noisy circle), as %.9g of their float32
    values, under a header; with positions, a 3D curve beside them."""
    rng = random.Random(seed)
    with open(path, "w") as f:
        f.write("u,v,x,y,z\n" if positions else "u,v\n")
        lines = []
        for i in range(n):
            t = 2 * math.pi * i / n if closed else 0.2 + 2.3 * i / (n - 1)
            r = 0.4 * (1 + rng.uniform(-0.01, 0.01))
            row = [0.5 + r * math.cos(t), 0.5 + r * math.sin(t)]
            if positions:
                row += [math.cos(t) * 3, math.sin(t) * 3, 0.2 * t + rng.uniform(-0.01, 0.01)]
            lines.append(",".join("%.9g" % f32(x) for x in row))
            if len(lines) == 65536:
                f.write("\n".join(lines) + "\n")
                lines = []
        if lines:
            f.write("\n".join(lines) + "\n")


# name, arguments before the file, its input (closed?, positions?), bytes per point of
# the arrays it needs (UVs 8, positions 12, results 8; smoothing's three work arrays 12).
COMMANDS = [
    ("straighten", ["straighten"], (False, False), 16),
    ("align", ["align"], (False, False), 16),
    ("propagate", ["propagate", "--steps", "4", "--step", "1", "--ref", "0.5,0.9"], (False, False), 16),
    ("arc-layout", ["arc-layout"], (False, False), 16),
    ("smooth (u,v,x,y,z)", ["smooth", "--weight", "0.5"], (False, True), 8 + 12 + 12 + 8),
    ("smooth --closed", ["smooth", "--closed", "--weight", "0.5"], (True, True), 8 + 12 + 12 + 8),
    ("circle-layout", ["circle-layout"], (True, False), 16),
    ("circle-layout (u,v,x,y,z)", ["circle-layout", "--weight", "1"], (True, True), 8 + 12 + 8),
]


def write_grid_obj(path, side, seed):
    """A side x side grid of quads with their own UVs, each UV wobbled by a tenth of a cell."""
    rng = random.Random(seed)
    m = side + 1
    with open(path, "w") as f:
        f.write("".join("v %.6f %.6f %.6f\n" % (i * 0.01, j * 0.01, rng.uniform(-1e-3, 1e-3))
                        for j in range(m) for i in range(m)))
        f.write("".join("vt %.6f %.6f\n" % ((i + rng.uniform(-0.1, 0.1)) / side, (j + rng.uniform(-0.1, 0.1)) / side)
                        for j in range(m) for i in range(m)))
        for j in range(side):
            f.write("".join("f %d/%d %d/%d %d/%d %d/%d\n" % (a, a, a + 1, a + 1, a + m + 1, a + m + 1, a + m, a + m)
                            for a in (j * m + i + 1 for i in range(side))))


def grid_bench(peak, cli, sizes, runs, work):
    print()
    print("grid-layout --quiet on a square grid of quads, against cat and %s; medians of %d runs each,"
          " interleaved; output to /dev/null" % (" ".join(AWK_VT[:1]) + " rewriting every vt line", runs))
    head = "%-22s %9s %9s %10s %7s %9s %8s" % ("command", "quads", "file MB", "ms", "x awk", "peak MB", "x file")
    print(head)
    print("-" * len(head))
    worst_time = worst_memory = 0.0
    for n in sizes:
        side = int(round(math.sqrt(n)))
        path = os.path.join(work, "grid-%d.obj" % n)
        write_grid_obj(path, side, seed=n)
        size = os.path.getsize(path)
        quoted = "'%s'" % path.replace("'", "'\\''")
        rows = [("cat", ["cat", path]), ("awk vt pass", AWK_VT + [path]),
                ("grid-layout FILE", [cli, "grid-layout", "--quiet", path]),
                ("grid-layout < pipe", ["sh", "-c", "cat %s | '%s' grid-layout --quiet" % (quoted, cli)])]
        times = {name: [] for name, _ in rows}
        peaks = {name: 0 for name, _ in rows}
        for _ in range(runs):
            for name, argv in rows:
                t, kb = timed(peak, argv)
                times[name].append(t)
                peaks[name] = max(peaks[name], kb)
        awk = statistics.median(times["awk vt pass"])
        for name, _ in rows:
            t = statistics.median(times[name])
            print("%-22s %9d %9.1f %10.1f %6.2fx %9.1f %7.2fx" % (
                name, side * side, size / 2**20, 1e3 * t, t / awk, peaks[name] / 1024, peaks[name] * 1024 / size))
            if name.startswith("grid-layout") and n >= 1000000:
                worst_time = max(worst_time, t / awk)
                worst_memory = max(worst_memory, peaks[name] * 1024 / size)
        os.remove(path)
    if worst_time:
        print("grid-layout at 10^6 quads: at worst %.2fx awk's time (target: at most 1.0x), peak memory %.2fx the"
              " file's size (target: at most 2x)" % (worst_time, worst_memory))


def timed(peak, argv):
    """Seconds and peak resident kilobytes of one run, its output to /dev/null."""
    p = subprocess.run([peak] + argv, capture_output=True, text=True)
    took, kb, status = p.stdout.split()
    if p.returncode != 0 or status != "0":
        sys.exit("error: %s exited %s: %s" % (" ".join(argv), status, p.stderr.strip()[:300]))
    return float(took), int(kb)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("peak")
    ap.add_argument("cli")
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--quads", default="100000,1000000")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--only-grid", action="store_true")
    a = ap.parse_args()
    if not shutil.which("awk"):
        sys.exit("error: no awk on PATH; the bench compares against it")
    awk = os.path.realpath(shutil.which("awk"))
    work = tempfile.mkdtemp(prefix="arcuv-cli-bench.")
    try:
        if a.only_grid:
            grid_bench(a.peak, a.cli, [int(s) for s in a.quads.split(",")], a.runs, work)
            return
        tiny = os.path.join(work, "tiny.csv")
        with open(tiny, "w") as f:
            f.write("u,v\n0,0\n1,1\n2,2.5\n")
        base = min(timed(a.peak, [a.cli, "straighten", tiny])[1] for _ in range(3))
        print("arcuv %s against %s, medians of %d runs each, interleaved; output to /dev/null" %
              (a.cli, os.path.basename(awk), a.runs))
        print("memory: peak resident MB; 'x arrays' is arcuv's peak past its own %.1f MB on a"
              " three-point chain, over the bytes of the arrays the command needs" % (base / 1024))
        head = "%-26s %9s %10s %10s %7s %9s %9s %9s %9s" % (
            "command", "points", "arcuv ms", "awk ms", "ratio", "arcuv MB", "awk MB", "arrays MB", "x arrays")
        print(head)
        print("-" * len(head))
        worst = 0.0
        for n in [int(s) for s in a.sizes.split(",")]:
            files = {}
            for closed in (False, True):
                for positions in (False, True):
                    path = os.path.join(work, "%d-%s-%s.csv" % (n, "loop" if closed else "chain", "uvxyz" if positions else "uv"))
                    write_chain(path, n, closed, positions, seed=n)
                    files[closed, positions] = path
            for name, args, shape, per_point in COMMANDS:
                path = files[shape]
                ours, theirs, mem, awk_mem = [], [], 0, 0
                for _ in range(a.runs):
                    t, m = timed(a.peak, AWK + [path])
                    theirs.append(t)
                    awk_mem = max(awk_mem, m)
                    t, m = timed(a.peak, [a.cli] + args + [path])
                    ours.append(t)
                    mem = max(mem, m)
                ratio = statistics.median(ours) / statistics.median(theirs)
                if n >= 1000000:
                    worst = max(worst, ratio)
                arrays = per_point * n
                print("%-26s %9d %10.1f %10.1f %6.2fx %9.1f %9.1f %9.1f %9.2f" % (
                    name, n, 1e3 * statistics.median(ours), 1e3 * statistics.median(theirs), ratio,
                    mem / 1024, awk_mem / 1024, arrays / 2**20, (mem - base) * 1024 / arrays))
            for path in files.values():
                os.remove(path)
        if worst:
            print("slowest at 10^6 points or more: %.2fx awk's time (target: at most 1.0x)" % worst)
        grid_bench(a.peak, a.cli, [int(s) for s in a.quads.split(",")], a.runs, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
