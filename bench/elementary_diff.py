"""elementary_diff.py A B: how often two builds' acosf, cosf and sinf differ, from the
outputs of bench/elementary_diff.cpp, and by how many units in the last place."""
import struct
import sys

a, b = (open(p, "rb").read() for p in sys.argv[1:3])
if len(a) != len(b) or not a:
    sys.exit("error: the two outputs differ in size or are empty")
n = len(a) // 12
names = ["acosf", "cosf", "sinf"]
diff = [0, 0, 0]
worst = [0, 0, 0]
for i in range(n):
    for k in range(3):
        x, y = struct.unpack_from("<i", a, 12 * i + 4 * k)[0], struct.unpack_from("<i", b, 12 * i + 4 * k)[0]
        if x != y:
            diff[k] += 1
            worst[k] = max(worst[k], abs(x - y))
for k in range(3):
    print("%-6s %7d of %d differ (%.4f %%), at most %d ulp" % (names[k], diff[k], n, 100.0 * diff[k] / n, worst[k]))
