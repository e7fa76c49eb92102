"""Tests of the Python binding: the package as it is installed (the wheel, in a fresh
virtual environment), calling the library it carries.

Environment: the inputs of the checks held to the headers, the shared cases and the
other hosts, each named in INPUTS below with what it is; python/tests/installed.sh (the
python suite) sets every one. A check whose input is missing fails, naming it, so that a
variable dropped or renamed in the harness cannot turn the check off. ARCUV_INSTALLED=1
checks that the package and its library come from the environment's site-packages
(ARCUV_INSTALLED=0 says they come from a checkout, PYTHONPATH=python and ARCUV_LIBRARY
set, and that check is skipped); ARCUV_REQUIRE_NUMPY=1 makes a missing NumPy a failure;
ARCUV_RUNNER, when set, is the command that runs ARCUV_CLI (an emulator's, for another
machine).
"""
import array
import ctypes
import math
import os
import random
import re
import shlex
import struct
import subprocess
import sys
import tempfile
import unittest

import arcuv

try:
    import numpy
except ImportError:
    if os.environ.get("ARCUV_REQUIRE_NUMPY"):
        raise
    numpy = None

# What each input names. installed.sh sets them all (ARCUV_CLI and ARCUV_EXAMPLES on the
# x86-64 tree come to it from the python suite's environment in tests/CMakeLists.txt).
INPUTS = {
    "ARCUV_INSTALLED": "1 for the package installed from its wheel, 0 from a checkout",
    "ARCUV_DEF": "the export table, src/exports/arcuv.def",
    "ARCUV_HEADER": "the public header, include/arcuv.h",
    "ARCUV_BATCH_HEADER": "the layout helper's header, python/batch/arcuv_batch.h",
    "ARCUV_ARC_LAYOUT_HEADER": "the arc layout's header, include/arcuv_arc_layout.hpp",
    "ARCUV_CIRCLE_LAYOUT_HEADER": "the circle layout's header, include/arcuv_circle_layout.hpp",
    "ARCUV_GRID_LAYOUT_HEADER": "the grid layout's header, include/arcuv_grid_layout.hpp",
    "ARCUV_CLI": "the command line of the tree under test (the python suite's environment in "
                 "tests/CMakeLists.txt on linux-x64)",
    "ARCUV_EXAMPLES": "the examples folder, examples/ (likewise)",
    "ARCUV_ARC_CASES": "the arc layout's shared cases, tests/arc_layout_cases.txt",
    "ARCUV_CIRCLE_CASES": "the circle layout's shared cases, tests/circle_layout_cases.txt",
    "ARCUV_CIRCLE_HEADER_BITS": "the bits the C++ header gave on the circle cases on this binary "
                                "(the circle_cases suite's ARCUV_CIRCLE_CASES_OUT)",
    "ARCUV_GRID_CASES": "the grid layout's shared cases, tests/grid_layout_cases.txt",
    "ARCUV_FOLLOW_HEADER": "the re-flattening's header, include/arcuv_follow.hpp",
    "ARCUV_FOLLOW_CASES": "the re-flattening's shared cases, tests/follow_cases.txt",
}


def need(*names):
    """The values of these inputs; a test missing one fails, naming each one missing, what
    it is and what sets it."""
    missing = [n for n in names if not os.environ.get(n)]
    if missing:
        raise unittest.TestCase.failureException("\n".join(
            "%s is not set: %s; python/tests/installed.sh sets it (ctest -R '^python$')" % (n, INPUTS[n])
            for n in missing))
    return [os.environ[n] for n in names]


def needs(*names):
    """A class decorator: the class's tests fail, as need() words it, unless every one of
    names is set."""
    def wrap(cls):
        inherited = cls.setUpClass

        def setUpClass(klass):
            need(*names)
            inherited.__func__(klass)
        cls.setUpClass = classmethod(setUpClass)
        return cls
    return wrap


EXAMPLE_UV = [(0, 0), (1, 0), (3, 0), (4, 0)]
EXAMPLE_POS = [(0, 0, 0), (2, 0, 0), (3, 0, 0), (4, 0, 0)]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def hex_bits(x):
    return "0x%08x" % struct.unpack("<I", struct.pack("<f", x))[0]


def from_hex(text):
    return struct.unpack("<f", struct.pack("<I", int(text, 16)))[0]


def hex_points(csv):
    """The points of the command line's --hex CSV output, past its header line."""
    return [tuple(from_hex(x) for x in line.split(",")) for line in csv.strip().split("\n")[1:]]


def bits(points):
    """The float32 bits of a list of tuples or a buffer of floats."""
    if isinstance(points, list):
        return array.array("f", [c for p in points for c in p]).tobytes()
    return memoryview(points).cast("B").tobytes()


def run_cli(*args, check=False):
    """The command-line host ARCUV_CLI, through ARCUV_RUNNER when that is set."""
    runner = shlex.split(os.environ.get("ARCUV_RUNNER", ""))
    return subprocess.run(runner + [os.environ["ARCUV_CLI"]] + list(args), capture_output=True, text=True,
                          check=check)


class WithLibrary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = arcuv.load()


@needs("ARCUV_INSTALLED")
class Installed(WithLibrary):
    def test_package_and_library_come_from_the_environment(self):
        if os.environ["ARCUV_INSTALLED"] == "0":
            self.skipTest("ARCUV_INSTALLED=0: run from a checkout")
        self.assertEqual(os.environ["ARCUV_INSTALLED"], "1")
        self.assertNotIn("ARCUV_LIBRARY", os.environ)
        package = os.path.dirname(arcuv.__file__)
        self.assertTrue(package.startswith(sys.prefix), package)
        self.assertEqual(self.lib.path, os.path.join(package, arcuv.library_file_name()))
        self.assertRegex(arcuv.__version__, r"^\d+\.\d+\.\d+$")
        # The wheel carries the layout helper, and it loads.
        self.assertEqual(self.lib.batch, os.path.join(package, arcuv.batch_file_name()))


class Machines(unittest.TestCase):
    """Which binaries the binding loads, by platform, machine and the Python's own bitness."""

    def test_the_platform_of_each_python(self):
        from arcuv import _loading
        cases = [  # sys.platform, platform.machine(), pointer bits: platform tag
            ("linux", "x86_64", 64, "linux_x86_64"),
            ("linux", "x86_64", 32, "linux_i686"),  # a 32-bit Python on a 64-bit kernel
            ("linux", "i686", 32, "linux_i686"),
            ("linux", "aarch64", 64, "linux_aarch64"),
            ("linux", "aarch64", 32, None),  # an armhf Python on an arm64 kernel: none built
            ("linux", "riscv64", 64, None),
            ("win32", "AMD64", 64, "win_amd64"),
            ("win32", "x86", 32, "win32"),
            ("darwin", "arm64", 64, None),
        ]
        for system, machine, bits, tag in cases:
            with self.subTest(system=system, machine=machine, bits=bits):
                self.assertEqual(_loading.platform_tag(system, machine, bits), tag)
        # This Python: its own tag's names, and they are what the package carries.
        here = _loading.platform_tag()
        self.assertIsNotNone(here, "the tests run on a platform arcuv is packaged for")
        self.assertEqual((arcuv.library_file_name(), arcuv.batch_file_name()), _loading.PACKAGE_FILES[here])

    def test_one_folder_can_hold_every_platforms_binaries(self):
        from arcuv import _loading
        names = [n for pair in _loading.PACKAGE_FILES.values() for n in pair]
        self.assertEqual(len(names), len(set(names)), names)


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

    def test_layout_on_arc_matches_the_command_line_host(self):
        _, examples = need("ARCUV_CLI", "ARCUV_EXAMPLES")
        path = os.path.join(examples, "arc_points.csv")
        text = run_cli("--hex", "arc-layout", path, check=True).stdout
        want = hex_points(text)
        with open(path) as f:
            pts = [tuple(float(x) for x in line.split(",")) for line in f.read().split("\n")[1:] if line]
        self.assertEqual(self.lib.layout_on_arc(pts), want)


def arc_chain(rng, n, sweep, noise):
    """n points along an arc of sweep radians (either sense), nudged off it by noise."""
    cx, cy, r, start = rng.uniform(-3, 3), rng.uniform(-3, 3), rng.uniform(0.01, 8), rng.uniform(0, 6.4)
    return [(cx + r * math.cos(start + sweep * i / (n - 1)) + rng.uniform(-noise, noise) * r,
             cy + r * math.sin(start + sweep * i / (n - 1))) for i in range(n)]


class ArcLayoutOutputs(WithLibrary):
    """The arc layout through the helper: out buffers, in place, and refusals that leave
    out alone (the batch suite holds the helper's bits to the header on seeded chains)."""

    def test_out_buffers_and_in_place(self):
        pts = arc_chain(random.Random(5), 300, 5.0, 0.01)
        want = bits(self.lib.layout_on_arc(pts))
        out = array.array("f", bytes(8 * 300))
        self.assertIs(self.lib.layout_on_arc(pts, out=out), out)
        self.assertEqual(bits(out), want)
        chain = array.array("f", [c for p in pts for c in p])
        self.lib.layout_on_arc(chain, out=chain)
        self.assertEqual(bits(chain), want, "laid out in place")

    def test_a_refused_layout_leaves_out_alone(self):
        out = array.array("f", [9.0] * 6)
        with self.assertRaisesRegex(ValueError, "no circle"):
            self.lib.layout_on_arc([(0, 0), (1, 1), (2, 2)], out=out)
        self.assertEqual(list(out), [9.0] * 6)
        with self.assertRaisesRegex(ValueError, "out holds 4 points where 3 are needed"):
            self.lib.layout_on_arc([(1, 0), (0, 1), (-1, 0)], out=array.array("f", bytes(32)))


def header_text(variable):
    with open(os.environ[variable], encoding="utf-8") as f:
        return f.read()


@needs("ARCUV_CLI", "ARCUV_ARC_CASES")
class ArcLayoutSharedCases(unittest.TestCase):
    """The arc layout's shared cases (tests/arc_layout_cases.txt): each chain reaches the
    outcome it is listed with, and the binding, through its helper, gives the C++ header's
    bits (the command line's arc-layout, on the same library) or refuses as it does, from
    lists and from NumPy arrays."""

    OUTCOMES = {0: "ok", 1: "no_circle", 2: "too_few_points"}  # the command line's exit status
    REFUSALS = {"no_circle": "no circle", "too_few_points": "at least three points"}

    @classmethod
    def setUpClass(cls):
        cls.cases = []
        with open(os.environ["ARCUV_ARC_CASES"], encoding="utf-8") as f:
            for line in f:
                if line.strip() and not line.startswith("#"):
                    name, expect, _way, _travel, *pts = line.split()
                    cls.cases.append({"name": name, "expect": expect,
                                      "points": [tuple(float(c) for c in p.split(",")) for p in pts]})
        cls.lib = arcuv.load()
        cls.work = tempfile.mkdtemp()

    @classmethod
    def tearDownClass(cls):
        import shutil
        shutil.rmtree(cls.work, ignore_errors=True)

    def header_layout(self, pts):
        """(outcome, points) from the command line's arc-layout, given the exact bits."""
        path = os.path.join(self.work, "chain.csv")
        with open(path, "w") as f:
            f.write("".join("%s,%s\n" % (hex_bits(u), hex_bits(v)) for u, v in pts))
        run = run_cli("--hex", "arc-layout", path)
        self.assertIn(run.returncode, self.OUTCOMES, run.stderr)
        return self.OUTCOMES[run.returncode], hex_points(run.stdout) if run.returncode == 0 else []

    def test_every_case_reaches_its_outcome_with_the_headers_bits(self):
        self.assertGreaterEqual(len(self.cases), 10)
        for case in self.cases:
            with self.subTest(case["name"]):
                pts = [tuple(f32(c) for c in p) for p in case["points"]]
                outcome, want = self.header_layout(pts)
                self.assertEqual(outcome, case["expect"], "the header no longer reaches the listed outcome")
                forms = {"list": pts}
                if numpy is not None:
                    forms["numpy"] = numpy.array(pts, dtype=numpy.float32).reshape(-1, 2)
                for form, given in forms.items():
                    if outcome == "ok":
                        self.assertEqual(bits(self.lib.layout_on_arc(given)), bits(want), form)
                    else:
                        with self.assertRaisesRegex(ValueError, self.REFUSALS[outcome], msg=form):
                            self.lib.layout_on_arc(given)


@needs("ARCUV_BATCH_HEADER", "ARCUV_ARC_LAYOUT_HEADER", "ARCUV_HEADER")
class ArcLayoutFacts(unittest.TestCase):
    """What the binding shares with the C++ headers: the helper's table of exports and
    the arc layout's status codes."""

    def test_the_helpers_table_is_every_export_in_order(self):
        header = header_text("ARCUV_BATCH_HEADER")
        self.assertRegex(header, r"typedef struct arcuv_batch_exports \{\s*#define ARCUV_BATCH_MEMBER\(KEY, key\) "
                                 r"arcuv_##key##_fn key;\s*ARCUV_EXPORTS\(ARCUV_BATCH_MEMBER\)")
        exports = re.search(r"#define ARCUV_EXPORTS\(X\)((?:.*\\\n)*.*)", header_text("ARCUV_HEADER"))
        self.assertIsNotNone(exports, "no ARCUV_EXPORTS in arcuv.h")
        keys = re.findall(r"X\(\w+, (\w+)\)", exports.group(1))
        self.assertEqual(len(keys), 9)
        self.assertEqual([f for f, _ in arcuv._exports._Exports._fields_], keys)

    def test_status_codes_follow_the_header(self):
        from arcuv import _arc
        header = header_text("ARCUV_ARC_LAYOUT_HEADER")
        body = re.search(r"enum class ArcLayoutStatus[^{]*\{(.*?)\};", header, re.S)
        self.assertIsNotNone(body, "no ArcLayoutStatus in the arc layout header")
        values = {name.upper(): int(value) for name, value in re.findall(r"(\w+)\s*=\s*(\d+)", body.group(1))}
        self.assertEqual(values, {s.name: int(s) for s in _arc.ArcLayoutStatus})


def table_rows(path):
    """The cases of a shared table (tests/*_layout_cases.txt), each line split at blanks."""
    with open(path, encoding="utf-8") as f:
        return [line.split() for line in f if line.strip() and not line.startswith("#")]


def pins_of(text, n):
    """A table's pins column ("-" or indexes i,j,...) as None or n truth values."""
    return None if text == "-" else [i in {int(k) for k in text.split(",")} for i in range(n)]


def read_circle_cases(path):
    """The circle layout's shared cases (tests/circle_layout_cases.txt) as dicts."""
    cases = []
    for name, expect, travel, weight, radius, pins, circle, *pts in table_rows(path):
        points = [tuple(f32(float(c)) for c in p.split(",")) for p in pts]
        cases.append({"name": name, "expect": expect, "travel": travel, "weight": float(weight),
                      "radius": float(radius), "circle": circle,
                      "pinned": pins_of(pins, len(points)), "uv": [p[:2] for p in points],
                      "pos": [p[2:] for p in points] if points and len(points[0]) == 5 else None})
    return cases


def circle_loop(n, centre=(0.5, 0.5), radius=0.3, start=0.4, sense=1, squash=1.0, noise=0.0, seed=3):
    rng = random.Random(seed)
    return [(centre[0] + radius * math.cos(start + sense * 2 * math.pi * i / n) + rng.uniform(-noise, noise),
             centre[1] + squash * radius * math.sin(start + sense * 2 * math.pi * i / n) + rng.uniform(-noise, noise))
            for i in range(n)]


class CircleLayoutOutputs(unittest.TestCase):
    """The circle layout through the helper on lists, buffers and NumPy arrays: out
    buffers, in place, refusals, arguments and what it promises (the batch suite holds the
    helper's bits to the header on seeded loops)."""

    @classmethod
    def setUpClass(cls):
        cls.lib = arcuv.load()
        cls.paths = [cls.lib]

    def test_in_place_and_out_buffers(self):
        pts = circle_loop(40, squash=0.6, noise=0.01)
        want = bits(self.lib.layout_on_circle(pts, weight=0.5, positions=[(i, i % 3, 0) for i in range(40)]))
        for lib in self.paths:
            out = array.array("f", bytes(8 * 40))
            self.assertIs(lib.layout_on_circle(pts, [(i, i % 3, 0) for i in range(40)], 0.5, out=out), out)
            self.assertEqual(bits(out), want)
            loop = array.array("f", [c for p in pts for c in p])
            lib.layout_on_circle(loop, [(i, i % 3, 0) for i in range(40)], 0.5, out=loop)
            self.assertEqual(bits(loop), want, "laid out in place")

    def test_refusals_leave_out_alone_and_say_why(self):
        cases = [  # pts, keywords, status, words of the message
            ([(0, 0), (1, 1)], {}, arcuv.CircleLayoutStatus.TOO_FEW_POINTS, "at least three points, not 2"),
            ([(0, 0), (1, 1), (2, 2), (3, 3)], {}, arcuv.CircleLayoutStatus.NO_CIRCLE, "one line"),
            ([(0, 0), (1, 0), (math.nan, 1), (0, 1)], {}, arcuv.CircleLayoutStatus.NOT_FINITE, "not finite"),
            ([(0, 0), (1, 0), (1, 1), (0, 1)], {"positions": [(0, 0, 0)] * 3 + [(0, math.inf, 0)]},
             arcuv.CircleLayoutStatus.NOT_FINITE, "3D position"),
            ([(0, 0), (1, 0), (1, 1), (0, 1)], {"radius": -1}, arcuv.CircleLayoutStatus.BAD_RADIUS, "radius"),
            ([(0, 0), (1, 0), (1, 1), (0, 1)], {"radius": math.inf}, arcuv.CircleLayoutStatus.BAD_RADIUS, "radius"),
            ([(0, 0), (1, 0), (1, 1), (0, 1)], {"weight": -0.5}, arcuv.CircleLayoutStatus.BAD_WEIGHT, "weight"),
            ([(0, 0), (1, 0), (1, 1), (0, 1)], {"weight": math.nan}, arcuv.CircleLayoutStatus.BAD_WEIGHT, "weight"),
            ([(0, 0), (1, 0), (0, 1), (-1, 0), (0, -1)], {}, arcuv.CircleLayoutStatus.POINT_AT_CENTRE, "centre"),
            ([(1, 0), (-1, 0.05), (0, 1), (0, -1), (0.7, -0.7)], {"pinned": [1, 1, 1, 0, 0]},
             arcuv.CircleLayoutStatus.PINS_OUT_OF_ORDER, "once round"),
        ]
        for lib in self.paths:
            for pts, kw, status, words in cases:
                with self.subTest(status=status.name, batch=lib.batch):
                    out = array.array("f", [9.0] * (2 * len(pts)))
                    with self.assertRaises(ValueError) as caught:
                        lib.layout_on_circle(pts, out=out, **kw)
                    self.assertIsInstance(caught.exception, arcuv.CircleLayoutError)
                    self.assertEqual(caught.exception.status, status)
                    self.assertIn(words, str(caught.exception))
                    self.assertEqual(list(out), [9.0] * (2 * len(pts)), "out was written")

    def test_arguments(self):
        lib = self.lib
        pts = circle_loop(6)
        cases = [
            (lambda: lib.layout_on_circle(pts, positions=[(0, 0, 0)] * 5), ValueError, "positions holds 5 points where 6"),
            (lambda: lib.layout_on_circle(pts, pinned=[True] * 5), ValueError, "pinned holds 5 values where 6"),
            (lambda: lib.layout_on_circle(pts, pinned=3), TypeError, "pinned must be a sequence of truth values"),
            (lambda: lib.layout_on_circle(pts, weight="half"), TypeError, "weight must be a number"),
            (lambda: lib.layout_on_circle(pts, radius="big"), TypeError, "radius must be a number"),
            (lambda: lib.layout_on_circle(pts, out=array.array("f", bytes(40))), ValueError, "out holds 5 points"),
        ]
        for call, kind, message in cases:
            with self.subTest(message):
                with self.assertRaisesRegex(kind, message):
                    call()
        # None and 0 both mean the fitted radius; pins as any truth values.
        self.assertEqual(lib.layout_on_circle(pts, radius=None), lib.layout_on_circle(pts, radius=0))
        self.assertEqual(lib.layout_on_circle(pts, pinned=[0, 1, 0, 0, "x", 0]),
                         lib.layout_on_circle(pts, pinned=(False, True, False, False, True, False)))

    def test_what_the_layout_promises(self):
        """On the circle, even angles from the first UV's own polar angle, the travel kept,
        pins unmoved and the pieces between them spread between their angles."""
        pts = circle_loop(12, radius=0.25, start=1.0, sense=-1, squash=0.7, noise=0.01)
        for lib in self.paths:
            cu, cv, r = arcuv.fit_circle(pts)
            out = lib.layout_on_circle(pts)
            angles = [math.atan2(v - cv, u - cu) for u, v in out]
            for u, v in out:
                self.assertAlmostEqual(math.hypot(u - cu, v - cv), r, places=6)
            # Within 2e-5 radians: the library's polar angle below the u axis is 2 * 3.14159
            # minus the arc cosine, 5.3e-6 short of a true turn.
            self.assertAlmostEqual(angles[0], math.atan2(pts[0][1] - cv, pts[0][0] - cu), delta=2e-5)
            for a, b in zip(angles, angles[1:] + angles[:1]):
                self.assertAlmostEqual((a - b) % (2 * math.pi), 2 * math.pi / 12, delta=2e-5, msg="falling, evenly")
            pinned = [i in (2, 7) for i in range(12)]
            held = lib.layout_on_circle(pts, pinned=pinned)
            self.assertEqual((held[2], held[7]), (tuple(map(f32, pts[2])), tuple(map(f32, pts[7]))))
            a2, a7 = (math.atan2(pts[i][1] - cv, pts[i][0] - cu) for i in (2, 7))
            piece = (a2 - a7) % (2 * math.pi)  # falling from pin 2 to pin 7
            for j in range(1, 5):
                got = math.atan2(held[2 + j][1] - cv, held[2 + j][0] - cu)
                self.assertAlmostEqual((a2 - got) % (2 * math.pi), piece * j / 5, delta=2e-5)

    @unittest.skipIf(numpy is None, "NumPy is not installed")
    def test_numpy_arrays(self):
        pts = circle_loop(50, squash=0.5)
        pos = [(i * 0.1, (i % 5) * 0.2, 0) for i in range(50)]
        pinned = [i % 17 == 3 for i in range(50)]
        want = bits(self.lib.layout_on_circle(pts, pos, 0.8, pinned=pinned))
        loop = numpy.array(pts, dtype=numpy.float32)
        got = self.lib.layout_on_circle(loop, numpy.array(pos), 0.8, pinned=numpy.array(pinned), out=loop)
        self.assertIs(got, loop)
        self.assertEqual(loop.tobytes(), want, "in place, float32 in, float64 positions, bool pins")
        as64 = self.lib.layout_on_circle(numpy.array(pts, dtype=numpy.float64), pos, 0.8,
                                         pinned=numpy.array(pinned, dtype=numpy.int32))
        self.assertEqual((type(as64), as64.dtype, as64.shape), (numpy.ndarray, numpy.float32, (50, 2)))
        self.assertEqual(bits(as64), want)


@needs("ARCUV_CIRCLE_CASES", "ARCUV_CIRCLE_HEADER_BITS")
class CircleLayoutSharedCases(unittest.TestCase):
    """The circle layout's shared cases: the binding, through its helper, on lists and
    NumPy arrays, gives the C++ header's bits on this binary, or refuses with its status;
    the binding's fit gives the table's circle."""

    def test_every_case_gives_the_headers_bits(self):
        cases = read_circle_cases(os.environ["ARCUV_CIRCLE_CASES"])
        header = {}
        with open(os.environ["ARCUV_CIRCLE_HEADER_BITS"], encoding="utf-8") as f:
            for line in f:
                name, status, *pts = line.split()
                header[name] = (status, b"".join(struct.pack("<I", int(c, 16)) for p in pts for c in p.split(",")))
        self.assertEqual(sorted(header), sorted(c["name"] for c in cases), "the header's bits are of another table")
        lib = arcuv.load()
        self.assertGreaterEqual(len(cases), 25)
        compared = 0
        for case in cases:
            status, want = header[case["name"]]
            self.assertEqual(status, case["expect"], case["name"])
            forms = [("lists", case["uv"], case["pos"], case["pinned"])]
            if numpy is not None:
                forms.append(("numpy", numpy.array(case["uv"], dtype=numpy.float32),
                              None if case["pos"] is None else numpy.array(case["pos"], dtype=numpy.float32),
                              None if case["pinned"] is None else numpy.array(case["pinned"])))
            for form, uv, pos, pinned in forms:
                with self.subTest(case["name"], form=form):
                    kw = {"positions": pos, "weight": case["weight"], "radius": case["radius"], "pinned": pinned}
                    if status == "ok":
                        self.assertEqual(bits(lib.layout_on_circle(uv, **kw)), want)
                    else:
                        with self.assertRaises(arcuv.CircleLayoutError) as caught:
                            lib.layout_on_circle(uv, **kw)
                        self.assertEqual(caught.exception.status.name.lower(), status)
                    compared += 1
            if status == "ok":
                fitted = arcuv.fit_circle(case["uv"])
                circle = ",".join(hex_bits(c) for c in fitted[:2] + ((f32(case["radius"]) or fitted[2]),))
                self.assertEqual(circle, case["circle"], case["name"] + ": the binding's fit")
        self.assertGreaterEqual(compared, (2 if numpy is not None else 1) * len(cases))


class ClosedSmoothing(WithLibrary):
    """smooth(..., closed=True): the loop cut open at its first point, that point at both
    ends, so it stays put and the closing edge counts."""

    def test_closed_is_the_open_chain_with_the_first_point_repeated(self):
        uv = [(0, 0), (0.9, 0), (1, 0.2), (1, 1), (0, 1)]
        pos = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (1, 2, 0), (0, 2, 0)]
        for weight in (0, 0.5, 1):
            with self.subTest(weight=weight):
                got = self.lib.smooth(uv, pos, weight, closed=True)
                cut = self.lib.smooth(uv + uv[:1], pos + pos[:1], weight)
                self.assertEqual(got, cut[:5])
                self.assertEqual(got[0], (0.0, 0.0), "the first point stays put")
        # Weight 0: even steps along the closed path, its closing edge (0, 1) -> (0, 0) included.
        ring = uv + uv[:1]
        lengths = [math.dist(a, b) for a, b in zip(ring, ring[1:])]
        step = sum(lengths) / 5
        for i, (u, v) in enumerate(self.lib.smooth(uv, pos, 0, closed=True)):
            along, k = i * step, 0
            while along > lengths[k]:
                along -= lengths[k]
                k += 1
            t = along / lengths[k]
            want = (ring[k][0] + (ring[k + 1][0] - ring[k][0]) * t, ring[k][1] + (ring[k + 1][1] - ring[k][1]) * t)
            self.assertAlmostEqual(u, want[0], places=5, msg=i)
            self.assertAlmostEqual(v, want[1], places=5, msg=i)

    def test_buffers_work_and_small_loops(self):
        uv = array.array("f", [0, 0, 2, 0, 2, 2, 0, 2])
        pos = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
        out = array.array("f", bytes(32))
        got, work = self.lib.smooth(uv, pos, 0, out=out, work=True, closed=True)
        self.assertIs(got, out)
        self.assertEqual(list(out), [0, 0, 2, 0, 2, 2, 0, 2])
        self.assertEqual(work["cum2d"], [None, 2, 4, 6, 8], "measured over the n + 1 points")
        self.assertEqual(self.lib.smooth([], [], 0.5, closed=True), [])
        self.assertEqual(self.lib.smooth([(1, 2)], [(0, 0, 0)], 0.5, closed=True), [(1.0, 2.0)])
        self.assertEqual(len(self.lib.smooth(uv, pos, 0.5, closed=True)), 4)


@needs("ARCUV_CIRCLE_LAYOUT_HEADER", "ARCUV_BATCH_HEADER")
class CircleLayoutFacts(unittest.TestCase):
    """What the binding shares with arcuv_circle_layout.hpp: the status codes and their
    messages; and the helper's functions, every one of which the binding binds."""

    def test_status_codes_and_messages_follow_the_header(self):
        from arcuv import _circle
        header = header_text("ARCUV_CIRCLE_LAYOUT_HEADER")
        body = re.search(r"enum class CircleLayoutStatus[^{]*\{(.*?)\};", header, re.S)
        self.assertIsNotNone(body, "no CircleLayoutStatus in the circle layout header")
        values = {name.upper(): int(value) for name, value in re.findall(r"(\w+)\s*=\s*(\d+)", body.group(1))}
        self.assertEqual(values, {s.name: int(s) for s in arcuv.CircleLayoutStatus})
        describe = re.search(r"inline const char\* describe\(CircleLayoutStatus s\) \{(.*?)\n\}", header, re.S)
        self.assertIsNotNone(describe, "no describe(CircleLayoutStatus) in the header")
        messages = {}
        for name, text in re.findall(r"case CircleLayoutStatus::(\w+):\s*return ((?:\s*\"[^\"]*\")+);",
                                     describe.group(1)):
            messages[name.upper()] = "".join(re.findall(r"\"([^\"]*)\"", text))
        self.assertEqual(messages, {s.name: m for s, m in _circle.MESSAGES.items()})

    def test_every_helper_function_is_bound(self):
        from arcuv import _loading
        declared = set(re.findall(r'#define ARCUV_BATCH_\w+ "(\w+)"', header_text("ARCUV_BATCH_HEADER")))
        self.assertGreaterEqual(len(declared), 4)
        with open(_loading.__file__, encoding="utf-8") as f:
            bound = set(re.findall(r'bind\("(arcuv_batch_\w+)"', f.read()))
        self.assertEqual(bound, declared)


class WithoutTheHelper(unittest.TestCase):
    """The package with its library and no layout helper (a user's own build of the
    library beside a checkout's binding): the nine exports work, and each layout raises
    ArcuvError naming the helper file and where it was looked for, writing nothing."""

    def test_layouts_say_what_is_missing_and_exports_work(self):
        # The package copied without its helper and imported under another name, in this
        # process (on another machine's Python, run by an emulator, no child could start).
        import importlib
        import shutil
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work, True)
        name = "arcuv_without_helper"
        shutil.copytree(os.path.dirname(arcuv.__file__), os.path.join(work, name),
                        ignore=shutil.ignore_patterns("*batch*", "__pycache__"))
        where = os.path.join(work, name, arcuv.batch_file_name())
        self.assertFalse(os.path.exists(where))
        sys.path.insert(0, work)
        self.addCleanup(sys.path.remove, work)
        self.addCleanup(lambda: [sys.modules.pop(m) for m in list(sys.modules) if m.split(".")[0] == name])
        bare = importlib.import_module(name)
        lib = bare.load(arcuv.load().path)
        self.assertIsNone(lib.batch)
        self.assertEqual(lib.circle((0, 1), (1, 2), (2, 1)), (1.0, 1.0, 1.0))
        self.assertEqual(lib.smooth(EXAMPLE_UV, EXAMPLE_POS, 1), [(0, 0), (2, 0), (3, 0), (4, 0)])
        loop = [(1, 0), (0, 1), (-1, 0), (0, -1)]
        calls = {
            "layout_on_arc": lambda out: lib.layout_on_arc(loop, out=out),
            "layout_on_circle": lambda out: lib.layout_on_circle(loop, out=out),
            "smooth, closed": lambda out: lib.smooth(loop, [(0, 0, 0)] * 4, 0.5, out=out, closed=True),
            "fit_circle": lambda out: bare.fit_circle(loop),
        }
        for what, call in calls.items():
            with self.subTest(what):
                out = array.array("f", [9.0] * 8)
                with self.assertRaises(bare.ArcuvError) as caught:
                    call(out)
                message = str(caught.exception)
                self.assertIn("the arcuv layout helper %s is missing: looked for it at %s"
                              % (arcuv.batch_file_name(), where), message)
                self.assertEqual(list(out), [9.0] * 8, "out was written")


class Modules(unittest.TestCase):
    def test_no_module_of_the_package_imports_itself_round_a_circle(self):
        import ast
        package = os.path.dirname(arcuv.__file__)
        graph = {}
        for name in os.listdir(package):
            if name.endswith(".py"):
                with open(os.path.join(package, name), encoding="utf-8") as f:
                    tree = ast.parse(f.read())
                # every relative import, those made only for the type checker included
                graph[name[:-3]] = {node.module for node in ast.walk(tree)
                                    if isinstance(node, ast.ImportFrom) and node.level == 1 and node.module}
        self.assertIn("_api", graph)
        done, path = set(), []

        def visit(module):
            self.assertNotIn(module, path, "an import circle: " + " -> ".join(path + [module]))
            if module in done:
                return
            path.append(module)
            for imported in sorted(graph.get(module, ())):
                visit(imported)
            path.pop()
            done.add(module)

        for module in sorted(graph):
            visit(module)


def read_grid_cases(path):
    """The grid layout's shared cases (tests/grid_layout_cases.txt) as dicts."""
    cases = []
    for name, expect, at, weight, orient, pins, digest, *rest in table_rows(path):
        cut = rest.index("/")
        points = [tuple(f32(float(c)) for c in p.split(",")) for p in rest[:cut]]
        cases.append({"name": name, "expect": expect, "at": at, "weight": float(weight), "orient": orient,
                      "digest": digest, "quads": [tuple(int(c) for c in q.split(",")) for q in rest[cut + 1:]],
                      "pinned": pins_of(pins, len(points)), "uv": [p[:2] for p in points],
                      "pos": [p[2:] for p in points] if points and len(points[0]) == 5 else None})
    return cases


def grid_digest(points):
    """FNV-1a, 64 bits, over the points' float32 bits, as tests/grid_layout_cases.txt lists it."""
    h = 0xcbf29ce484222325
    for byte in bits(points):
        h = ((h ^ byte) * 0x100000001b3) & 0xffffffffffffffff
    return "%016x" % h


def grid_patch(W, H, seed=5):
    """A jittered W x H patch of quads, its UVs and quads, and uneven 3D positions."""
    rng = random.Random(seed)
    uv = [((i + rng.uniform(-0.2, 0.2)) / W, (j + rng.uniform(-0.2, 0.2)) / H + 0.03 * i)
          for j in range(H + 1) for i in range(W + 1)]
    pos = [(i * (1 + 0.1 * i), j, 0.0) for j in range(H + 1) for i in range(W + 1)]
    quads = [(j * (W + 1) + i, j * (W + 1) + i + 1, (j + 1) * (W + 1) + i + 1, (j + 1) * (W + 1) + i)
             for j in range(H) for i in range(W)]
    return uv, quads, pos


@needs("ARCUV_GRID_CASES")
class GridLayoutSharedCases(unittest.TestCase):
    """The grid layout's shared cases: the binding, on lists and NumPy arrays, gives the
    digest the table lists (the header's bits, the same on every binary), or refuses with
    its status at its UV."""

    def test_every_case_gives_the_tables_digest(self):
        lib = arcuv.load()
        cases = read_grid_cases(os.environ["ARCUV_GRID_CASES"])
        self.assertGreaterEqual(len(cases), 39)
        compared = 0
        for case in cases:
            forms = [("lists", case["uv"], case["quads"], case["pos"], case["pinned"])]
            if numpy is not None:
                forms.append(("numpy", numpy.array(case["uv"], dtype=numpy.float32),
                              numpy.array(case["quads"], dtype=numpy.int64).reshape(-1, 4),
                              None if case["pos"] is None else numpy.array(case["pos"], dtype=numpy.float64),
                              None if case["pinned"] is None else numpy.array(case["pinned"])))
            for form, uv, quads, pos, pinned in forms:
                with self.subTest(case["name"], form=form):
                    kw = {"positions": pos, "weight": case["weight"], "pinned": pinned, "orient": case["orient"]}
                    if case["expect"] == "ok":
                        got = lib.layout_on_grid(uv, quads, **kw)
                    else:
                        with self.assertRaises(arcuv.GridLayoutError) as caught:
                            lib.layout_on_grid(uv, quads, **kw)
                        e = caught.exception
                        self.assertEqual(e.status.name.lower(), case["expect"])
                        if case["at"].startswith("quad"):
                            self.assertIn("(quad %s)" % case["at"][4:], str(e))
                        else:
                            self.assertEqual(e.at, -1 if case["at"] == "-" else int(case["at"]))
                        got = e.uvs
                    if form == "numpy" and not isinstance(got, list):
                        got = [tuple(p) for p in got]
                    self.assertEqual(grid_digest(got), case["digest"])
                    compared += 1
        self.assertEqual(compared, len(cases) * (2 if numpy is not None else 1))


class GridLayout(WithLibrary):
    """layout_on_grid's conveniences and refusals: out= and in place, the islands'
    outcomes, every refusal's status, place and words, and bad arguments."""

    def test_corner_positions_give_each_face_its_own_lengths(self):
        # Two quads sharing their middle UV pair but not its vertices, 1 and 3 wide in 3D.
        uv = [(0.1, 0.1), (0.3, 0.1), (0.5, 0.1), (0.1, 0.3), (0.3, 0.3), (0.5, 0.3)]
        quads = [(0, 1, 4, 3), (1, 2, 5, 4)]
        corners = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (10, 0, 0), (13, 0, 0), (13, 1, 0), (10, 1, 0)]
        got = self.lib.layout_on_grid(uv, quads, corner_positions=corners)
        self.assertAlmostEqual((got[2][0] - got[1][0]) / (got[1][0] - got[0][0]), 3, places=5)
        # Per UV and per corner alike where they agree: the same bits.
        uv, quads, pos = grid_patch(5, 4)
        by_corner = [pos[c] for q in quads for c in q]
        self.assertEqual(bits(self.lib.layout_on_grid(uv, quads, pos, 0.5)),
                         bits(self.lib.layout_on_grid(uv, quads, None, 0.5, corner_positions=by_corner)))
        with self.assertRaisesRegex(ValueError, "corner_positions holds 3 points where 80 are needed"):
            self.lib.layout_on_grid(uv, quads, corner_positions=by_corner[:3])

    def test_out_buffers_in_place_and_islands(self):
        uv, quads, pos = grid_patch(6, 3)
        want = bits(self.lib.layout_on_grid(uv, quads, pos, 0.5))
        out = array.array("f", bytes(8 * len(uv)))
        self.assertIs(self.lib.layout_on_grid(uv, quads, pos, 0.5, out=out), out)
        self.assertEqual(bits(out), want)
        flat = array.array("f", [c for p in uv for c in p])
        self.lib.layout_on_grid(flat, array.array("i", [c for q in quads for c in q]), pos, 0.5, out=flat)
        self.assertEqual(bits(flat), want, "laid out in place, quads from an int32 buffer")
        islands = []
        got = self.lib.layout_on_grid(uv, quads, islands=islands)
        self.assertEqual(len(got), len(uv))
        self.assertEqual(islands, [arcuv.GridIsland(arcuv.GridLayoutStatus.OK, -1, 0, 0, len(uv), len(quads), 6, 3, 0,
                                                     "laid on a 6 x 3 grid")])
        rows = {}
        for k, (u, v) in enumerate(got):
            rows.setdefault(k // 7, set()).add(v)
        self.assertTrue(all(len(vs) == 1 for vs in rows.values()), "each row of the patch on one v")

    def test_each_uv_told_its_island(self):
        """island_of: per UV its island's index, in the islands' order (refused ones too),
        -1 for a UV in no quad; a list extended, an int32 buffer filled, and nothing
        written when the call itself is refused."""
        uv, quads, _ = grid_patch(2, 1)
        base = len(uv)
        ring = [(3.5 + r * math.cos(a), 0.5 + r * math.sin(a))
                for t in range(10) for a, r in [(math.pi * t / 5, 0.3 if t % 2 == 0 else 0.4)]]
        fan = [(base + 1, base + 2 + 2 * t, base + 2 + (2 * t + 1) % 10, base + 2 + (2 * t + 2) % 10) for t in range(5)]
        pts = uv + [(9.0, 9.0), (3.5, 0.5)] + ring  # UV base in no quad; then a pole's island
        want = [0] * base + [-1] + [1] * 11
        islands, listed = [], [7]
        with self.assertRaises(arcuv.GridLayoutError):
            self.lib.layout_on_grid(pts, quads + fan, islands=islands, island_of=listed)
        self.assertEqual(listed, [7] + want, "a list is extended")
        self.assertEqual([i.first for i in islands], [0, base + 1])
        filled = array.array("i", [5] * len(pts))
        with self.assertRaises(arcuv.GridLayoutError):
            self.lib.layout_on_grid(pts, quads + fan, island_of=filled)
        self.assertEqual(list(filled), want, "a buffer is filled")
        if numpy is not None:
            into = numpy.full(len(pts), 5, numpy.int32)
            with self.assertRaises(arcuv.GridLayoutError):
                self.lib.layout_on_grid(numpy.array(pts, numpy.float32), numpy.array(quads + fan, numpy.int32),
                                        island_of=into)
            self.assertEqual(into.tolist(), want, "a NumPy array is filled")
        with self.assertRaises(arcuv.GridLayoutError):
            self.lib.layout_on_grid(pts, [(0, 1, 2, 99)], island_of=filled)
        self.assertEqual(list(filled), want, "a refused call writes nothing")
        with self.assertRaisesRegex(ValueError, "island_of holds 3 values where 18 are needed"):
            self.lib.layout_on_grid(pts, quads, island_of=array.array("i", [0, 0, 0]))
        with self.assertRaisesRegex(TypeError, "island_of must be a writable, contiguous int32 buffer"):
            self.lib.layout_on_grid(pts, quads, island_of=array.array("f", [0.0] * len(pts)))
        with self.assertRaisesRegex(TypeError, "island_of must be a list or a writable int32 buffer"):
            self.lib.layout_on_grid(pts, quads, island_of=(0,) * len(pts))

    def test_refusals_say_where_and_keep_the_laid_islands(self):
        uv, quads, _ = grid_patch(2, 2)
        ring = [(0.5 + r * math.cos(a), 0.5 + r * math.sin(a))
                for t in range(10) for a, r in [(math.pi * t / 5, 0.3 if t % 2 == 0 else 0.4)]]
        base = len(uv)
        fan = [(base, base + 1 + 2 * t, base + 1 + (2 * t + 1) % 10, base + 1 + (2 * t + 2) % 10) for t in range(5)]
        both = uv + [(3.5, 0.5)] + [(p[0] + 3, p[1]) for p in ring]
        with self.assertRaises(arcuv.GridLayoutError) as caught:
            self.lib.layout_on_grid(both, quads + fan)
        e = caught.exception
        self.assertIsInstance(e, ValueError)
        self.assertEqual((e.status, e.at), (arcuv.GridLayoutStatus.POLE, base))
        self.assertEqual([i.status for i in e.islands], [arcuv.GridLayoutStatus.OK, arcuv.GridLayoutStatus.POLE])
        self.assertIn("a pole at UV %d (5 quads round it)" % base, str(e))
        self.assertEqual(bits(e.uvs[:base]), bits(self.lib.layout_on_grid(uv, quads)), "the patch was laid")
        self.assertEqual(bits(e.uvs[base:]), bits([tuple(f32(c) for c in p) for p in both[base:]]),
                         "the pole's island was left alone")
        cases = [  # uvs, quads, keywords, status, words
            (uv, [], {}, arcuv.GridLayoutStatus.NO_QUADS, "at least one quad"),
            (uv, [(0, 1, 4, 99)], {}, arcuv.GridLayoutStatus.BAD_QUAD, "(quad 0)"),
            (uv, quads, {"weight": 2}, arcuv.GridLayoutStatus.BAD_WEIGHT, "from 0"),
            (uv, quads, {"orient": "diagonal"}, arcuv.GridLayoutStatus.BAD_ORIENTATION, "axes or island"),
        ]
        for pts, qs, kw, status, words in cases:
            with self.subTest(status=status):
                with self.assertRaises(arcuv.GridLayoutError) as caught:
                    self.lib.layout_on_grid(pts, qs, **kw)
                self.assertEqual(caught.exception.status, status)
                self.assertIn(words, str(caught.exception))

    def test_bad_arguments_name_themselves(self):
        uv, quads, _ = grid_patch(1, 1)
        with self.assertRaisesRegex(ValueError, r"quads\[0\] has 3 corners"):
            self.lib.layout_on_grid(uv, [(0, 1, 2)])
        with self.assertRaisesRegex(TypeError, r"quads\[0\] must hold whole numbers"):
            self.lib.layout_on_grid(uv, [(0, 1, 2.5, 3)])
        with self.assertRaisesRegex(ValueError, "does not fit 32 bits"):
            self.lib.layout_on_grid(uv, [(0, 1, 2, 2 ** 40)])
        with self.assertRaisesRegex(ValueError, "positions holds 3 points where 4 are needed"):
            self.lib.layout_on_grid(uv, quads, positions=[(0, 0, 0)] * 3)
        with self.assertRaisesRegex(ValueError, "pinned holds 2 values where 4 are needed"):
            self.lib.layout_on_grid(uv, quads, pinned=[True, False])
        if numpy is not None:
            with self.assertRaisesRegex(TypeError, "whole numbers in shape"):
                self.lib.layout_on_grid(uv, numpy.zeros((1, 4)))


@needs("ARCUV_GRID_LAYOUT_HEADER", "ARCUV_BATCH_HEADER")
class GridLayoutFacts(unittest.TestCase):
    """What the binding shares with arcuv_grid_layout.hpp and arcuv_batch.h: the status
    codes and their messages, the orientations, the island record's fields and the
    helper's function names."""

    def test_status_codes_orientations_and_record_follow_the_headers(self):
        from arcuv import _grid
        header = header_text("ARCUV_GRID_LAYOUT_HEADER")
        body = re.search(r"enum class GridLayoutStatus[^{]*\{(.*?)\};", header, re.S)
        self.assertIsNotNone(body, "no GridLayoutStatus in the grid layout header")
        values = {name.upper(): int(value) for name, value in re.findall(r"(\w+)\s*=\s*(\d+)", body.group(1))}
        self.assertEqual(values, {s.name: int(s) for s in arcuv.GridLayoutStatus})
        body = re.search(r"enum class GridOrientation[^{]*\{(.*?)\};", header, re.S)
        self.assertEqual({name: int(v) for name, v in re.findall(r"(\w+)\s*=\s*(\d+)", body.group(1))},
                         _grid.ORIENTATIONS)
        batch = header_text("ARCUV_BATCH_HEADER")
        record = re.search(r"typedef struct arcuv_batch_grid_island \{(.*?)\}", batch, re.S)
        self.assertEqual(re.findall(r"int32_t (\w+);", record.group(1)), [f[0] for f in _grid._Island._fields_])
        self.assertEqual(list(arcuv.GridIsland._fields[:-1]), [f[0] for f in _grid._Island._fields_])
        for name in ("arcuv_batch_layout_on_grid", "arcuv_batch_grid_work_bytes"):
            self.assertIn('"%s"' % name, batch)
        describe = re.search(r"inline const char\* describe\(GridLayoutStatus s\) \{(.*?)\n\}", header, re.S)
        self.assertIsNotNone(describe, "no describe(GridLayoutStatus) in the header")
        messages = {}
        for name, text in re.findall(r"case GridLayoutStatus::(\w+):\s*return ((?:\s*\"[^\"]*\")+);",
                                     describe.group(1)):
            messages[name.upper()] = "".join(re.findall(r"\"([^\"]*)\"", text))
        self.assertEqual(messages, {s.name: m for s, m in _grid.MESSAGES.items()})


def read_follow_cases(path):
    cases = []
    for name, expect, at, held, digest, *rest in table_rows(path):
        cut = rest.index("/")
        points = [tuple(f32(float(c)) for c in p.split(",")) for p in rest[:cut]]
        cases.append({"name": name, "expect": expect, "at": at, "digest": digest,
                      "uv": [p[:2] for p in points], "pos": [p[2:] for p in points],
                      "held": pins_of(held, len(points)),
                      "faces": [tuple(int(c) for c in f.split(",")) for f in rest[cut + 1:]]})
    return cases


@needs("ARCUV_FOLLOW_CASES")
class FollowSharedCases(unittest.TestCase):
    """The re-flattening's shared cases (tests/follow_cases.txt): the binding, through its
    helper, gives the C++ header's digest or refuses as it does, at its face or UV, from
    lists, from NumPy arrays and from a (starts, corners) pair."""

    def test_every_case_gives_the_tables_digest(self):
        lib = arcuv.load()
        cases = read_follow_cases(os.environ["ARCUV_FOLLOW_CASES"])
        self.assertGreaterEqual(len(cases), 21)
        compared = 0
        for case in cases:
            forms = [("lists", case["uv"], case["pos"], case["faces"], case["held"])]
            if numpy is not None:
                starts = numpy.cumsum([0] + [len(f) for f in case["faces"]]).astype(numpy.int32)
                corners = numpy.array([c for f in case["faces"] for c in f], dtype=numpy.int32)
                forms.append(("numpy", numpy.array(case["uv"], dtype=numpy.float32),
                              numpy.array(case["pos"], dtype=numpy.float64), (starts, corners),
                              None if case["held"] is None else numpy.array(case["held"])))
            for form, uv, pos, faces, held in forms:
                with self.subTest(case["name"], form=form):
                    if case["expect"] == "ok":
                        got = lib.follow(uv, pos, faces, held)
                    else:
                        with self.assertRaises(arcuv.FollowError) as caught:
                            lib.follow(uv, pos, faces, held)
                        e = caught.exception
                        self.assertEqual(e.status.name.lower(), case["expect"])
                        where = "face%d" % e.face if e.face >= 0 else "uv%d" % e.uv if e.uv >= 0 else "-"
                        self.assertEqual(where, case["at"])
                        # Every face that flips or folds, the one named among them.
                        self.assertEqual(e.face in e.faces, e.status in (arcuv.FollowStatus.FLIPPED,
                                                                          arcuv.FollowStatus.FOLDED))
                        got = case["uv"]
                    if form == "numpy" and not isinstance(got, list):
                        self.assertEqual(got.dtype, numpy.float32)
                        got = [tuple(p) for p in got]
                    self.assertEqual(grid_digest(got), case["digest"])
                    compared += 1
        self.assertEqual(compared, len(cases) * (2 if numpy is not None else 1))


class Follow(WithLibrary):
    """follow's conveniences and refusals: held UVs keep their bits, out= and in place, a
    refusal leaves out as it was, and bad arguments."""

    # A 4 x 2 patch of quads bent in 3D, its border held and its two inner UVs free.
    UV = [(0.1 * i, 0.1 * j) for j in range(3) for i in range(5)]
    POS = [(0.1 * i, 0.1 * j, 0.05 * (i - 2) ** 2) for j in range(3) for i in range(5)]
    FACES = [(j * 5 + i, j * 5 + i + 1, j * 5 + i + 6, j * 5 + i + 5) for j in range(2) for i in range(4)]
    HELD = [not (j == 1 and i in (1, 2, 3)) for j in range(3) for i in range(5)]

    def test_free_uvs_move_and_held_ones_keep_their_bits(self):
        uv = [(u + (0.03 if not h else 0.0), v) for (u, v), h in zip(self.UV, self.HELD)]
        got = self.lib.follow(uv, self.POS, self.FACES, self.HELD)
        for k, (a, b) in enumerate(zip(uv, got)):
            if self.HELD[k]:
                self.assertEqual(bits([a]), bits([b]), "held UV %d" % k)
        # The middle row's free UVs come out in order along it, spaced as its 3D bends.
        u = [got[5 + i][0] for i in range(5)]
        self.assertTrue(all(a < b for a, b in zip(u, u[1:])), u)
        self.assertNotEqual(bits(got[6:9]), bits(uv[6:9]))
        out = array.array("f", bytes(8 * len(uv)))
        self.assertIs(self.lib.follow(uv, self.POS, self.FACES, self.HELD, out=out), out)
        self.assertEqual(bits(out), bits(got))
        flat = array.array("f", [c for p in uv for c in p])
        self.lib.follow(flat, self.POS, self.FACES, self.HELD, out=flat)
        self.assertEqual(bits(flat), bits(got), "in place")
        # Triangles and n-gons are faces as quads are.
        tri = self.lib.follow(uv, self.POS, [f[:3] for f in self.FACES] + [(f[0], f[2], f[3]) for f in self.FACES],
                              self.HELD)
        self.assertEqual(len(tri), len(uv))

    def test_refusals_say_what_and_where_and_write_nothing(self):
        out = array.array("f", [7.0] * (2 * len(self.UV)))
        with self.assertRaises(arcuv.FollowError) as caught:
            self.lib.follow(self.UV, self.POS, self.FACES, None, out=out)
        self.assertEqual(caught.exception.status, arcuv.FollowStatus.NO_HELD)
        self.assertIsInstance(caught.exception, ValueError)
        self.assertEqual(list(out), [7.0] * (2 * len(self.UV)), "a refusal writes nothing")
        with self.assertRaises(arcuv.FollowError) as caught:
            self.lib.follow(self.UV, self.POS, [(0, 1, 1)], self.HELD)
        self.assertEqual((caught.exception.status, caught.exception.face), (arcuv.FollowStatus.BAD_FACE, 0))
        self.assertIn("(at face 0)", str(caught.exception))
        flat = [(x, y, 0.0) for x, y in self.UV]
        flat[6] = (0.1, 0.0, 0.0)  # the corner of face 0 on its neighbour's: no area in 3D
        flat[1] = (0.1, 0.0, 0.0)
        flat[5] = (0.1, 0.0, 0.0)
        with self.assertRaises(arcuv.FollowError) as caught:
            self.lib.follow(self.UV, flat, self.FACES, self.HELD)
        self.assertEqual(caught.exception.status, arcuv.FollowStatus.FLAT_FACE)
        with self.assertRaisesRegex(ValueError, "positions holds 3 points where 15 are needed"):
            self.lib.follow(self.UV, self.POS[:3], self.FACES, self.HELD)
        with self.assertRaisesRegex(TypeError, r"faces\[0\] must hold whole numbers"):
            self.lib.follow(self.UV, self.POS, [(0, 1.5, 2)], self.HELD)
        with self.assertRaisesRegex(ValueError, "held holds 2 values where 15 are needed"):
            self.lib.follow(self.UV, self.POS, self.FACES, [True, False])
        with self.assertRaisesRegex(ValueError, "starts end at 4 where the corners are 3"):
            self.lib.follow(self.UV, self.POS, (array.array("i", [0, 4]), array.array("i", [0, 1, 2])), self.HELD)


@needs("ARCUV_FOLLOW_HEADER")
class FollowFacts(unittest.TestCase):
    """What the binding shares with arcuv_follow.hpp: the status codes and their
    messages."""

    def test_status_codes_and_messages_follow_the_header(self):
        from arcuv import _follow
        header = header_text("ARCUV_FOLLOW_HEADER")
        body = re.search(r"enum class FollowStatus[^{]*\{(.*?)\};", header, re.S)
        self.assertIsNotNone(body, "no FollowStatus in the header")
        values = {name.upper(): int(value) for name, value in re.findall(r"(\w+)\s*=\s*(\d+)", body.group(1))}
        self.assertEqual(values, {s.name: int(s) for s in arcuv.FollowStatus})
        describe = re.search(r"inline const char\* describe\(FollowStatus s\) \{(.*?)\n\}", header, re.S)
        self.assertIsNotNone(describe, "no describe(FollowStatus) in the header")
        messages = {}
        for name, text in re.findall(r"case FollowStatus::(\w+):\s*return ((?:\s*\"[^\"]*\")+);", describe.group(1)):
            messages[name.upper()] = "".join(re.findall(r"\"([^\"]*)\"", text))
        self.assertEqual(messages, {s.name: m for s, m in _follow.MESSAGES.items()})


class BulkConversion(WithLibrary):
    def test_lists_give_the_bits_of_float32_buffers(self):
        rng = random.Random(7)
        uv = [(rng.uniform(-2, 2), rng.uniform(-2, 2)) for _ in range(500)]
        pos = [(rng.random(), rng.random(), rng.random()) for _ in range(500)]
        uv_buf = array.array("f", [c for p in uv for c in p])
        pos_buf = array.array("f", [c for p in pos for c in p])
        out = array.array("f", bytes(4000))
        for name, from_lists, from_buffers in [
            ("smooth", lambda: self.lib.smooth(uv, pos, 0.75), lambda: self.lib.smooth(uv_buf, pos_buf, 0.75, out=out)),
            ("propagate", lambda: self.lib.propagate(uv, (3, 1), 3, 2),
             lambda: self.lib.propagate(uv_buf, (3, 1), 3, 2, out=out)),
            ("straighten", lambda: self.lib.straighten(500, uv[0], uv[9]),
             lambda: self.lib.straighten(500, uv[0], uv[9], out=out)),
        ]:
            with self.subTest(name):
                got = from_lists()
                from_buffers()
                self.assertEqual(len(got), 500)
                self.assertTrue(all(type(p) is tuple and len(p) == 2 for p in got))
                self.assertEqual(bits(got), bits(out))

    def test_any_iterable_of_numbers(self):
        gen = ((float(i), 0) for i in range(4))
        self.assertEqual(self.lib.propagate(gen, (1, 1), 1, 0), [(0.0, 0.0), (1.0, 0.0), (2.0, 0.0), (3.0, 0.0)])
        as_lists = self.lib.propagate([[0, 0], [1, 0], [2, 0]], (1, 1), 1, 0)
        self.assertEqual(as_lists, [(0.0, 0.0), (1.0, 0.0), (2.0, 0.0)])
        points_as_generators = self.lib.propagate([iter((0, 0)), iter((2, 0))], (1, 1), 1, 0)
        self.assertEqual(points_as_generators, [(0.0, 0.0), (2.0, 0.0)])

    def test_numbers_keep_their_float32_value(self):
        # Rounded once to float32 as ctypes rounds; past float32's range is infinity.
        # Smoothing copies a chain's two ends unchanged, so they show what went in.
        got = self.lib.smooth([(0.1, 1e39), (-1e39, 3)], [(0, 0, 0), (1, 0, 0)], 0.5)
        self.assertEqual(got[0][0], f32(0.1))
        self.assertEqual((got[0][1], got[1][0]), (math.inf, -math.inf))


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

    def test_out_buffers(self):
        lib = self.lib
        cases = [
            ("too short", array.array("f", [0] * 4), ValueError, "out holds 2 points where 3"),
            ("too long", array.array("f", [0] * 8), ValueError, "out holds 4 points where 3"),
            ("read-only", memoryview(bytes(24)).cast("f"), ValueError, "read-only"),
            ("float64", array.array("d", [0] * 6), TypeError, "C-contiguous float32"),
            ("a list", [0.0] * 6, TypeError, "writable float32 buffer"),
            ("not a buffer", 3, TypeError, "writable float32 buffer"),
        ]
        for what, out, kind, message in cases:
            with self.subTest(what):
                with self.assertRaisesRegex(kind, message):
                    lib.straighten(3, (0, 0), (1, 1), out=out)

    def test_in_place_propagation(self):
        chain = array.array("f", [0, 0, 1, 0, 2, 0])
        got = self.lib.propagate(chain, (1, 2), 4, 1, out=chain)
        self.assertIs(got, chain)
        self.assertEqual([round(x, 6) for x in chain], [0, 0.5, 1, 0.5, 2, 0.5])

    def test_auto_align_moves_a_and_reports_it(self):
        out = array.array("f", bytes(24))
        got, a = self.lib.auto_align(3, (0, 0), (1, 4), out=out)
        self.assertIs(got, out)
        self.assertEqual(a, (0.5, 0.0))
        self.assertEqual(list(out), [0.5, 0, 0.5, 2, 0.5, 4])


@unittest.skipIf(numpy is None, "NumPy is not installed")
class NumPy(WithLibrary):
    def test_float32_arrays_pass_without_copying(self):
        uv = numpy.array(EXAMPLE_UV, dtype=numpy.float32)
        pos = numpy.array(EXAMPLE_POS, dtype=numpy.float32)
        out = numpy.zeros((4, 2), dtype=numpy.float32)
        self.assertIs(self.lib.smooth(uv, pos, 1, out=out), out)
        self.assertEqual(out.tolist(), [[0, 0], [2, 0], [3, 0], [4, 0]])
        chain = numpy.array([(0, 0), (1, 0), (2, 0)], dtype=numpy.float32)
        self.lib.propagate(chain, (1, 2), 1, 1, out=chain)
        self.assertEqual(chain[:, 1].tolist(), [2, 2, 2], "in place: the array itself moved")

    def test_other_arrays_are_copied_as_inputs(self):
        want = self.lib.smooth(EXAMPLE_UV, EXAMPLE_POS, 0.5)
        cases = {
            "float64": (numpy.array(EXAMPLE_UV, dtype=numpy.float64), numpy.array(EXAMPLE_POS, dtype=numpy.float64)),
            "int": (numpy.array(EXAMPLE_UV), numpy.array(EXAMPLE_POS)),
            "non-contiguous": (numpy.array(EXAMPLE_UV, dtype=numpy.float32, order="F"),
                               numpy.array([p + (9,) for p in EXAMPLE_POS], dtype=numpy.float32)[:, :3]),
        }
        for what, (uv, pos) in cases.items():
            with self.subTest(what):
                before = (uv.copy(), pos.copy())
                self.assertEqual(bits(self.lib.smooth(uv, pos, 0.5)), bits(want))
                self.assertTrue((uv == before[0]).all() and (pos == before[1]).all())

    def test_numpy_in_numpy_out_lists_in_lists_out(self):
        """Every method that returns points: a NumPy array in gives a new float32 array of
        shape (n, 2), of the list path's bits; lists and other buffers give lists."""
        lib = self.lib
        loop = circle_loop(12, squash=0.7, noise=0.01)
        where = [(i * 0.1, (i % 3) * 0.2, 0.0) for i in range(12)]
        arc = [(1, 0), (0.7, 0.75), (0, 1), (-0.75, 0.7), (-1, 0)]
        calls = {  # name: (call, its points argument); the other arguments are lists
            "smooth": (lambda p: lib.smooth(p, EXAMPLE_POS, 0.5), EXAMPLE_UV),
            "smooth, work": (lambda p: lib.smooth(p, EXAMPLE_POS, 0.5, work=True)[0], EXAMPLE_UV),
            "smooth, closed": (lambda p: lib.smooth(p, where, 0.5, closed=True), loop),
            "straighten": (lambda p: lib.straighten(5, p[0], p[-1]), arc),
            "auto_align": (lambda p: lib.auto_align(5, p[0], p[-1])[0], arc),
            "propagate": (lambda p: lib.propagate(p, (1, 2), 4, 1), arc),
            "layout_on_arc": (lambda p: lib.layout_on_arc(p), arc),
            "layout_on_circle": (lambda p: lib.layout_on_circle(p, where, 0.5), loop),
        }
        for name, (call, pts) in calls.items():
            with self.subTest(name):
                listed = call(pts)
                self.assertIsInstance(listed, list)
                self.assertTrue(all(type(p) is tuple and len(p) == 2 for p in listed))
                if name not in ("straighten", "auto_align"):  # these take two points, not a buffer
                    self.assertIsInstance(call(array.array("f", [c for p in pts for c in p])), list)
                for dtype in (numpy.float32, numpy.float64):
                    given = numpy.array(pts, dtype=dtype)
                    before = given.copy()
                    got = call(given)
                    self.assertIsInstance(got, numpy.ndarray)
                    self.assertEqual((got.dtype, got.shape), (numpy.dtype(numpy.float32), (len(listed), 2)))
                    self.assertFalse(numpy.shares_memory(got, given), "a new array")
                    self.assertTrue((given == before).all(), "the input is left alone")
                    self.assertEqual(got.tobytes(), bits(listed))
        self.assertEqual(lib.straighten(0, numpy.zeros(2), (1, 1)).shape, (0, 2))
        self.assertIsInstance(lib.straighten(3, (0, 0), numpy.ones(2)), numpy.ndarray, "b as NumPy, too")

    def test_refusals_say_how_to_pass_the_array(self):
        lib = self.lib
        cases = [
            ("float64 out", lambda: lib.straighten(2, (0, 0), (1, 1), out=numpy.zeros((2, 2))), TypeError,
             r"numpy.ascontiguousarray\(a, dtype=numpy.float32\)"),
            ("strided out", lambda: lib.straighten(2, (0, 0), (1, 1), out=numpy.zeros((2, 4), numpy.float32)[:, :2]),
             TypeError, "non-contiguous"),
            ("(n, 3) as UVs", lambda: lib.propagate(numpy.zeros((4, 3), numpy.float32), (1, 1), 1, 1), ValueError,
             r"shape \(4, 3\) does not hold \(u, v\) pairs"),
            ("(n, 2, 1)", lambda: lib.propagate(numpy.zeros((4, 2, 1), numpy.float32), (1, 1), 1, 1), ValueError,
             "shape must be"),
            ("strings", lambda: lib.propagate(numpy.array([["a", "b"]]), (1, 1), 1, 1), TypeError, "must hold numbers"),
        ]
        for what, call, kind, message in cases:
            with self.subTest(what):
                with self.assertRaisesRegex(kind, message):
                    call()


class ExportTable(unittest.TestCase):
    """The binding's names and signatures against the export table and the header."""

    C_TYPES = {"arcuv_bool": ctypes.c_uint8, "arcuv_flag": ctypes.c_uint8, "float": ctypes.c_float, "int32_t": ctypes.c_int32, "void": None}

    def setUp(self):
        need("ARCUV_DEF", "ARCUV_HEADER")

    def test_names_in_ordinal_order(self):
        with open(os.environ["ARCUV_DEF"], encoding="utf-8") as f:
            table = re.findall(r'^\s*"([^"]+)"\s*@(\d+)', f.read(), re.M)
        self.assertEqual(len(table), 9)
        self.assertEqual([name for name, _ in sorted(table, key=lambda e: int(e[1]))], list(arcuv.NAMES.values()))

    def test_signatures_follow_the_header(self):
        with open(os.environ["ARCUV_HEADER"], encoding="utf-8") as f:
            header = f.read()
        typedefs = dict((key, (ret, params)) for ret, key, params in
                        re.findall(r"typedef\s+(\w+)\s*\(\*arcuv_(\w+)_fn\)\(([^)]*)\)", header))
        self.assertEqual(sorted(typedefs), sorted(arcuv.NAMES))
        records = {"arcuv_f2": "_F2", "arcuv_f3": "_F3", "float": "c_float"}
        for key, (ret, params) in typedefs.items():
            with self.subTest(key):
                want_ret, want_args = arcuv.SIGNATURES[key]
                self.assertIs(want_ret, self.C_TYPES[ret])
                args = [" ".join(p.split()[:-1]).replace("const ", "") for p in params.split(",")]
                self.assertEqual(len(args), len(want_args))
                for c, py in zip(args, want_args):
                    if c.endswith("*"):
                        self.assertEqual(py.__name__, "LP_" + records[c.rstrip("*").strip()], c)
                    else:
                        self.assertIs(py, self.C_TYPES[c], c)
                define = "ARCUV_NAME_" + key.upper()
                self.assertRegex(header, r"#define %s\s" % define)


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
            (lambda: lib.smooth([(0, 0, 0), (1,)], [(0, 0, 0)] * 2, 0.5), ValueError, r"uvs\[0\] has 3 numbers, not 2"),
            (lambda: lib.smooth([(0, 0), 5], [(0, 0, 0)] * 2, 0.5), TypeError, r"uvs\[1\] must be a point"),
            (lambda: lib.smooth(EXAMPLE_UV, [(0, 0, 0)] * 3 + [(0, None, 0)], 0.5), TypeError,
             r"positions\[3\]\[1\] must be a number"),
            (lambda: lib.propagate(7, (0, 1), 1, 1), TypeError, "pts must be a sequence of points"),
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
