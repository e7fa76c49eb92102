"""The Python binding's list path against its float32-buffer path, in one run.

    python3 bench/python_bench.py [LIBRARY] [--package DIR] [--n N]

Times each chain export from plain lists of tuples (results as lists of tuples) and from
array('f') buffers (results into an out= buffer), best of several rounds, after checking
that both paths give the same bits; then the layouts, each one call to the layout helper
(the C++ headers compiled), from lists, from buffers and from NumPy arrays (results as a
new array), and the circle layout at ten times the points from buffers.
"""
import argparse
import math
import array
import os
import random
import sys
import time

ap = argparse.ArgumentParser()
ap.add_argument("library", nargs="?", help="the arcuv binary (default: ARCUV_LIBRARY or the package's own)")
ap.add_argument("--package", help="the folder holding the arcuv package (default: the installed one)")
ap.add_argument("--n", type=int, default=100000, help="points per chain (default 10^5)")
args = ap.parse_args()
if args.package:
    sys.path.insert(0, args.package)
import arcuv  # noqa: E402

lib = arcuv.load(args.library)
n = args.n
rng = random.Random(1)
uv = [(rng.random(), rng.random()) for _ in range(n)]
pos = [(rng.random(), rng.random(), rng.random()) for _ in range(n)]
uv_buf = array.array("f", [c for p in uv for c in p])
pos_buf = array.array("f", [c for p in pos for c in p])
out_buf = array.array("f", bytes(8 * n))


def best(fn, rounds=7):
    t = float("inf")
    for _ in range(rounds):
        t0 = time.perf_counter()
        fn()
        t = min(t, time.perf_counter() - t0)
    return t


def flat(points):
    return array.array("f", [c for p in points for c in p]).tobytes()


cases = [
    ("smooth", lambda: lib.smooth(uv, pos, 0.5), lambda: lib.smooth(uv_buf, pos_buf, 0.5, out=out_buf)),
    ("straighten", lambda: lib.straighten(n, uv[0], uv[-1]), lambda: lib.straighten(n, uv[0], uv[-1], out=out_buf)),
    ("auto_align", lambda: lib.auto_align(n, uv[0], uv[-1])[0],
     lambda: lib.auto_align(n, uv[0], uv[-1], out=out_buf)[0]),
    ("propagate", lambda: lib.propagate(uv, (0.5, 2.0), 4, 1),
     lambda: lib.propagate(uv_buf, (0.5, 2.0), 4, 1, out=out_buf)),
]
print("n = %d points, best of 7 rounds" % n)
print("%-11s %12s %12s %10s %14s" % ("export", "lists ms", "buffers ms", "x buffers", "lists us/point"))
for name, from_lists, from_buffers in cases:
    got = from_lists()
    from_buffers()
    if flat(got) != out_buf.tobytes():
        sys.exit("error: %s gives different bits from lists and from buffers" % name)
    tl, tb = best(from_lists), best(from_buffers)
    print("%-11s %12.2f %12.3f %10.1f %14.3f" % (name, tl * 1e3, tb * 1e3, tl / tb, tl / n * 1e6))

# The layouts, each one call to the layout helper, from lists of tuples, from array('f')
# buffers into out=, and from NumPy float32 arrays (a new array back) when NumPy is there.
try:
    import numpy
except ImportError:
    numpy = None
arc_pts = [(2.0 + 3.0 * math.cos(2.5 * i / (n - 1)), -1.0 + 3.0 * math.sin(2.5 * i / (n - 1))) for i in range(n)]
arc_buf = array.array("f", [c for p in arc_pts for c in p])


def loop(count):
    """A closed loop with 3D positions: its UVs as tuples and a buffer, its positions as a
    buffer and tuples."""
    pts = [(0.5 + 0.3 * math.cos(2 * math.pi * i / count) * (1 + 0.02 * math.sin(7 * i)),
            0.5 + 0.25 * math.sin(2 * math.pi * i / count)) for i in range(count)]
    where = [(math.cos(2 * math.pi * i / count) * (1 + 0.3 * math.sin(3 * i)), math.sin(2 * math.pi * i / count), 0.0)
             for i in range(count)]
    return pts, array.array("f", [c for p in pts for c in p]), array.array("f", [c for p in where for c in p]), where


loop_pts, loop_buf, loop_pos_buf, loop_pos = loop(n)
# Each call's positions come in the form of its points: tuples with tuples, buffers with buffers.
def positions_like(p):
    return loop_pos if isinstance(p, list) else loop_pos_buf


layouts = [
    ("layout_on_arc", lambda p, **kw: lib.layout_on_arc(p, **kw), arc_pts, arc_buf),
    ("layout_on_circle, w 0.5", lambda p, **kw: lib.layout_on_circle(p, positions_like(p), 0.5, **kw),
     loop_pts, loop_buf),
    ("smooth closed, w 0.5", lambda p, **kw: lib.smooth(p, positions_like(p), 0.5, closed=True, **kw),
     loop_pts, loop_buf),
]
print()
if lib.batch is None:
    sys.exit("error: the package carries no %s, the layout helper; the layouts need it" % arcuv.batch_file_name())
print("layouts through the helper (%s)" % os.path.basename(lib.batch))
print("%-28s %12s %12s %12s %16s" % ("layout", "lists ms", "buffers ms", "NumPy ms", "buffers us/point"))
for name, call, pts, buf in layouts:
    got = call(pts)
    call(buf, out=out_buf)
    if flat(got) != out_buf.tobytes():
        sys.exit("error: %s gives different bits from lists and from buffers" % name)
    tl = best(lambda: call(pts), 3)
    tb = best(lambda: call(buf, out=out_buf), 3)
    tn = float("nan")
    if numpy is not None:
        as_array = numpy.frombuffer(buf, dtype=numpy.float32).reshape(-1, 2)
        if call(as_array).tobytes() != out_buf.tobytes():
            sys.exit("error: %s gives different bits from NumPy" % name)
        tn = best(lambda: call(as_array), 3)
    print("%-28s %12.2f %12.3f %12.3f %16.3f" % (name, tl * 1e3, tb * 1e3, tn * 1e3, tb / n * 1e6))
_, big_buf, big_pos_buf, _ = loop(10 * n)
big_out = array.array("f", bytes(80 * n))
tb = best(lambda: lib.layout_on_circle(big_buf, big_pos_buf, 0.5, out=big_out), 3)
print("%-28s %12s %12.3f %12s %16.3f" % ("layout_on_circle, %d points" % (10 * n), "", tb * 1e3, "", tb / (10 * n) * 1e6))
