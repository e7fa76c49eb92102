"""Where smoothing's single-precision running sums drift past one UV spacing:

    python3 bench/smooth_drift.py [LIBRARY] [--package DIR]

Smooths an evenly spaced straight chain of n UVs (u = i / (n - 1), 3D spacing even too)
at weight 0, where the exact result is the input itself, and reports how far the worst
interior point lands from its place, in average spacings, for growing n.
"""
import argparse
import sys
from array import array

ap = argparse.ArgumentParser()
ap.add_argument("library", nargs="?")
ap.add_argument("--package")
args = ap.parse_args()
if args.package:
    sys.path.insert(0, args.package)
import arcuv  # noqa: E402

lib = arcuv.load(args.library)
print("%8s %14s %14s" % ("n", "worst drift", "last interior"))
print("%8s %14s %14s" % ("", "(spacings)", "(spacings)"))
first_past = None
for n in [1000, 5000, 10000, 12000, 13000, 14000, 15000, 16000, 18000, 20000, 30000, 40000, 50000, 60000, 80000, 100000, 200000, 300000]:
    uv = array("f", [0.0] * (2 * n))
    pos = array("f", [0.0] * (3 * n))
    for i in range(n):
        uv[2 * i] = i / (n - 1)
        pos[3 * i] = i * 0.01
    out = array("f", bytes(8 * n))
    lib.smooth(uv, pos, 0.0, out=out)
    spacing = 1.0 / (n - 1)
    drift = [abs(out[2 * i] - uv[2 * i]) / spacing for i in range(1, n - 1)]
    worst = max(drift)
    if worst > 1 and first_past is None:
        first_past = n
    print("%8d %14.3f %14.3f" % (n, worst, drift[-1]))
print("drift first exceeds one average spacing at n = %s" % first_past)
