"""Tests of the Python binding against a built arcuv binary (ARCUV_LIBRARY)."""
import array
import math
import os
import struct
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import arcuv  # noqa: E402

try:
    import numpy
except ImportError:
    numpy = None

EXAMPLE_UV = [(0, 0), (1, 0), (3, 0), (4, 0)]
EXAMPLE_POS = [(0, 0, 0), (2, 0, 0), (3, 0, 0), (4, 0, 0)]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class WithLibrary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = arcuv.load()


class Exports(WithLibrary):
    def test_arc_exports(self):
        lib = self.lib
        self.assertEqual(lib.circle((0, 1), (1, 2), (2, 1)), (1.0, 1.0, 1.0))
        self.assertIsNone(lib.circle((0, 0), (1, 1), (2, 2)))
        self.assertIsNone(lib.circle((0, 0), (0.1, 100), (0.3, 200)), "the du/dv tolerance is loose for steep chords")
        self.assertAlmostEqual(lib.vertex_angle((1, 0), (0, 1), (0, 0)), math.pi / 2, places=6)
        self.assertTrue(math.isnan(lib.vertex_angle((1, 1), (2, 3), (1, 1))))
        zero = lib.add_arc((1, 0), (0, 0), 0)
        self.assertTrue(-1e-6 < zero < 0, "arc 0 folds to a tiny negative number")
        self.assertAlmostEqual(lib.add_arc((1, 0), (0, 0), 1, positive=False), -1, places=6)
        self.assertEqual(lib.point_on_arc(0, 2, (1, 1)), (3.0, 1.0))
        self.assertTrue(lib.clockwise((1, 0), (0, 1), (-1, 0), (0, 0)))
        self.assertFalse(lib.clockwise((-1, 0), (0, 1), (1, 0), (0, 0)))

    def test_smooth_blends_even_and_3d_spacing(self):
        for weight, u1, u2 in [(1, 2, 3), (0, 4 / 3, 8 / 3), (0.5, 5 / 3, 17 / 6)]:
            with self.subTest(weight=weight):
                out = self.lib.smooth(EXAMPLE_UV, EXAMPLE_POS, weight)
                self.assertEqual(out[0], (0.0, 0.0))
                self.assertEqual(out[3], (4.0, 0.0))
                self.assertAlmostEqual(out[1][0], u1, places=6)
                self.assertAlmostEqual(out[2][0], u2, places=6)
        out, work = self.lib.smooth(EXAMPLE_UV, EXAMPLE_POS, 0.5, work=True)
        self.assertEqual(work, {"seg2d": [None, 1, 2, 1], "cum2d": [None, 1, 3, 4], "cum3d": [0, 2, 3, 4]})
        self.assertEqual(self.lib.smooth([], [], 0.5), [])
        shifted = self.lib.smooth(EXAMPLE_UV, EXAMPLE_POS, 1, cum3d_start=0.5)
        self.assertAlmostEqual(shifted[1][0], 1.5, places=6)

    def test_layouts(self):
        lib = self.lib
        line = lib.straighten(5, (0, 0), (4, 2))
        for got, want in zip(line, [(0, 0), (1, 0.5), (2, 1), (3, 1.5), (4, 2)]):
            self.assertAlmostEqual(got[0], want[0], places=6)
            self.assertAlmostEqual(got[1], want[1], places=6)
        self.assertEqual(lib.straighten(3, (1, 2), (1, 2)), [(1.0, 2.0)] * 3)
        self.assertEqual(lib.straighten(0, (1, 2), (3, 4)), [])
        pts, a = lib.auto_align(3, (0, 0), (2, -2))
        self.assertEqual(a, (0.0, -1.0))
        self.assertEqual(pts, [(0.0, -1.0), (1.0, -1.0), (2.0, -1.0)])
        shifted = lib.propagate([(0, 0), (1, 0), (2, 0)], (1, 2), steps=4, step=1)
        for (u, v), want_u in zip(shifted, [0, 1, 2]):
            self.assertAlmostEqual(u, want_u, places=6)
            self.assertAlmostEqual(v, 0.5, places=6)
        chain = [(0.5, -1), (1, 1), (2, 0.25)]
        self.assertEqual(lib.propagate(chain, chain[0], 3, 2), [tuple(f32(c) for c in p) for p in chain])

    def test_layout_on_arc(self):
        lib = self.lib
        pts = [(1, 0), (0.7, 0.75), (0, 1), (-0.75, 0.7), (-1, 0)]
        out = lib.layout_on_arc(pts)
        self.assertEqual((out[0], out[-1]), ((1.0, 0.0), (-1.0, 0.0)))
        for i, (u, v) in enumerate(out):
            self.assertAlmostEqual(u, math.cos(math.pi * i / 4), places=4)
            self.assertAlmostEqual(v, math.sin(math.pi * i / 4), places=4)
        with self.assertRaisesRegex(ValueError, "no circle"):
            lib.layout_on_arc([(0, 0), (1, 1), (2, 2)])
        with self.assertRaisesRegex(ValueError, "at least three"):
            lib.layout_on_arc([(0, 0), (1, 1)])

    @unittest.skipUnless(os.environ.get("ARCUV_CLI"), "ARCUV_CLI is not set")
    def test_layout_on_arc_matches_the_command_line_host(self):
        examples = os.environ["ARCUV_EXAMPLES"]
        path = os.path.join(examples, "arc_points.csv")
        text = subprocess.run([os.environ["ARCUV_CLI"], "--hex", "arc-layout", path], capture_output=True,
                              text=True, check=True).stdout
        want = [tuple(struct.unpack("<f", struct.pack("<I", int(x, 16)))[0] for x in line.split(","))
                for line in text.strip().split("\n")[1:]]
        with open(path) as f:
            pts = [tuple(float(x) for x in line.split(",")) for line in f.read().split("\n")[1:] if line]
        self.assertEqual(self.lib.layout_on_arc(pts), want)


class Buffers(WithLibrary):
    def test_float32_buffers_in_and_out(self):
        uv = array.array("f", [c for p in EXAMPLE_UV for c in p])
        pos = array.array("f", [c for p in EXAMPLE_POS for c in p])
        out = array.array("f", [0.0] * 8)
        got = self.lib.smooth(uv, pos, 1, out=out)
        self.assertIs(got, out, "results go straight into the caller's buffer")
        self.assertEqual(list(out)[::2][0], 0.0)
        self.assertAlmostEqual(out[2], 2.0, places=6)
        line = array.array("f", [0.0] * 10)
        self.lib.straighten(5, (0, 0), (4, 2), out=line)
        self.assertAlmostEqual(line[3], 0.5, places=6)

    def test_read_only_buffers_are_inputs_only(self):
        raw = memoryview(struct.pack("<8f", *[c for p in EXAMPLE_UV for c in p])).cast("f")
        self.assertEqual(len(self.lib.smooth(raw, EXAMPLE_POS, 0.5)), 4)
        with self.assertRaisesRegex(ValueError, "read-only"):
            self.lib.straighten(4, (0, 0), (1, 1), out=raw)

    @unittest.skipIf(numpy is None, "NumPy is not installed")
    def test_numpy_arrays(self):
        uv = numpy.array(EXAMPLE_UV, dtype=numpy.float32)
        pos = numpy.array(EXAMPLE_POS, dtype=numpy.float32)
        out = numpy.zeros((4, 2), dtype=numpy.float32)
        self.lib.smooth(uv, pos, 1, out=out)
        self.assertAlmostEqual(float(out[1, 0]), 2.0, places=6)


class BadInput(WithLibrary):
    def test_shapes_and_types(self):
        lib = self.lib
        cases = [
            (lambda: lib.smooth(EXAMPLE_UV, EXAMPLE_POS[:3], 0.5), ValueError, "positions holds 3 points where 4"),
            (lambda: lib.smooth([(0, 0), (1,)], [(0, 0, 0)] * 2, 0.5), ValueError, r"uvs\[1\] has 1 numbers, not 2"),
            (lambda: lib.smooth([(0, "a")], [(0, 0, 0)], 0.5), TypeError, r"uvs\[0\]\[1\] must be a number"),
            (lambda: lib.smooth(EXAMPLE_UV, EXAMPLE_POS, "half"), TypeError, "weight must be a number"),
            (lambda: lib.circle((0, 1), (1, 2), 3), TypeError, r"p3 must be a \(u, v\) pair"),
            (lambda: lib.circle((0, 1), (1, 2), (1, 2, 3)), ValueError, r"p3 must be a \(u, v\) pair, not 3"),
            (lambda: lib.straighten(-1, (0, 0), (1, 1)), ValueError, "cannot be negative"),
            (lambda: lib.straighten(2 ** 40, (0, 0), (1, 1)), ValueError, "does not fit a 32-bit count"),
            (lambda: lib.straighten(3, (0, 0), (1, 1), out=array.array("f", [0] * 4)), ValueError,
             "out holds 2 points where 3"),
            (lambda: lib.straighten(2, (0, 0), (1, 1), out=[0, 0, 0, 0]), TypeError, "writable float32 buffer"),
            (lambda: lib.smooth(array.array("d", [0] * 8), EXAMPLE_POS, 0.5), TypeError, "float32"),
            (lambda: lib.smooth(array.array("f", [0] * 7), EXAMPLE_POS, 0.5), ValueError, "whole"),
            (lambda: lib.propagate(EXAMPLE_UV, (0, 1), 1.5, 1), TypeError, "steps must be a whole number"),
        ]
        for call, kind, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(kind, message):
                    call()

    def test_missing_library_and_exports(self):
        with self.assertRaisesRegex(arcuv.ArcuvError, "cannot load arcuv library '/no/such/libarcuv64.so'"):
            arcuv.Library("/no/such/libarcuv64.so")
        with self.assertRaisesRegex(arcuv.ArcuvError, r"lacks the export\(s\): bΔΔ检测总弧是否顺时针 \(clockwise\)"):
            arcuv.Library("libm.so.6")


if __name__ == "__main__":
    unittest.main(verbosity=2)
