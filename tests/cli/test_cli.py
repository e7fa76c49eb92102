"""End-to-end tests of the arcuv command-line host, run as a process.

Environment: ARCUV_CLI is the built program; ARCUV_RUNNER, when set, runs it (wine for
the Windows builds); ARCUV_EXAMPLES is the examples folder.
"""
import os
import re
import shlex
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

CLI = os.environ["ARCUV_CLI"]
RUNNER = shlex.split(os.environ.get("ARCUV_RUNNER", ""))
EXAMPLES = os.environ["ARCUV_EXAMPLES"]
WINDOWS = CLI.endswith(".exe")


def run(*args, stdin=None):
    p = subprocess.run(RUNNER + [CLI] + [str(a) for a in args], input=stdin,
                       capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def rows(csv_text):
    """Header and points of a CSV text, every value rounded to single precision."""
    lines = csv_text.strip().split("\n")
    return lines[0], [tuple(f32(float(x)) for x in line.split(",")) for line in lines[1:]]


def example(name):
    return os.path.join(EXAMPLES, name)


class TempDir(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def file(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        return path


class PointCommands(unittest.TestCase):
    def test_each_point_command(self):
        cases = [
            (["circle", 0, 1, 1, 2, 2, 1], "centre_u,centre_v,radius\n1,1,1\n"),
            (["clockwise", 1, 0, 0, 1, -1, 0, 0, 0], "clockwise\ntrue\n"),
            (["clockwise", -1, 0, 0, 1, 1, 0, 0, 0], "clockwise\nfalse\n"),
            (["point-on-arc", 0, 2, 1, 1], "u,v\n3,1\n"),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual((code, out, err), (0, want, ""))

    def test_angles(self):
        code, out, _ = run("angle", 1, 0, 0, 1, 0, 0)
        self.assertEqual(code, 0)
        self.assertAlmostEqual(float(out.split()[1]), 1.5707963, places=6)
        code, out, _ = run("add-arc", 1, 0, 0, 0, 0, "--negative")
        value = float(out.split()[1])
        self.assertTrue(-1e-6 < value < 0, "arc 0 folds to a tiny negative number")

    def test_hex_prints_the_exact_bits(self):
        _, plain, _ = run("point-on-arc", 0.5, 2, 1, 1)
        _, hexed, _ = run("--hex", "point-on-arc", 0.5, 2, 1, 1)
        for p, h in zip(plain.split()[1].split(","), hexed.split()[1].split(",")):
            self.assertEqual(struct.pack("<f", float(p)), struct.pack("<I", int(h, 16)))

    def test_no_circle_is_refused(self):
        code, out, err = run("circle", 0, 0, 1, 1, 2, 2)
        self.assertEqual(code, 1)
        self.assertEqual(out, "")
        self.assertEqual(err, "arcuv: circle: no circle through these points (they share one v, "
                              "are collinear or nearly so, or coincide)\n")


class ChainCommands(TempDir):
    def test_smooth_keeps_the_ends_and_the_count(self):
        code, out, err = run("smooth", "--weight", 1, example("edge_loop.csv"))
        self.assertEqual((code, err), (0, ""))
        header, pts = rows(out)
        _, src = rows(open(example("edge_loop.csv")).read())
        self.assertEqual(header, "u,v")
        self.assertEqual(len(pts), len(src))
        self.assertEqual(pts[0], src[0][:2])
        self.assertEqual(pts[-1], src[-1][:2])
        self.assertNotEqual(pts[1], src[1][:2], "weight 1 moves the interior points")

    def test_standard_input_and_output_file_agree(self):
        text = open(example("nearly_straight.csv")).read()
        _, from_stdin, _ = run("straighten", stdin=text)
        path = os.path.join(self.dir, "out.csv")
        code, out, _ = run("straighten", example("nearly_straight.csv"), "-o", path)
        self.assertEqual((code, out), (0, ""))
        self.assertEqual(open(path).read(), from_stdin)
        self.assertEqual(os.listdir(self.dir), ["out.csv"], "no temporary file left behind")

    def test_align_and_propagate(self):
        _, out, _ = run("align", example("nearly_straight.csv"))
        _, pts = rows(out)
        self.assertEqual(len({p[1] for p in pts}), 1, "a shallow chain aligns to one v")
        code, out, _ = run("propagate", "--steps", 4, "--step", 4, "--ref", "0.5,2", example("nearly_straight.csv"))
        self.assertEqual(code, 0)
        self.assertEqual(len(rows(out)[1]), 9)

    def test_arc_layout_puts_points_on_the_circle(self):
        code, out, err = run("arc-layout", example("arc_points.csv"))
        self.assertEqual((code, err), (0, ""))
        _, pts = rows(out)
        _, src = rows(open(example("arc_points.csv")).read())
        first, middle, last = src[0], src[len(src) // 2], src[-1]
        _, circ, _ = run("circle", *first, *middle, *last)
        cu, cv, r = (float(x) for x in circ.split()[1].split(","))
        self.assertEqual((pts[0], pts[-1]), (first, last))
        for u, v in pts:
            self.assertAlmostEqual(((u - cu) ** 2 + (v - cv) ** 2) ** 0.5, r, places=5)

    def test_arc_layout_takes_the_long_way_when_the_middle_point_says_so(self):
        # First at 0 degrees, middle at 200, last at 90: the arc runs 270 degrees clockwise.
        import math
        pts = [(1, 0), (0.3, -0.9), (math.cos(math.radians(200)), math.sin(math.radians(200))), (-0.2, 0.9), (0, 1)]
        path = self.file("long.csv", "".join("%.6f,%.6f\n" % p for p in pts))
        code, out, err = run("arc-layout", path)
        self.assertEqual((code, err), (0, ""))
        _, got = rows(out)
        for i, (u, v) in enumerate(got[1:-1], start=1):
            want = math.radians(-67.5 * i)
            self.assertAlmostEqual(u, math.cos(want), places=4)
            self.assertAlmostEqual(v, math.sin(want), places=4)

    def test_arc_layout_refuses_collinear_ends(self):
        path = self.file("line.csv", "0,0\n1,1\n2,2\n")
        code, out, err = run("arc-layout", path)
        self.assertEqual((code, out), (1, ""))
        self.assertEqual(err, "arcuv: arc-layout: the first, middle and last points have no circle through "
                              "them (they are collinear, nearly so, or coincide)\n")

    def test_svg_is_well_formed_with_every_point(self):
        svg = os.path.join(self.dir, "s.svg")
        code, _, _ = run("smooth", "--weight", 0.5, example("edge_loop.csv"), "--svg", svg)
        self.assertEqual(code, 0)
        root = ET.parse(svg).getroot()
        points = [e for e in root.iter("{http://www.w3.org/2000/svg}circle") if e.get("class") == "pt"]
        self.assertEqual(len(points), 2 * 11, "input and result points")
        svg = os.path.join(self.dir, "c.svg")
        run("circle", 0, 1, 1, 2, 2, 1, "--svg", svg)
        circles = list(ET.parse(svg).getroot().iter("{http://www.w3.org/2000/svg}circle"))
        self.assertEqual(len(circles), 3 + 1 + 1, "three points, the circle and the centre")


class BadInput(TempDir):
    def expect(self, args, line, stdin=None):
        code, out, err = run(*args, stdin=stdin)
        self.assertEqual((code, out, err), (2, "", line + "\n"))

    def test_malformed_chains_name_the_file_and_line(self):
        bad = self.file("bad.csv", "u,v\n0,0\n\n1,abc\n")
        self.expect(["straighten", bad], "arcuv: %s:4: 'abc' is not a number (field 2 of 2)" % bad)
        three = self.file("three.csv", "0,0\n1,2,3\n")
        self.expect(["straighten", three],
                    "arcuv: %s:2: expected 2 fields (u,v) or 5 (u,v,x,y,z), found 3: '1,2,3'" % three)
        self.expect(["smooth", "--weight", "1", self.file("uv.csv", "0,0\n1,1\n")],
                    "arcuv: %s/uv.csv:1: this command needs 5 fields (u,v,x,y,z), found 2: '0,0'" % self.dir)
        self.expect(["straighten", "-"], "arcuv: <stdin>: no points in the chain", stdin="u,v\n\n")

    def test_arguments(self):
        self.expect(["circle", 0, 1, 2], "arcuv: circle: expected 6 numbers, found 3 (see 'arcuv circle --help')")
        self.expect(["angle", 1, 0, "x", 1, 0, 0], "arcuv: angle: 'x' is not a number")
        self.expect(["frobnicate"], "arcuv: unknown command 'frobnicate' (see 'arcuv --help' for the list)")
        self.expect(["smooth", example("edge_loop.csv")],
                    "arcuv: smooth: --weight W is required (0 = even spacing, 1 = follow 3D lengths)")
        self.expect(["smooth", "--wieght", "1"], "arcuv: smooth: unknown option --wieght (see 'arcuv smooth --help')")
        self.expect(["propagate", "--steps", "4", "--step", "1", "--ref", "1", example("arc_points.csv")],
                    "arcuv: --ref: '1' is not a point U,V")

    def test_missing_library_and_exports(self):
        missing = "/no/such/dir/libarcuv64.so"
        code, out, err = run("--lib", missing, "circle", 0, 1, 1, 2, 2, 1)
        self.assertEqual((code, out), (2, ""))
        self.assertTrue(err.startswith("arcuv: cannot load arcuv library '%s': " % missing), err)
        foreign = "C:\\windows\\system32\\kernel32.dll" if WINDOWS else "libm.so.6"
        code, out, err = run("--lib", foreign, "circle", 0, 1, 1, 2, 2, 1)
        self.assertEqual((code, out), (2, ""))
        self.assertIn("lacks the export(s): bΔΔ检测总弧是否顺时针 (clockwise), ", err)

    def test_output_file_failure_leaves_nothing(self):
        target = os.path.join(self.dir, "missing", "out.csv")
        code, out, err = run("straighten", example("nearly_straight.csv"), "-o", target)
        self.assertEqual((code, out), (2, ""))
        self.assertTrue(err.startswith("arcuv: %s: cannot write: " % target), err)
        self.assertEqual(os.listdir(self.dir), [])


class Help(unittest.TestCase):
    def test_help_explains_every_command(self):
        code, out, _ = run("--help")
        self.assertEqual(code, 0)
        for name in ["circle", "angle", "add-arc", "point-on-arc", "clockwise", "smooth", "straighten",
                     "align", "propagate", "arc-layout"]:
            self.assertIn("  " + name, out)
            c, text, _ = run(name, "--help")
            self.assertEqual(c, 0)
            self.assertIn("Example: arcuv " + name, text)

    def test_version(self):
        code, out, _ = run("--version")
        self.assertEqual(code, 0)
        self.assertRegex(out, r"^arcuv \d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    unittest.main(verbosity=2)
