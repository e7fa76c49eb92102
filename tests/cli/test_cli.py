"""End-to-end tests of the arcuv command-line host, run as a process.

Environment: ARCUV_CLI is the built program; ARCUV_RUNNER, when set, runs it (wine for
the Windows builds); ARCUV_EXAMPLES is the examples folder. ARCUV_CIRCLE_CASES names the
circle layout's shared cases and ARCUV_CIRCLE_HARNESS the test harness, which gives the
C++ header's bits on them on the library beside the program. The grid layout's shared
cases are read from the checkout's tests/ folder, beside the examples.
"""
import collections
import math
import os
import random
import re
import resource
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
from fractions import Fraction

from obj_faces import facing, signed_area

CLI = os.path.abspath(os.environ["ARCUV_CLI"])
RUNNER = shlex.split(os.environ.get("ARCUV_RUNNER", ""))
EXAMPLES = os.environ["ARCUV_EXAMPLES"]
ROOT = os.path.dirname(EXAMPLES)
WINDOWS = CLI.endswith(".exe")
LIBRARY = os.path.join(os.path.dirname(CLI), next(
    n for n in ("libarcuv64.so", "libarcuv32.so", "arcuv64.dll", "arcuv32.dll")
    if os.path.exists(os.path.join(os.path.dirname(CLI), n))))
LINE = b"0,0\n1,1\n2,2.5\n"  # a small chain


# What Wine's launcher prints when it could not start the program at all (seen now and
# then on a busy machine); the program never ran, so the run is made again.
WINE_DID_NOT_START = b"ShellExecuteEx failed"


def run(*args, stdin=None, cwd=None, binary=False):
    data = stdin if stdin is None or isinstance(stdin, bytes) else stdin.encode()
    for attempt in range(3):
        p = subprocess.run(RUNNER + [CLI] + [str(a) for a in args], input=data, capture_output=True, timeout=120,
                           cwd=cwd or ROOT)
        if not (RUNNER and p.returncode and WINE_DID_NOT_START in p.stdout + p.stderr):
            break
    if binary:
        return p.returncode, p.stdout, p.stderr
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def float_of_bits(u):
    return struct.unpack("<f", struct.pack("<I", u))[0]


def bits_of_text(text):
    """The float32 bits a number the command line prints reads back as: 0x and eight hex
    digits as they stand; a decimal rounded once, exactly (through a double it could be
    rounded twice), to the nearest float32, ties to even; nan, inf and -inf."""
    t = text.strip()
    if re.fullmatch(r"0[xX][0-9a-fA-F]{8}", t):
        return int(t, 16)
    sign = 0x80000000 if t.startswith("-") else 0
    magnitude = t.lstrip("+-").lower()
    if magnitude in ("inf", "infinity"):
        return sign | 0x7F800000
    if magnitude == "nan":
        return 0x7FC00000
    q = Fraction(magnitude)
    try:
        u = struct.unpack("<I", struct.pack("<f", float(q)))[0]
    except OverflowError:  # past the largest float's rounding
        u = 0x7F800000
    best = None
    for c in (u - 1, u, u + 1):  # the double's float32 and its neighbours, exactly compared
        if c < 0 or c > 0x7F800000:
            continue
        d = abs((Fraction(float_of_bits(c)) if c < 0x7F800000 else Fraction(2) ** 128) - q)
        if best is None or d < best[0] or d == best[0] and c % 2 == 0:
            best = (d, c)
    return sign | best[1]


def values(line):
    """One CSV line as the values it holds: the bits of each number, other text as it
    stands (true, false, a header)."""
    out = []
    for field in line.split(","):
        try:
            out.append(bits_of_text(field))
        except ValueError:
            out.append(field.strip())
    return tuple(out)


def csv_values(csv_text):
    """A CSV text's lines as values: outputs are compared by what they read back as."""
    return [values(line) for line in csv_text.strip().split("\n")]


def rows(csv_text):
    """Header and points of a CSV text, every value as the float32 it reads back as."""
    lines = csv_text.strip().split("\n")
    return lines[0], [tuple(float_of_bits(bits_of_text(x)) for x in line.split(",")) for line in lines[1:]]


def example(name):
    return os.path.join(EXAMPLES, name)


class TempDir(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def file(self, name, data):
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return path


# Set-ups the table's rows can ask for, on the temporary folder d.
def symlink_to_old(d):
    with open(os.path.join(d, "real.csv"), "w") as f:
        f.write("old\n")
    os.symlink("real.csv", os.path.join(d, "link.csv"))


class FifoReader:
    """A process reading a FIFO (something must, or the writer blocks on opening it).
    release() ends it whatever the command under test did: when the command was refused
    no writer ever opens the FIFO, and a reader left waiting would hold the test's output
    open, so the suite would hang instead of failing."""

    def __init__(self, fifo, *argv, **popen):
        self.fifo = fifo
        os.mkfifo(fifo)
        self.process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, **popen)

    def release(self, timeout=30):
        """Gives the reader its end of file, then waits; returns what it wrote to a pipe."""
        try:
            # A writer opened and closed at once: the reader's open returns and it reads
            # EOF. ENXIO: the reader has not opened the FIFO yet, so it is ended instead.
            os.close(os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            self.process.kill()
        try:
            out, _ = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, _ = self.process.communicate()
        return out


def fifo_reader(d):
    return FifoReader(os.path.join(d, "pipe"), "sh", "-c",
                      "exec cat '%s' > '%s'" % (os.path.join(d, "pipe"), os.path.join(d, "got")))


def read_only_file(d):
    path = os.path.join(d, "ro.csv")
    with open(path, "w") as f:
        f.write("old\n")
    os.chmod(path, 0o444)


def private_file(d):
    path = os.path.join(d, "p.csv")
    with open(path, "w") as f:
        f.write("old\n")
    os.chmod(path, 0o600)


def endless_line(d):
    """A chain whose second line never ends within the 64 MiB a line may have."""
    with open(os.path.join(d, "endless.csv"), "wb") as f:
        f.write(b"0,0\n")
        for _ in range(65):
            f.write(b"7" * (1 << 20))


STRAIGHT = "u,v\n0,0\n1,1.25\n2,2.5\n"
NUMBERS = re.compile(r"[-+0-9.eExXa-fA-Finf]+(,[-+0-9.eExXa-fA-Finf]+)*")
# A small OBJ: two quads side by side, and the lines of one face that the cases below vary.
OBJ_HEAD = b"v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n" \
           b"vt 0 0\nvt 1 0.1\nvt 1.1 1\nvt 0 0.9\nvt 2 0\nvt 2.1 1\n"
OBJ = OBJ_HEAD + b"f 1/1 2/2 3/3 4/4\nf 2/2 5/5 6/6 3/3\n"


def huge_obj(d):
    with open(os.path.join(d, "huge.obj"), "wb") as f:
        f.truncate((512 << 20) + 1)  # sparse: nothing to write, and refused before reading
# One table: name, files to create, arguments ({d} is the folder, {ex} the examples),
# standard input, expected exit status, a fragment of the message (or, when the status
# is 0, of the output, where a row of numbers is one the output holds, value for value),
# the files expected afterwards (name -> content, compared by value, or None for
# absent), the platforms it runs on, and a set-up.
CASES = [
    ("symlink-output-writes-through-to-the-target", {"in.csv": LINE}, ["straighten", "{d}/in.csv", "-o", "{d}/link.csv"],
     None, 0, "", {"real.csv": STRAIGHT}, "linux", symlink_to_old),
    ("fifo-output-is-written-straight", {"in.csv": LINE}, ["straighten", "{d}/in.csv", "-o", "{d}/pipe"],
     None, 0, "", {"got": STRAIGHT}, "linux", fifo_reader),
    ("output-keeps-a-private-mode", {"in.csv": LINE}, ["straighten", "{d}/in.csv", "-o", "{d}/p.csv"],
     None, 0, "", {"p.csv": STRAIGHT}, "linux", private_file),
    ("device-output-error-is-reported", {"in.csv": LINE}, ["straighten", "{d}/in.csv", "-o", "/dev/full"],
     None, 2, "/dev/full: cannot write: No space left on device", {}, "linux", None),
    ("stdout-to-dev-stdout", {"in.csv": LINE}, ["straighten", "{d}/in.csv", "-o", "/dev/stdout"],
     None, 0, "2,2.5", {}, "linux", None),
    ("svg-of-huge-equal-points-is-finite", {"eq.csv": b"1e9,1e9\n1e9,1e9\n"}, ["straighten", "{d}/eq.csv", "--svg", "{d}/eq.svg"],
     None, 0, "1e9,1e9", {"eq.svg": ...}, None, None),
    ("svg-of-a-point-far-out", {}, ["point-on-arc", "0", "0", "-1e9", "1e9", "--svg", "{d}/p.svg"],
     None, 0, "-1e9,1e9", {"p.svg": ...}, None, None),
    ("typo-in-first-line-is-an-error", {"t.csv": b"0,O.3\n1,1\n"}, ["straighten", "{d}/t.csv"],
     None, 2, "t.csv:1: field 2 of 2: 'O.3' is not a number", {}, None, None),
    ("bom-without-header", {"b.csv": b"\xef\xbb\xbf0,0\n1,1\n2,2\n"}, ["straighten", "{d}/b.csv", "--count", "3"],
     None, 0, "2,2", {}, None, None),
    ("hex-output-reads-back-as-the-same-bits", {"h.csv": b"u,v\n0x3ded288d,0x3f800000\n0x40000000,0x40400000\n"},
     ["--hex", "straighten", "{d}/h.csv"], None, 0, "0x3ded288d,0x3f800000", {}, None, None),
    ("write-error-on-standard-output", {"in.csv": LINE}, ["straighten", "{d}/in.csv"],
     None, 2, "standard output: cannot write", {}, "linux-stdout-full", None),
    ("all-outputs-or-none", {"in.csv": LINE}, ["straighten", "{d}/in.csv", "-o", "{d}/part.csv", "--svg", "{d}/no/x.svg"],
     None, 2, "cannot write", {"part.csv": None}, None, None),
    ("identical-output-paths-refused", {"in.csv": LINE}, ["straighten", "{d}/in.csv", "-o", "{d}/x", "--svg", "{d}/x"],
     None, 2, "-o and --svg name the same file", {"x": None}, None, None),
    ("count-limit-before-allocating", {"in.csv": LINE}, ["straighten", "{d}/in.csv", "--count", "2147483647"],
     None, 2, "--count: 2147483647 is more than the 50000000 points", {}, None, None),
    ("nan-in-csv-refused", {"n.csv": b"0,0\nnan,1\n2,2\n"}, ["straighten", "{d}/n.csv"],
     None, 2, "n.csv:2: field 1 of 2: 'nan' is not finite (pass --allow-nonfinite", {}, None, None),
    ("out-of-range-in-csv-refused", {"r.csv": b"0,0\n1e39,1\n"}, ["straighten", "{d}/r.csv"],
     None, 2, "r.csv:2: field 1 of 2: '1e39' is out of single-precision range", {}, None, None),
    ("nan-argument-refused", {}, ["circle", "nan", "1", "1", "2", "2", "1"],
     None, 2, "circle: 'nan' is not finite", {}, None, None),
    ("allow-nonfinite-gives-the-library-ieee", {}, ["--allow-nonfinite", "point-on-arc", "0", "2", "inf", "1"],
     None, 0, "inf,1", {}, None, None),
    ("overflowing-results-say-so", {"o.csv": b"0,0\n1e30,1e30\n3e38,3e38\n"}, ["straighten", "{d}/o.csv"],
     None, 0, "warning: 6 of 6 results are not finite", {}, None, None),
    ("directory-as-input", {"sub/x": b""}, ["straighten", "{d}/sub"],
     None, 2, "sub: is a directory", {}, None, None),
    ("directory-as-output", {"in.csv": LINE, "outdir/x": b""}, ["straighten", "{d}/in.csv", "-o", "{d}/outdir"],
     None, 2, "outdir: is a directory", {}, None, None),
    ("nul-in-input", {"z.csv": b"0,0\n1\x00junk,1\n"}, ["straighten", "{d}/z.csv"],
     None, 2, "z.csv:2: the line holds a NUL byte", {}, None, None),
    ("line-past-64-mib-is-refused", {}, ["straighten", "{d}/endless.csv"],
     None, 2, "endless.csv:2: a line longer than 67108864 bytes; is this a CSV chain?", {}, None, endless_line),
    ("long-bad-line-is-cut-in-the-message", {"l.csv": b"0,0\n" + b"x" * 1000000 + b",1\n"}, ["straighten", "{d}/l.csv"],
     None, 2, "... (1000000 bytes)", {}, None, None),
    ("arc-layout-of-two-points-is-bad-input", {}, ["arc-layout"],
     b"0,0\n1,1\n", 2, "arc-layout: an arc layout needs at least three points, not 2", {}, None, None),
    ("double-dash-ends-options", {"-dash.csv": LINE}, ["straighten", "--", "-dash.csv"],
     None, 0, "2,2.5", {}, "cwd", None),
    ("unknown-option-named", {"in.csv": LINE}, ["straighten", "{d}/in.csv", "-x"],
     None, 2, "unknown option '-x'", {}, None, None),
    ("repeated-count-refused", {"in.csv": LINE}, ["straighten", "{d}/in.csv", "--count", "2", "--count", "5"],
     None, 2, "--count is given twice", {}, None, None),
    ("repeated-output-refused", {"in.csv": LINE}, ["straighten", "{d}/in.csv", "-o", "{d}/a", "-o", "{d}/b"],
     None, 2, "-o is given twice", {"a": None, "b": None}, None, None),
    ("nan-prints-as-nan", {}, ["angle", "1", "1", "2", "3", "1", "1"],
     None, 0, "angle\nnan\n", {}, None, None),
    ("ctrl-z-on-stdin-is-data", {}, ["straighten"],
     b"0,0\n1,1\n\x1a2,2\n", 2, "<stdin>:3: field 1 of 2: '\\x1a2' is not a number", {}, None, None),
    ("ctrl-z-in-a-file-is-data", {"z.csv": b"0,0\n1,1\n\x1a2,2\n"}, ["straighten", "{d}/z.csv"],
     None, 2, "z.csv:3: field 1 of 2: '\\x1a2' is not a number", {}, None, None),
    ("circle-layout-of-two-points-is-bad-input", {}, ["circle-layout"],
     b"0,0\n1,1\n", 2, "circle-layout: a circle layout needs a closed loop of at least three points, not 2", {},
     None, None),
    ("circle-layout-weight-past-one-is-bad-input", {"in.csv": LINE}, ["circle-layout", "--weight", "1.5", "{d}/in.csv"],
     None, 2, "--weight: '1.5': the weight must be from 0", {}, None, None),
    ("circle-layout-negative-radius-is-bad-input", {"in.csv": LINE}, ["circle-layout", "--radius", "-1", "{d}/in.csv"],
     None, 2, "--radius: '-1': the radius must be 0", {}, None, None),
    ("circle-layout-on-one-line-is-exit-1", {"in.csv": b"0,0\n1,1\n2,2\n"}, ["circle-layout", "{d}/in.csv"],
     None, 1, "circle-layout: the loop's UVs have no circle", {}, None, None),
    ("circle-layout-nan-refused-by-the-reader", {"n.csv": b"0,0\n1,0\nnan,1\n"}, ["circle-layout", "{d}/n.csv"],
     None, 2, "n.csv:3: field 1 of 2: 'nan' is not finite", {}, None, None),
    ("circle-layout-nan-allowed-is-refused-by-the-layout", {"n.csv": b"0,0\n1,0\nnan,1\n"},
     ["--allow-nonfinite", "circle-layout", "{d}/n.csv"], None, 1, "not finite (nan or inf)", {}, None, None),
    ("circle-layout-refused-writes-no-file", {"in.csv": b"0,0\n1,1\n2,2\n"},
     ["circle-layout", "{d}/in.csv", "-o", "{d}/out.csv", "--svg", "{d}/out.svg"],
     None, 1, "no circle", {"out.csv": None, "out.svg": None}, None, None),
    ("circle-layout-mixed-fields-refused", {"m.csv": b"0,0,0,0,0\n1,0\n0,1,0,0,0\n"}, ["circle-layout", "{d}/m.csv"],
     None, 2, "m.csv:2: found 2 fields where earlier lines have 5", {}, None, None),
    ("smooth-weight-past-one-is-bad-input", {"in.csv": b"0,0,0,0,0\n1,1,1,0,0\n2,0,3,0,0\n"},
     ["smooth", "--weight", "2", "{d}/in.csv"], None, 2,
     "--weight: '2': the weight must be from 0 (even spacing) to 1 (spacing follows the 3D edge lengths)", {}, None, None),
    ("smooth-negative-weight-is-bad-input", {"in.csv": b"0,0,0,0,0\n1,1,1,0,0\n2,0,3,0,0\n"},
     ["smooth", "--weight", "-0.5", "{d}/in.csv", "-o", "{d}/out.csv"], None, 2,
     "--weight: '-0.5': the weight must be from 0", {"out.csv": None}, None, None),
    ("closed-smooth-weight-past-one-is-bad-input", {"in.csv": b"0,0,0,0,0\n1,0,1,0,0\n0,1,0,1,0\n"},
     ["smooth", "--closed", "--weight", "1.5", "{d}/in.csv"], None, 2, "--weight: '1.5': the weight must be from 0",
     {}, None, None),
    ("smooth-weight-one-is-taken", {"in.csv": b"0,0,0,0,0\n1,1,1,0,0\n2,0,3,0,0\n"},
     ["smooth", "--weight", "1", "{d}/in.csv"], None, 0, "u,v", {}, None, None),
    ("closed-smooth-needs-positions", {"in.csv": LINE}, ["smooth", "--closed", "--weight", "0", "{d}/in.csv"],
     None, 2, "this command needs 5 fields (u,v,x,y,z)", {}, None, None),
    ("obj-face-without-vt-has-nothing-to-lay", {"m.obj": OBJ_HEAD + b"f 1 2 3 4\n"},
     ["grid-layout", "{d}/m.obj", "-o", "{d}/o.obj"], None, 0,
     "nothing to lay: no face is a quad with UVs; 1 face without UVs left as it was; written unchanged",
     {"o.obj": OBJ_HEAD + b"f 1 2 3 4\n"}, None, None),
    ("obj-face-with-vt-at-some-corners", {"m.obj": OBJ_HEAD + b"f 1/1 2 3/3 4/4\n"}, ["grid-layout", "{d}/m.obj"],
     None, 2, "m.obj:13:7: the corner '2' has no vt index where the face's first corner has one", {}, None, None),
    ("obj-face-with-normals-but-no-vt", {"m.obj": OBJ_HEAD + b"vn 0 0 1\nf 1/1//1 2//1 3/3 4/4\n"},
     ["grid-layout", "{d}/m.obj"], None, 2, "m.obj:14:3: '1/1//1' is not a corner", {}, None, None),
    ("obj-vt-index-past-the-end", {"m.obj": OBJ_HEAD + b"f 1/1 2/2 3/9 4/4\n"}, ["grid-layout", "{d}/m.obj"],
     None, 2, "m.obj:13:11: the corner names vt 9, but the file has 6", {}, None, None),
    ("obj-negative-index-before-the-first", {"m.obj": OBJ_HEAD + b"f -1/-1 -2/-2 -3/-3 -9/-4\n"},
     ["grid-layout", "{d}/m.obj"], None, 2, "m.obj:13:21: the corner '-9/-4' names a v that is not there (6 read so far)",
     {}, None, None),
    ("obj-index-zero", {"m.obj": OBJ_HEAD + b"f 0/1 2/2 3/3 4/4\n"}, ["grid-layout", "{d}/m.obj"],
     None, 2, "m.obj:13:3: '0/1' is not a corner", {}, None, None),
    ("obj-nan-uv", {"m.obj": OBJ_HEAD.replace(b"vt 1 0.1", b"vt nan 0.1") + b"f 1/1 2/2 3/3 4/4\n"},
     ["grid-layout", "{d}/m.obj"], None, 2, "m.obj:8:4: 'nan' is not finite", {}, None, None),
    ("obj-uv-not-a-number", {"m.obj": OBJ_HEAD.replace(b"vt 1 0.1", b"vt 1 O.1") + b"f 1/1 2/2 3/3 4/4\n"},
     ["grid-layout", "{d}/m.obj"], None, 2, "m.obj:8:6: 'O.1' is not a number", {}, None, None),
    ("obj-uv-out-of-range", {"m.obj": OBJ_HEAD.replace(b"vt 1 0.1", b"vt 1e39 0.1") + b"f 1/1 2/2 3/3 4/4\n"},
     ["grid-layout", "{d}/m.obj"], None, 2, "m.obj:8:4: '1e39' is out of single-precision range", {}, None, None),
    ("obj-face-of-two-corners", {"m.obj": OBJ_HEAD + b"f 1/1 2/2\n"}, ["grid-layout", "{d}/m.obj"],
     None, 2, "m.obj:13:1: a face needs at least three corners, found 2", {}, None, None),
    ("obj-short-v-line", {"m.obj": b"v 1 2\n" + OBJ}, ["grid-layout", "{d}/m.obj"],
     None, 2, "m.obj:1:6: a v line needs x, y and z, found 2 numbers", {}, None, None),
    ("obj-line-continuation", {"m.obj": OBJ + b"f 1/1 2/2 \\\n3/3\n"}, ["grid-layout", "{d}/m.obj"],
     None, 2, "m.obj:15:11: a line continued with '\\' is not read", {}, None, None),
    ("obj-nul-byte", {"m.obj": OBJ + b"# \x00\n"}, ["grid-layout", "{d}/m.obj"],
     None, 2, "m.obj:15:3: a NUL byte", {}, None, None),
    ("obj-huge-file", {}, ["grid-layout", "{d}/huge.obj", "-o", "{d}/o.obj"],
     None, 2, "huge.obj: larger than 512 MiB, more than arcuv reads", {"o.obj": None}, None, huge_obj),
    ("obj-weight-past-one", {"m.obj": OBJ}, ["grid-layout", "--weight", "2", "{d}/m.obj"],
     None, 2, "--weight: '2': the weight must be from 0", {}, None, None),
    ("obj-orientation-unknown", {"m.obj": OBJ}, ["grid-layout", "--orient", "diagonal", "{d}/m.obj"],
     None, 2, "--orient: 'diagonal' is neither axes nor island", {}, None, None),
    ("obj-without-quads-is-written-unchanged", {"m.obj": OBJ_HEAD + b"f 1/1 2/2 3/3\n"},
     ["grid-layout", "{d}/m.obj", "-o", "{d}/o.obj"], None, 0,
     "nothing to lay: no face is a quad with UVs; 1 face that is not a quad left as it was; written unchanged",
     {"o.obj": OBJ_HEAD + b"f 1/1 2/2 3/3\n"}, None, None),
    ("obj-every-island-refused-writes-nothing",
     {"m.obj": OBJ_HEAD.replace(b"vt 1.1 1", b"vt 1 0.1") + b"f 1/1 2/2 3/3 4/4\n"},
     ["grid-layout", "{d}/m.obj", "-o", "{d}/o.obj", "--svg", "{d}/o.svg"], None, 1,
     "island 1 (1 quad, from vt 1): refused: two corners of one quad lie on the same UV point (at vt 2)",
     {"o.obj": None, "o.svg": None}, None, None),
    ("obj-written-in-place", {"m.obj": OBJ}, ["grid-layout", "{d}/m.obj", "-o", "{d}/m.obj"],
     None, 0, "laid 1 of 1 island on grids (2 quads)", {}, None, None),
    ("obj-one-quad-is-one-quad", {"m.obj": OBJ_HEAD + b"f 1/1 2/2 3/3 4/4\n"},
     ["grid-layout", "{d}/m.obj", "-o", "{d}/o.obj"], None, 0, "laid 1 of 1 island on grids (1 quad)\n", {}, None, None),
    ("obj-bom-before-the-first-v", {"m.obj": b"\xef\xbb\xbf" + OBJ}, ["grid-layout", "{d}/m.obj"],
     None, 0, "laid 1 of 1 island on grids (2 quads)", {}, None, None),
    ("obj-utf16-named-as-such", {"m.obj": b"\xff\xfe" + OBJ.decode().encode("utf-16-le")}, ["grid-layout", "{d}/m.obj"],
     None, 2, "m.obj: is UTF-16 text (it starts with a UTF-16 byte-order mark); save it as UTF-8", {}, None, None),
    ("obj-cr-only-lines", {"m.obj": OBJ.replace(b"\n", b"\r")}, ["grid-layout", "{d}/m.obj"],
     None, 0, "laid 1 of 1 island on grids (2 quads)", {}, None, None),
    ("csv-cr-only-lines", {"c.csv": b"u,v\r0,0\r1,1\r2,2.5\r"}, ["straighten", "{d}/c.csv"],
     None, 0, "2,2.5", {}, None, None),
    ("empty-output-name-refused", {"in.csv": LINE}, ["straighten", "{d}/in.csv", "-o", ""],
     None, 2, "-o: an empty file name; name a file (or - for standard output)", {}, None, None),
    ("empty-svg-name-refused", {"in.csv": LINE}, ["straighten", "{d}/in.csv", "--svg", ""],
     None, 2, "--svg: an empty file name", {}, None, None),
    ("empty-library-name-refused", {}, ["--lib", "", "circle", "0", "1", "1", "2", "2", "1"],
     None, 2, "--lib: an empty file name", {}, None, None),
    ("empty-output-dir-refused", {"m.obj": OBJ}, ["grid-layout", "{d}/m.obj", "--output-dir", ""],
     None, 2, "--output-dir: an empty folder name", {}, None, None),
    ("hex-refused-by-grid-layout", {"m.obj": OBJ}, ["--hex", "grid-layout", "{d}/m.obj", "-o", "{d}/o.obj"],
     None, 2, "grid-layout does not take --hex\nusage: arcuv [--lib PATH] [-o FILE] [--svg FILE] grid-layout [--weight W]",
     {"o.obj": None}, None, None),
    ("allow-nonfinite-refused-by-grid-layout", {"m.obj": OBJ}, ["grid-layout", "--allow-nonfinite", "{d}/m.obj"],
     None, 2, "grid-layout does not take --allow-nonfinite\nusage: arcuv ", {}, None, None),
    ("invalid-utf8-in-csv-is-escaped", {"u.csv": b"0,0\n1\xff\xc3(\x1b[2J,1\n"}, ["straighten", "{d}/u.csv"],
     None, 2, "u.csv:2: field 1 of 2: '1\\xff\\xc3(\\x1b[2J' is not a number", {}, None, None),
    ("invalid-utf8-in-obj-is-escaped", {"m.obj": OBJ_HEAD.replace(b"vt 1 0.1", b"vt 1 \xe2\x82\x07") + b"f 1/1 2/2 3/3 4/4\n"},
     ["grid-layout", "{d}/m.obj"], None, 2, "m.obj:8:6: '\\xe2\\x82\\x07' is not a number", {}, None, None),
    ("valid-utf8-in-a-message-is-kept", {"u.csv": "0,0\n1é弧,1\n".encode()}, ["straighten", "{d}/u.csv"],
     None, 2, "u.csv:2: field 1 of 2: '1é弧' is not a number", {}, None, None),
    ("closed-given-twice-refused", {"in.csv": LINE}, ["smooth", "--closed", "--closed", "--weight", "0", "{d}/in.csv"],
     None, 2, "--closed is given twice", {}, None, None),
]


class HostileInput(TempDir):
    def test_table(self):
        for name, files, args, stdin, code, fragment, after, where, setup in CASES:
            if where == "linux" and WINDOWS or where == "linux-stdout-full" and (WINDOWS or not os.path.exists("/dev/full")):
                continue
            with self.subTest(name):
                d = tempfile.mkdtemp(dir=self.dir)
                for fname, data in files.items():
                    path = os.path.join(d, fname)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "wb") as f:
                        f.write(data)
                helper = setup(d) if setup else None
                argv = [a.replace("{d}", d) for a in args]
                if where == "linux-stdout-full":
                    with open("/dev/full", "wb") as full:
                        p = subprocess.run(RUNNER + [CLI] + argv, stdout=full, stderr=subprocess.PIPE, timeout=120)
                    got, out, err = p.returncode, "", p.stderr.decode()
                else:
                    got, out, err = run(*argv, stdin=stdin, cwd=d if where == "cwd" else None)
                if isinstance(helper, FifoReader):
                    helper.release()
                self.assertEqual(got, code, "%s: exit %d, stderr %r" % (name, got, err[:300]))
                if code == 0 and NUMBERS.fullmatch(fragment):
                    self.assertIn(values(fragment), csv_values(out)[1:], name)
                else:
                    self.assertIn(fragment, err if code else out + err, name)
                self.assertLess(len(err), 400, "messages stay readable")
                self.assertNotIn("\ufffd", err, "%s: every byte of a message is UTF-8" % name)
                self.assertFalse(re.search(r"[\x00-\x09\x0b-\x1f\x7f]", err), "%s: no control byte in %r" % (name, err))
                for fname, want in after.items():
                    path = os.path.join(d, fname)
                    if want is None:
                        self.assertFalse(os.path.exists(path), "%s: %s should not exist" % (name, fname))
                    elif want is ...:
                        self.assertTrue(os.path.getsize(path) < 200000, "%s: a picture of bounded size" % name)
                        ET.parse(path)
                    elif isinstance(want, bytes):
                        with open(path, "rb") as f:
                            self.assertEqual(f.read(), want, name)
                    else:
                        with open(path) as f:
                            self.assertEqual(csv_values(f.read()), csv_values(want), name)
                left = [f for f in os.listdir(d) if ".arcuv-tmp-" in f]
                self.assertEqual(left, [], "%s: no temporary file left behind" % name)

    @unittest.skipIf(WINDOWS, "file modes and links are POSIX")
    def test_modes_and_links_survive(self):
        d = self.dir
        private_file(d)
        run("straighten", "-o", os.path.join(d, "p.csv"), stdin=LINE)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(d, "p.csv")).st_mode), 0o600)
        symlink_to_old(d)
        run("straighten", "-o", os.path.join(d, "link.csv"), stdin=LINE)
        self.assertTrue(os.path.islink(os.path.join(d, "link.csv")), "the link stays a link")
        reader = FifoReader(os.path.join(d, "f"), "cat", os.path.join(d, "f"), stdout=subprocess.PIPE)
        run("straighten", "-o", os.path.join(d, "f"), stdin=LINE)
        self.assertEqual(csv_values(reader.release().decode()), csv_values(STRAIGHT))
        self.assertTrue(stat.S_ISFIFO(os.stat(os.path.join(d, "f")).st_mode), "the FIFO stays a FIFO")

    def test_utf8_paths(self):
        folder = os.path.join(self.dir, "ünï 弧")
        src = self.file(os.path.join("ünï 弧", "chain é.csv"), LINE)
        lib = os.path.join(folder, os.path.basename(LIBRARY))
        shutil.copy(LIBRARY, lib)
        out = os.path.join(folder, "out é.csv")
        code, _, err = run("--lib", lib, "straighten", src, "-o", out)
        self.assertEqual((code, err), (0, ""))
        with open(out) as f:
            self.assertEqual(csv_values(f.read()), csv_values(STRAIGHT))

    def test_version_names_the_library_and_its_version(self):
        code, out, _ = run("--version")
        self.assertEqual(code, 0)
        lines = out.strip().split("\n")
        self.assertRegex(lines[0], r"^arcuv \d+\.\d+\.\d+$")
        version = lines[0].split()[1]
        self.assertTrue(lines[1].startswith("library ") and lines[1].endswith(" " + version), lines[1])
        self.assertIn(os.path.basename(LIBRARY), lines[1])

    @unittest.skipIf(WINDOWS, "the Linux trees hold both bitnesses side by side")
    def test_a_library_of_the_other_bitness_says_why(self):
        bits64 = LIBRARY.endswith("64.so")
        other_tree, other_lib = ("linux-x86", "libarcuv32.so") if bits64 else ("linux-x64", "libarcuv64.so")
        other = os.path.join(os.path.dirname(os.path.dirname(CLI)), other_tree, other_lib)
        if not os.path.exists(other):
            self.skipTest("the %s tree is not built beside this one" % other_tree)
        code, _, err = run("--lib", other, "circle", 0, 1, 1, 2, 2, 1)
        self.assertEqual(code, 2)
        self.assertIn("this arcuv is %s Linux; it loads %s" % ("64-bit" if bits64 else "32-bit",
                                                              os.path.basename(LIBRARY)), err)


def read_grid_cases():
    """The grid layout's shared cases (tests/grid_layout_cases.txt)."""
    cases = []
    with open(os.path.join(ROOT, "tests", "grid_layout_cases.txt"), encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            name, expect, at, weight, orient, pins, digest, *rest = line.split()
            cut = rest.index("/")
            cases.append({"name": name, "expect": expect, "at": at, "weight": weight, "orient": orient, "pins": pins,
                          "digest": digest, "points": [[float(c) for c in p.split(",")] for p in rest[:cut]],
                          "quads": [[int(c) for c in q.split(",")] for q in rest[cut + 1:]]})
    return cases


def grid_digest(values):
    """FNV-1a, 64 bits, over float32 bits, as tests/grid_layout_cases.txt lists it."""
    h = 0xcbf29ce484222325
    for byte in struct.pack("<%df" % len(values), *values):
        h = ((h ^ byte) * 0x100000001b3) & 0xffffffffffffffff
    return "%016x" % h


def vt_values(obj_text):
    return [f32(float(x)) for line in obj_text.split("\n") if line.startswith("vt ") for x in line.split()[1:3]]


class GridLayout(TempDir):
    """grid-layout on OBJ files: the shared cases' bits, every other byte kept, the
    summary, the picture."""

    def test_the_shared_cases_give_the_headers_bits(self):
        compared = 0
        for case in read_grid_cases():
            if case["pins"] != "-" or any(not all(map(math.isfinite, p)) for p in case["points"]):
                continue  # an OBJ holds no pins, and the reader refuses what is not finite
            if not case["quads"] or any(len(set(q)) < 4 or not 0 <= min(q) <= max(q) < len(case["points"])
                                        for q in case["quads"]):
                continue  # the reader refuses these before the layout
            if case["expect"] in ("bad_weight", "bad_orientation"):
                continue  # refused as options, in the hostile cases
            with self.subTest(case["name"]):
                lines = []
                for p in case["points"]:
                    lines.append("v %s %s %s" % tuple(repr(c) for c in (p[2:] if len(p) == 5 else [0.0, 0.0, 0.0])))
                for p in case["points"]:
                    lines.append("vt %.9g %.9g" % (f32(p[0]), f32(p[1])))
                for q in case["quads"]:
                    lines.append("f " + " ".join("%d/%d" % (c + 1, c + 1) for c in q))
                src = self.file("case.obj", "\n".join(lines) + "\n")
                code, out, err = run("grid-layout", "--weight", case["weight"], "--orient", case["orient"], src)
                laid = re.search(r"laid (\d+) of (\d+) island", err)
                if case["expect"] == "ok" or laid and laid.group(1) != "0":
                    # Every island laid is done; some refused beside them, written with status 3.
                    self.assertEqual(code, 0 if laid.group(1) == laid.group(2) else 3, err)
                    self.assertEqual(grid_digest(vt_values(out)), case["digest"])
                else:
                    self.assertEqual((code, out), (1, ""), err)
                    # The first refused island says why, at the table's UV (vt from 1);
                    # a pole, with the quads round it.
                    refused = next(l for l in err.splitlines() if ": refused: " in l)
                    if case["expect"] == "pole":
                        around = sum(int(case["at"]) in q for q in case["quads"])
                        self.assertIn("refused: a pole at vt %d (%d quads round it)" % (int(case["at"]) + 1, around),
                                      refused)
                    else:
                        self.assertNotIn("a pole", refused)
                        if case["at"] != "-":
                            self.assertTrue(refused.endswith("(at vt %d)" % (int(case["at"]) + 1)), refused)
                compared += 1
        self.assertGreaterEqual(compared, 25)

    def test_every_other_byte_is_kept(self):
        with open(example("bent_strip.obj"), "rb") as f:
            src = f.read()
        # Windows line ends, a comment after the data and a w component: kept as they are.
        src = src.replace(b"vt 0.101807 0.464750\n", b"vt 0.101807 0.464750 0.0 # first\n").replace(b"\n", b"\r\n")
        path = self.file("strip.obj", src)
        out = os.path.join(self.dir, "out.obj")
        code, _, err = run("grid-layout", path, "-o", out, "--svg", os.path.join(self.dir, "out.svg"))
        self.assertEqual(code, 0, err)
        with open(out, "rb") as f:
            got = f.read()
        before, after = src.split(b"\r\n"), got.split(b"\r\n")
        self.assertEqual(len(before), len(after))
        changed = [(a, b) for a, b in zip(before, after) if a != b]
        self.assertTrue(all(a.startswith(b"vt ") and b.startswith(b"vt ") for a, b in changed), changed[:3])
        self.assertEqual(len(changed), 27, "every vt of the strip moved, the triangle's tip did not")
        self.assertIn(b"vt 0.97 0.42", after)
        first = next(b for a, b in changed if a.startswith(b"vt 0.101807"))
        self.assertTrue(first.endswith(b" 0.0 # first"), first)
        self.assertEqual(err.strip().split("\n"), [
            "arcuv: grid-layout: island 1 (16 quads, from vt 1): laid on a 8 x 2 grid",
            "arcuv: grid-layout: laid 1 of 1 island on grids (16 quads); 1 face that is not a quad had corners moved"])
        # The grid: each column of the strip on one u, each row on one v.
        vts = [tuple(float(x) for x in line.split()[1:3]) for line in after if line.startswith(b"vt ")]
        for i in range(9):
            self.assertEqual(len({vts[3 * i + j][0] for j in range(3)}), 1, "column %d" % i)
        for j in range(3):
            self.assertEqual(len({vts[3 * i + j][1] for i in range(9)}), 1, "row %d" % j)
        svg = ET.parse(os.path.join(self.dir, "out.svg")).getroot()
        self.assertEqual(len(svg.findall(".//{http://www.w3.org/2000/svg}path")), 2, "the input quads and the grid")

    def test_laid_again_keeps_every_byte(self):
        for name in ("bent_strip.obj", "distorted_patch.obj"):
            for args in ([], ["--weight", "0"], ["--orient", "island"]):
                with self.subTest(name + " " + " ".join(args)):
                    code, once, err = run("grid-layout", *args, example(name), binary=True)
                    self.assertEqual(code, 0, err)
                    code, twice, err = run("grid-layout", *args, self.file("once.obj", once), binary=True)
                    self.assertEqual((code, twice), (0, once), err)

    def test_weight_spaces_columns_by_3d_lengths(self):
        code, even, _ = run("grid-layout", "--weight", 0, example("bent_strip.obj"))
        self.assertEqual(code, 0)
        code, follows, _ = run("grid-layout", example("bent_strip.obj"))
        self.assertEqual(code, 0)
        lengths = [1.0, 0.5, 1.5, 0.4, 1.2, 1.4, 0.3, 1.2]  # the road's segments in 3D
        for text, want in ((even, [1] * 8), (follows, lengths)):
            u = vt_values(text)[0:54:6]
            widths = [b - a for a, b in zip(u, u[1:])]
            for w, l in zip(widths, want):
                self.assertAlmostEqual(w / widths[0], l / want[0], places=3)  # z wobbles a little


def obj_text(v, vt, faces):
    """An OBJ of positions, UVs and faces, each face's corners (v, vt) pairs from 1."""
    lines = ["v %r %r %r" % tuple(map(float, p)) for p in v] + ["vt %r %r" % tuple(map(float, t)) for t in vt]
    lines += ["f " + " ".join("%d/%d" % c for c in f) for f in faces]
    return "\n".join(lines) + "\n"


def flip(was, now):
    """Whether a face that had UV area has none now, or faces the other way."""
    return was != 0 and not (now != 0 and (now > 0) == (was > 0))


STRIP_VT = [(0.1, 0.1), (0.3, 0.1), (0.5, 0.1), (0.1, 0.3), (0.3, 0.3), (0.5, 0.3)]


class GridOnRealMeshes(TempDir):
    """grid-layout on the shapes real assets have: a vt used by corners elsewhere in 3D,
    faces stacked on one square, mirrored halves sharing UVs, a fold, triangles beside a
    grid, a pole with a triangle round it. Each case: its OBJ, the status, what standard
    error says, and a check on the vt values written (None when nothing is)."""

    def widths(self, uv, columns):
        return [uv[b][0] - uv[a][0] for a, b in zip(columns, columns[1:])]

    def test_cases(self):
        ring = [(0.5 + 0.3 * math.cos(2 * math.pi * k / 9), 0.5 + 0.3 * math.sin(2 * math.pi * k / 9)) for k in range(9)]
        cube = [(x, y, z) for x in (0, 1) for y in (0, 1) for z in (0, 1)]
        cases = [
            # Two quads share their middle vt pair but not its vertices: 1 and 3 wide in 3D.
            ("each face's own corners give its lengths",
             obj_text([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (10, 0, 0), (13, 0, 0), (13, 1, 0), (10, 1, 0)],
                      STRIP_VT, [[(1, 1), (2, 2), (3, 5), (4, 4)], [(5, 2), (6, 3), (7, 6), (8, 5)]]),
             0, "laid 1 of 1 island on grids (2 quads)",
             lambda uv: self.assertAlmostEqual(self.widths(uv, [0, 1, 2])[1] / self.widths(uv, [0, 1, 2])[0], 3, 5)),
            # A cube's six faces on one square: one cell, laid once.
            ("faces stacked on one square are one cell",
             obj_text(cube, [(0.1, 0.1), (0.6, 0.15), (0.55, 0.5), (0.05, 0.45)],
                      [[(1, 1), (2, 2), (4, 3), (3, 4)], [(5, 2), (6, 3), (8, 4), (7, 1)], [(1, 4), (5, 3), (6, 2), (2, 1)],
                       [(3, 1), (4, 2), (8, 3), (7, 4)], [(1, 1), (3, 4), (7, 3), (5, 2)], [(2, 3), (6, 4), (8, 1), (4, 2)]]),
             0, "island 1 (6 quads, from vt 1): laid on a 1 x 1 grid",
             lambda uv: self.assertEqual((len({p[0] for p in uv}), len({p[1] for p in uv})), (2, 2))),
            # The halves of a mirrored strip, 1 and 2 wide, on the same vts, each half's
            # faces the other way round: one grid, its columns 1 : 2.
            ("mirrored halves sharing their UVs are one grid",
             obj_text([(0, 0, 0), (1, 0, 0), (3, 0, 0), (0, 1, 0), (1, 1, 0), (3, 1, 0),
                       (0, 0, 0), (-1, 0, 0), (-3, 0, 0), (0, 1, 0), (-1, 1, 0), (-3, 1, 0)],
                      STRIP_VT, [[(1, 1), (2, 2), (5, 5), (4, 4)], [(2, 2), (3, 3), (6, 6), (5, 5)],
                                 [(7, 1), (10, 4), (11, 5), (8, 2)], [(8, 2), (11, 5), (12, 6), (9, 3)]]),
             0, "island 1 (4 quads, from vt 1): laid on a 2 x 1 grid",
             lambda uv: self.assertAlmostEqual(self.widths(uv, [0, 1, 2])[1] / self.widths(uv, [0, 1, 2])[0], 2, 5)),
            # The third column folded back over the second: laid unfolded, every quad facing
            # the island's way (the folded one against its input, as the fold is undone).
            ("a fold is undone, every quad facing the island's way",
             obj_text([(x, y, 0) for y in (0, 1) for x in (0, 1, 2, 3)],
                      [(u, v) for v in (0.1, 0.3) for u in (0.1, 0.3, 0.5, 0.4)],
                      [[(1, 1), (2, 2), (6, 6), (5, 5)], [(2, 2), (3, 3), (7, 7), (6, 6)], [(3, 3), (4, 4), (8, 8), (7, 7)]]),
             0, "laid 1 of 1 island on grids (3 quads)",
             lambda uv: self.assertTrue(all(signed_area(uv, q) > 0 for q in ([0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6])))),
            # A triangle on the middle column, its tip just right of it: the grid moves the
            # column past the tip, so the island is refused, named by the triangle's line.
            ("a triangle that would flip refuses the island",
             obj_text([(0, 0, 0), (3, 0, 0), (4, 0, 0), (0, 1, 0), (3, 1, 0), (4, 1, 0), (3.5, 0.5, 0)],
                      [(0, 0), (1, 0), (2, 0), (0, 1), (1, 1), (2, 1), (1.2, 0.5)],
                      [[(1, 1), (2, 2), (5, 5), (4, 4)], [(2, 2), (3, 3), (6, 6), (5, 5)], [(2, 2), (5, 5), (7, 7)]]),
             1, "refused: the face at line 17 (a triangle) shares UVs with it and would flip", None),
            # Triangles beside a grid: the one sharing its corners is counted as moved,
            # unflipped; the one apart, as left.
            ("triangles beside a grid are counted as they moved",
             obj_text([(0, 0, 0), (1, 0, 0), (3, 0, 0), (0, 1, 0), (1, 1, 0), (3, 1, 0), (1.5, 2, 0), (9, 9, 0)],
                      STRIP_VT + [(0.3, 0.5), (0.9, 0.9), (0.95, 0.9), (0.9, 0.95)],
                      [[(1, 1), (2, 2), (5, 5), (4, 4)], [(2, 2), (3, 3), (6, 6), (5, 5)], [(4, 4), (5, 5), (7, 7)],
                       [(8, 8), (8, 9), (8, 10)]]),
             0, "laid 1 of 1 island on grids (2 quads); 1 face that is not a quad had corners moved; 1 left as it was",
             lambda uv: self.assertGreater(signed_area(uv, [3, 4, 6]), 0)),
            # Four quads and a triangle round one vt: a pole, and the message says so.
            ("a pole names the triangle round it",
             obj_text([(p[0], p[1], 0) for p in [(0.5, 0.5)] + ring], [(0.5, 0.5)] + ring,
                      [[(1, 1), (2 + 2 * k, 2 + 2 * k), (3 + 2 * k, 3 + 2 * k), (4 + 2 * k, 4 + 2 * k)] for k in range(4)]
                      + [[(1, 1), (10, 10), (2, 2)]]),
             1, "refused: a pole at vt 1 (4 quads and a triangle round it)", None),
        ]
        for name, text, status, said, check in cases:
            with self.subTest(name):
                out = os.path.join(self.dir, "out.obj")
                if os.path.exists(out):
                    os.remove(out)
                code, _, err = run("grid-layout", self.file("in.obj", text), "-o", out)
                self.assertEqual(code, status, err)
                self.assertIn(said, err)
                self.assertNotIn("pole", err if "pole" not in said else "")
                self.assertEqual(os.path.exists(out), check is not None)
                if check is None:
                    continue
                with open(out, encoding="utf-8") as f:
                    written = f.read()
                values = vt_values(written)
                uv = list(zip(values[0::2], values[1::2]))
                check(uv)
                # No face of the file flipped (a fold undone: every quad the island's way),
                # and laid again, every byte stays.
                before = list(zip(vt_values(text)[0::2], vt_values(text)[1::2]))
                faces = [[int(x.split("/")[1]) - 1 for x in line.split()[1:]] for line in text.splitlines()
                         if line.startswith("f ")]
                for c, want in zip(faces, facing(faces, before, uv)):
                    self.assertGreater(signed_area(uv, c) * want, 0, "flipped: %r" % c)
                code, again, err = run("grid-layout", out)
                self.assertEqual((code, again), (0, written), err)


def parse_obj(text):
    """The v and vt values of an OBJ text, its faces as lists of (v, vt) pairs from 0, and its
    vt lines by index."""
    v, vt, faces, vt_lines = [], [], [], []
    for line in text.splitlines():
        w = line.split()
        if not w:
            continue
        if w[0] == "v":
            v.append(tuple(f32(float(x)) for x in w[1:4]))
        elif w[0] == "vt":
            vt.append((f32(float(w[1])), f32(float(w[2]))))
            vt_lines.append(line)
        elif w[0] == "f":
            faces.append([(int(c.split("/")[0]) - 1, int(c.split("/")[1]) - 1) for c in w[1:]])
    return v, vt, faces, vt_lines


def others_said(summary):
    """What the summary says became of the faces that are not quads: {"followed the grids":
    n, "had corners moved": n, "left as ...": n}."""
    said = {}
    for part in summary.split("; ")[1:]:
        m = re.match(r"(\d+) (?:faces? that (?:is|are) not (?:a )?quads? )?(followed the grids|had corners moved|"
                     r"left as (?:it was|they were))", part)
        if m:
            said[m.group(2).replace("it was", "they were")] = int(m.group(1))
    return said


def fan_beside(apex_uv=None, top_uv=None, centre=(1.5, 1.9), centre_uv=(0.5, 0.42)):
    """A strip of three quads with a fan of six triangles on its top edge, closed by two
    vts on the mesh's UV border (the apexes). The strip's UVs are its 3D positions times
    0.125 plus 0.25, already a grid, unless top_uv moves its top row; so are the apexes',
    unless apex_uv moves them."""
    image = lambda x, y: (0.25 + 0.125 * x, 0.25 + 0.125 * y)
    apexes = [(0.7, 2.9), (2.3, 2.9)]
    v = [(i, j, 0) for j in (0, 1) for i in range(4)] + [(centre[0], centre[1], 0)] + [(x, y, 0) for x, y in apexes]
    vt = [image(i, j) for j in (0, 1) for i in range(4)]
    if top_uv:
        vt[4:8] = top_uv
    vt += [centre_uv] + (apex_uv or [image(*a) for a in apexes])
    pair = lambda f: [(k, k) for k in f]
    quads = [pair([1 + i, 2 + i, 6 + i, 5 + i]) for i in range(3)]
    rim = [5, 6, 7, 8, 11, 10]
    return obj_text(v, vt, quads + [pair([rim[k], rim[(k + 1) % 6], 9]) for k in range(6)])


def fan_in_hole(centre_uv, columns, rows, interior=((1.3, 1.6, 0),), faces=None):
    """A 3 x 3 grid of quads, 3D unit squares, without its middle cell, which triangles
    round vts inside it fill (a fan round one by default); columns and rows give the
    grid's UVs."""
    n = lambda i, j: 1 + j * 4 + i
    v = [(i, j, 0) for j in range(4) for i in range(4)] + list(interior)
    vt = [(columns[i], rows[j]) for j in range(4) for i in range(4)] + list(centre_uv)
    pair = lambda f: [(k, k) for k in f]
    quads = [pair([n(i, j), n(i + 1, j), n(i + 1, j + 1), n(i, j + 1)]) for j in range(3) for i in range(3)
             if (i, j) != (1, 1)]
    rim = [n(1, 1), n(2, 1), n(2, 2), n(1, 2)]
    return obj_text(v, vt, quads + (faces(rim) if faces else [pair([rim[k], rim[(k + 1) % 4], 17]) for k in range(4)]))


def sheet(side, quads_from, quads_to, turn=None):
    """A bumpy sheet of side x side cells in 3D, its UVs a wobbled square: the cells from
    quads_from to quads_to in both directions quads, the rest two triangles each, all
    one UV island. With turn (degrees), a flat sheet whose UVs are it turned about its
    middle."""
    m = side + 1
    n = lambda i, j: 1 + j * m + i
    v = [(i / side, j / side, 0.2 * math.sin(3 * i / side) * math.cos(2 * j / side)) for j in range(m) for i in range(m)]
    vt = [(0.1 + 0.8 * (i + 0.2 * math.sin(7.1 * i + 3.3 * j)) / side, 0.1 + 0.8 * (j + 0.2 * math.cos(5.3 * i - 2.9 * j)) / side)
          for j in range(m) for i in range(m)]
    if turn is not None:
        c, s = math.cos(math.radians(turn)), math.sin(math.radians(turn))
        v = [(x, y, 0) for x, y, _ in v]
        vt = [(0.5 + 0.8 * (c * (x - 0.5) - s * (y - 0.5)), 0.5 + 0.8 * (s * (x - 0.5) + c * (y - 0.5))) for x, y, _ in v]
    faces = []
    for j in range(side):
        for i in range(side):
            c = [(n(a, b), n(a, b)) for a, b in ((i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1))]
            faces += [c] if quads_from <= min(i, j) and max(i, j) < quads_to else [c[:3], [c[0], c[2], c[3]]]
    return obj_text(v, vt, faces)


class GridFollow(TempDir):
    """grid-layout --follow: the faces that are not quads round a grid laid out again to
    follow their 3D shape. Each case: its OBJ, the status and what standard error says
    without --follow and with it, and a check on the vts written (uv before, after, and
    as the grid alone lays them). Every case written is checked for the promises: only vt
    lines change, no face flips, the grids are as the quads alone lay them, the vts on
    the UV border and those whose corners lie at two 3D positions keep their bytes, the
    counts are what moved, a second run writes the same bytes; and the batch call writes
    each file as the one-file call does."""

    def check_written(self, text, written, said):
        v, uv, faces, lines = parse_obj(text)
        _, after, _, after_lines = parse_obj(written)
        self.assertEqual([l for l in text.splitlines() if not l.startswith("vt ")],
                         [l for l in written.splitlines() if not l.startswith("vt ")], "only vt lines change")
        for f in faces:
            c = [t for _, t in f]
            self.assertFalse(flip(signed_area(uv, c), signed_area(after, c)), "flipped: %r" % f)
        # The grids as the quads alone lay them.
        quads_alone = "\n".join(l for l in text.splitlines() if not (l.startswith("f ") and len(l.split()) != 5)) + "\n"
        code, grids, err = run("grid-layout", "--follow", self.file("quads.obj", quads_alone))
        self.assertIn(code, (0, 3), err)
        grid_lines = parse_obj(grids)[3]
        in_quad = {t for f in faces if len(f) == 4 for _, t in f}
        for t in in_quad:
            self.assertEqual(after_lines[t], grid_lines[t], "a grid's vt as the grid alone lays it")
        # Held: a vt whose corners lie at two 3D positions.
        where = collections.defaultdict(set)
        for f in faces:
            for p, t in f:
                where[t].add(v[p])
        for t in range(len(uv)):
            if t not in in_quad and len(where[t]) > 1:
                self.assertEqual(after_lines[t], lines[t], "held vt %d" % (t + 1))
        # The counts, as moved: a face followed has a vt of its own (of no quad) moved.
        moved = [after_lines[t] != lines[t] for t in range(len(uv))]
        others = [f for f in faces if len(f) != 4]
        followed = sum(any(moved[t] and t not in in_quad for _, t in f) for f in others)
        shared = sum(any(moved[t] for _, t in f) for f in others) - followed
        want = {k: n for k, n in (("followed the grids", followed), ("had corners moved", shared),
                                  ("left as they were", len(others) - followed - shared)) if n}
        self.assertEqual(others_said(said), want, said)
        return uv, after

    def test_cases(self):
        even = [0.25 + 0.125 * k for k in range(4)]
        hole = fan_in_hole([(0.48, 0.25)], (0.1, 0.2, 0.5, 0.6), (0.1, 0.2, 0.3, 0.4))
        # Two vts inside the hole; the second's corner in one triangle lies elsewhere in 3D.
        two_inside = fan_in_hole([(0.42, 0.46), (0.46, 0.44)], even, even,
                                 interior=((1.3, 1.5, 0), (1.7, 1.5, 0), (1.7, 1.5, 0.5)),
                                 faces=lambda r: [[(a, a) for a in f] for f in (
                                     (r[0], r[1], 17), (r[1], 18, 17), (r[1], r[2], 18))] +
                                 [[(r[2], r[2]), (r[3], r[3]), (19, 18)]] +
                                 [[(a, a) for a in f] for f in ((r[3], 17, 18), (r[3], r[0], 17))])
        squashed = [(0.25 + 0.125 * i, 0.3) for i in range(4)]
        with open(example("bent_strip.obj")) as f:
            strip = f.read()
        with open(example("distorted_patch.obj")) as f:
            patch = f.read()

        def at_place(uv, vt, x, y, origin, step):
            # Where the grid's similarity puts the 3D point (x, y): from the grid's vts
            # origin (3D 0,0) and step (3D 1,1).
            (u0, v0), (u1, v1) = uv[origin], uv[step]
            self.assertAlmostEqual(uv[vt][0], u0 + x * (u1 - u0), places=6)
            self.assertAlmostEqual(uv[vt][1], v0 + y * (v1 - v0), places=6)

        cases = [
            # The fan's centre, off its place, goes where its 3D position lies against the
            # grid and the apexes (all 3D positions times 0.125 plus 0.25).
            ("a fan beside a grid is followed into its place in 3D", fan_beside(),
             0, "6 faces that are not quads left as they were", 0, "6 faces that are not quads followed the grids",
             lambda before, after: at_place(after, 8, 1.5, 1.9, 0, 5)),
            # The grid evens its columns, taking the hole's right side left of the centre.
            ("a fan that would flip without following is laid and followed", hole,
             1, "refused: the face at line 44 (a triangle) shares UVs with it and would flip",
             0, "laid 1 of 1 island on grids (8 quads); 4 faces that are not quads followed the grids",
             lambda before, after: at_place(after, 16, 1.3, 1.6, 0, 5)),
            # The grid lifts its squashed top row past the apexes, which are held.
            # Not followed, the fan is checked as without --follow, and refuses the island.
            ("a fan that flips even when followed is named by its line, and checked as without following",
             fan_beside(apex_uv=[(0.34, 0.31), (0.54, 0.31)], top_uv=squashed, centre_uv=(0.44, 0.305)),
             1, "refused: the face at line 26 (a triangle) shares UVs with it and would flip",
             1, "island 1 (3 quads, from vt 1): refused: the face at line 26 (a triangle) shares UVs with it and "
                "would flip\narcuv: grid-layout: not followed round the grids: the face at line 26 (a triangle) would "
                "flip even when followed; its faces are left as the grids moved them",
             None),
            ("a vt whose corners lie at two 3D positions is held, the other followed", two_inside,
             0, "6 faces that are not quads left as they were",
             0, "4 faces that are not quads followed the grids; 2 left as they were",
             lambda before, after: self.assertNotEqual(after[16], before[16])),
            # A triangle flat in 3D gives no shape to follow: its centre is held.
            # The fan's centre held (a face of it flat in 3D), its rim on the UV border free.
            ("a fan with a face flat in 3D holds its vts", fan_beside(centre=(1.5, 1.0), top_uv=[
                (0.25, 0.37), (0.375, 0.38), (0.5, 0.37), (0.625, 0.38)]),
             0, "5 faces that are not quads had corners moved; 1 left as it was",
             0, "3 faces that are not quads followed the grids; 3 had corners moved", None),
            # The strip's triangle has its tip on the UV border, free: it follows the grid.
            ("a triangle on the UV border follows, its tip free", strip, 0, "1 face that is not a quad had corners moved",
             0, "1 face that is not a quad followed the grids", None),
            ("quads alone: nothing to follow", patch, 0, "laid 1 of 1 island on grids (12 quads)\n",
             0, "laid 1 of 1 island on grids (12 quads)\n", None),
        ]
        written = []
        for name, text, plain_status, plain_said, status, said, check in cases:
            with self.subTest(name):
                src = self.file(re.sub(r"\W+", "-", name) + ".obj", text)
                code, plain, err = run("grid-layout", src)
                self.assertEqual(code, plain_status, err)
                self.assertIn(plain_said, err)
                out = os.path.join(self.dir, "out.obj")
                if os.path.exists(out):
                    os.remove(out)
                code, _, err = run("grid-layout", "--follow", src, "-o", out)
                self.assertEqual(code, status, err)
                self.assertIn(said, err)
                self.assertEqual(os.path.exists(out), status != 1)
                if status == 1:
                    continue
                with open(out, encoding="utf-8") as f:
                    got = f.read()
                if "followed" not in said:
                    self.assertEqual(got, plain, "nothing followed: the bytes without --follow")
                before, after = self.check_written(text, got, err.strip().split("\n")[-1])
                if check:
                    check(before, after)
                code, again, err = run("grid-layout", "--follow", out)
                self.assertEqual((code, again), (0, got), "laid and followed again, every byte stays: " + err)
                written.append((src, got))
        # Several files in one call: each as the one-file call writes it.
        out_dir = os.path.join(self.dir, "laid")
        os.mkdir(out_dir)
        code, _, err = run("grid-layout", "--follow", "--quiet", *[s for s, _ in written], "--output-dir", out_dir)
        self.assertEqual(code, 0, err)
        for src, got in written:
            with open(os.path.join(out_dir, os.path.basename(src)), encoding="utf-8") as f:
                self.assertEqual(f.read(), got, src)

    def test_a_region_that_would_flip_is_grown(self):
        # The grid turns back to the axes, its corners some 5 cells from where they were:
        # the 8 rings round it, held at their border, would flip; 16 take it up.
        text = sheet(60, 20, 40, turn=20)
        src = self.file("turned.obj", text)
        code, _, err = run("grid-layout", src)
        self.assertEqual(code, 1, err)
        code, out, err = run("grid-layout", "--follow", src)
        self.assertEqual(code, 0, err)
        self.check_written(text, out, err.strip().split("\n")[-1])
        # Each face's ring: 0 at a grid's vt, one more across each vt of no quad.
        _, before, faces, lines = parse_obj(text)
        _, after, _, after_lines = parse_obj(out)
        in_quad = {t for f in faces if len(f) == 4 for _, t in f}
        others = [[t for _, t in f] for f in faces if len(f) != 4]
        at = collections.defaultdict(list)
        for k, f in enumerate(others):
            for t in f:
                at[t].append(k)
        ring = [0 if any(t in in_quad for t in f) else None for f in others]
        level = [k for k, r in enumerate(ring) if r == 0]
        while level:
            nxt = []
            for k in level:
                for t in others[k]:
                    for g in at[t] if t not in in_quad else ():
                        if ring[g] is None:
                            ring[g] = ring[k] + 1
                            nxt.append(g)
            level = nxt
        followed = [ring[k] for k, f in enumerate(others) if any(t not in in_quad and after_lines[t] != lines[t] for t in f)]
        self.assertTrue(8 < max(followed) <= 16, "followed out to ring %d" % max(followed))

    def test_a_second_run_keeps_every_byte(self):
        # The re-flattening keeps what lies within a few float steps of its own result:
        # followed again, the file is written again byte for byte.
        text = sheet(24, 8, 16)
        code, once, err = run("grid-layout", "--follow", self.file("sheet.obj", text))
        self.assertEqual(code, 0, err)
        self.assertRegex(err, r"laid 1 of 1 island on grids \(64 quads\); \d+ faces that are not quads followed the grids")
        self.check_written(text, once, err.strip().split("\n")[-1])
        code, twice, err = run("grid-layout", "--follow", self.file("once.obj", once))
        self.assertEqual((code, twice), (0, once), err)


class GlobalOptions(TempDir):
    """The options every command takes: the help lists each, every usage line shows each
    setting, and the parser takes each as listed."""

    # (option, its value's name or None); the first five are settings.
    EVERY = [("--lib", "PATH"), ("--hex", None), ("-o", "FILE"), ("--svg", "FILE"), ("--allow-nonfinite", None),
             ("--version", None), ("--help", None), ("--", None)]
    SETTINGS = EVERY[:5]
    # The settings a command has no use for, and refuses with its usage line.
    UNUSED = {"grid-layout": ("--hex", "--allow-nonfinite")}

    def listed(self):
        code, out, _ = run("--help")
        self.assertEqual(code, 0)
        section = out.split("options:\n")[1].split("\n\n")[0]
        heads = [line[2:21].strip() for line in section.split("\n") if line.startswith("  -")]
        return out, [(h.split()[0].rstrip(","), h.split()[-1] if h.split()[-1].isupper() else None) for h in heads]

    def test_help_and_every_usage_line_list_every_option(self):
        out, listed = self.listed()
        self.assertEqual(listed, self.EVERY, "the help's list of options")
        def usage(command=None):
            return " ".join("[%s]" % (name if value is None else name + " " + value) for name, value in self.SETTINGS
                            if name not in self.UNUSED.get(command, ()))
        lines = {None: out.split("\n")[0]}
        names = [line.split()[0] for line in out.split("commands:\n")[1].split("\n\n")[0].strip().split("\n")]
        for name in names:
            lines[name] = run(name, "--help")[1].split("\n")[0]
        self.assertEqual(len(lines), 13)
        for command, line in lines.items():
            with self.subTest(command or "arcuv --help"):
                self.assertTrue(line.startswith("usage: arcuv " + usage(command) + " "), line)
                for unused in self.UNUSED.get(command, ()):
                    code, _, err = run(unused, command, example("bent_strip.obj"))
                    self.assertEqual(code, 2)
                    self.assertIn("%s does not take %s\n%s" % (command, unused, line), err)

    def test_the_parser_takes_each_setting_as_listed(self):
        values = {"PATH": LIBRARY, "FILE": None}
        for name, value in self.listed()[1]:
            if (name, value) not in self.SETTINGS:
                continue
            with self.subTest(name):
                args = [name] if value is None else [name, values[value] or os.path.join(self.dir, name.strip("-"))]
                code, out, err = run(*args, "circle", 0, 1, 1, 2, 2, 1)
                self.assertEqual((code, err), (0, ""))
                code, _, err = run(*args, *args, "circle", 0, 1, 1, 2, 2, 1)
                self.assertEqual(code, 2)
                self.assertIn("%s is given twice" % name, err)


class Examples(unittest.TestCase):
    def test_every_help_example_prints_what_it_says(self):
        code, out, _ = run("--help")
        self.assertEqual(code, 0)
        names = [line.split()[0] for line in out.split("commands:\n")[1].split("\n\n")[0].strip().split("\n")]
        self.assertEqual(len(names), 12)
        for name in names:
            with self.subTest(name):
                c, text, _ = run(name, "--help")
                self.assertEqual(c, 0)
                lines = text.strip().split("\n")
                example = next(l for l in lines if l.startswith("Example: arcuv "))
                shows = lines[lines.index(example) + 1].strip()
                self.assertTrue(shows.startswith("-> "))
                c, printed, err = run(*shlex.split(example[len("Example: arcuv "):]))
                if name == "grid-layout":  # it says what each island got, on standard error
                    self.assertTrue(err and all(l.startswith("arcuv: grid-layout: ") for l in err.splitlines()), err)
                    err = ""
                self.assertEqual((c, err), (0, ""))
                self.assertEqual(values(printed.strip().split("\n")[-1]), values(shows[3:]))


class Results(TempDir):
    def test_point_commands(self):
        cases = [
            (["circle", 0, 1, 1, 2, 2, 1], "centre_u,centre_v,radius\n1,1,1\n"),
            (["clockwise", -1, 0, 0, 1, 1, 0, 0, 0], "clockwise\nfalse\n"),
            (["point-on-arc", 0, 2, 1, 1], "u,v\n3,1\n"),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(csv_values(out), csv_values(want))
        code, out, _ = run("add-arc", 1, 0, 0, 0, 0, "--negative")
        self.assertTrue(-1e-6 < float(out.split()[1]) < 0, "arc 0 folds to a tiny negative number")

    def test_hex_output_chains_into_the_next_command_exactly(self):
        code, hexed, _ = run("--hex", "propagate", "--steps", 3, "--step", 1, "--ref", "0.3,0.9", example("nearly_straight.csv"))
        self.assertEqual(code, 0)
        path = self.file("h.csv", hexed)
        _, again, _ = run("--hex", "straighten", path)
        _, plain, _ = run("straighten", path)
        for h, p in zip(again.split()[1:], plain.split()[1:]):
            for hv, pv in zip(h.split(","), p.split(",")):
                self.assertEqual(int(hv, 16), bits_of_text(pv))
        self.assertEqual(again.split()[1], hexed.split()[1], "the first point is read back bit for bit")

    def test_decimal_output_reads_back_as_the_hex_bits(self):
        """Every number printed as a decimal reads back as the bits --hex prints for it, on
        a seeded sample of float32 bit patterns across every binade, with the subnormals,
        both sides of the least normal and the largest floats (a step of 0 passes the
        points through)."""
        rng = random.Random(38)
        special = [0x00000000, 0x80000000, 0x00000001, 0x007FFFFF, 0x00800000, 0x00800001, 0x7F7FFFFF,
                   0x7F7FFFFE, 0x3F666666, 0x3DCCCCCD, 0x4E6E6B28]
        pool = special + [b | 0x80000000 for b in special]
        while len(pool) < 40000:
            b = rng.getrandbits(32)
            if b & 0x7F800000 != 0x7F800000:
                pool.append(b)
        path = self.file("sample.csv", "".join("0x%08x,0x%08x\n" % (pool[i], pool[i + 1])
                                               for i in range(0, len(pool), 2)))
        step0 = ["propagate", "--steps", 1, "--step", 0, "--ref", "0,0", path]
        code, decimal, err = run(*step0)
        self.assertEqual((code, err), (0, ""))
        code, hexed, err = run("--hex", *step0)
        self.assertEqual((code, err), (0, ""))
        printed = [x for line in decimal.split()[1:] for x in line.split(",")]
        bits = [int(x, 16) for line in hexed.split()[1:] for x in line.split(",")]
        self.assertEqual(len(printed), len(pool))
        moved = [(p, b) for p, b in zip(pool, bits) if p != b and p != 0x80000000]
        self.assertEqual(moved, [], "a step of 0 passes the points through (-0 comes out as 0)")
        wrong = [(p, "0x%08x" % b) for p, b in zip(printed, bits) if bits_of_text(p) != b]
        self.assertEqual(wrong, [], "decimals that read back as other bits")
        self.assertLessEqual(max(len(p) for p in printed), 15, "no decimal longer than a float needs")

    def test_no_circle_is_exit_1(self):
        self.assertEqual(run("circle", 0, 0, 1, 1, 2, 2),
                         (1, "", "arcuv: circle: no circle through these points (they share one v, "
                                 "are collinear or nearly so, or coincide)\n"))
        self.file("line.csv", "0,0\n1,1\n2,2\n")
        code, out, err = run("arc-layout", os.path.join(self.dir, "line.csv"))
        self.assertEqual((code, out), (1, ""))
        self.assertIn("no circle through them", err)

    def test_smooth_keeps_the_ends_and_the_count(self):
        code, out, err = run("smooth", "--weight", 1, example("edge_loop.csv"))
        self.assertEqual((code, err), (0, ""))
        header, pts = rows(out)
        _, src = rows(open(example("edge_loop.csv")).read())
        self.assertEqual((header, len(pts), pts[0], pts[-1]), ("u,v", len(src), src[0][:2], src[-1][:2]))

    def test_arc_layout_takes_the_long_way_when_the_middle_point_says_so(self):
        pts = [(1, 0), (0.3, -0.9), (math.cos(math.radians(200)), math.sin(math.radians(200))), (-0.2, 0.9), (0, 1)]
        path = self.file("long.csv", "".join("%.6f,%.6f\n" % p for p in pts))
        code, out, err = run("arc-layout", path)
        self.assertEqual((code, err), (0, ""))
        for i, (u, v) in enumerate(rows(out)[1][1:-1], start=1):
            self.assertAlmostEqual(u, math.cos(math.radians(-67.5 * i)), places=4)
            self.assertAlmostEqual(v, math.sin(math.radians(-67.5 * i)), places=4)

    def test_arc_layout_of_a_long_row_bent_ever_less_stays_even_and_is_its_own_fixed_point(self):
        """501 points over 0.8 UV, even in u and lifted by a parabola of 1e-2 to 1e-7 of the
        row's length: max/min gap at most 1.001 (float angles gave 1.07 at 1e-3, 23 at 1e-4
        and points on one spot from 1e-5), and arc-layout on its own result gives its bits."""
        for bend in (1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7):
            with self.subTest(bend=bend):
                pts = [(f32(0.1 + 0.8 * i / 500), f32(0.5 + bend * 0.8 * (1 - (i / 250 - 1) ** 2))) for i in range(501)]
                path = self.file("row.csv", "".join("%.9g,%.9g\n" % p for p in pts))
                code, once, err = run("--hex", "arc-layout", path)
                self.assertEqual((code, err), (0, ""))
                laid = [tuple(float_of_bits(int(x, 16)) for x in line.split(",")) for line in once.split()[1:]]
                self.assertEqual(len(laid), 501)
                self.assertEqual((laid[0], laid[-1]), (pts[0], pts[-1]), "the ends keep their bits")
                gaps = [math.hypot(q[0] - p[0], q[1] - p[1]) for p, q in zip(laid, laid[1:])]
                self.assertGreater(min(gaps), 0, "two points on one spot")
                self.assertLessEqual(max(gaps) / min(gaps), 1.001)
                code, twice, err = run("--hex", "arc-layout", self.file("once.csv", once))
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(twice, once, "laid again, the row changes")

    def test_svg_is_well_formed_with_every_point(self):
        svg = os.path.join(self.dir, "s.svg")
        self.assertEqual(run("smooth", "--weight", 0.5, example("edge_loop.csv"), "--svg", svg)[0], 0)
        points = [e for e in ET.parse(svg).getroot().iter("{http://www.w3.org/2000/svg}circle") if e.get("class") == "pt"]
        self.assertEqual(len(points), 2 * 11, "input and result points")

    def test_missing_and_foreign_libraries(self):
        missing = "/no/such/dir/libarcuv64.so"
        code, out, err = run("--lib", missing, "circle", 0, 1, 1, 2, 2, 1)
        self.assertEqual((code, out), (2, ""))
        self.assertTrue(err.startswith("arcuv: cannot load arcuv library '%s': " % missing), err)
        foreign = "C:\\windows\\system32\\kernel32.dll" if WINDOWS else "libm.so.6"
        code, out, err = run("--lib", foreign, "circle", 0, 1, 1, 2, 2, 1)
        self.assertEqual((code, out), (2, ""))
        self.assertIn("lacks the export(s): bΔΔ检测总弧是否顺时针 (clockwise), ", err)


class ClosedLoops(TempDir):
    """circle-layout and smooth --closed: one closed loop, the first point not repeated."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        with open(example("hole_loop.csv")) as f:
            cls.hole = f.read()

    def test_circle_layout_keeps_the_first_point_on_its_ray_and_spaces_evenly(self):
        code, out, err = run("circle-layout", example("hole_loop.csv"), "--svg", os.path.join(self.dir, "c.svg"))
        self.assertEqual((code, err), (0, ""))
        header, pts = rows(out)
        _, src = rows(self.hole)
        self.assertEqual((header, len(pts)), ("u,v", len(src)))
        cu = sum(p[0] for p in pts) / len(pts)
        cv = sum(p[1] for p in pts) / len(pts)
        angles = [math.atan2(v - cv, u - cu) for u, v in pts]
        for a, b in zip(angles, angles[1:] + angles[:1]):
            self.assertAlmostEqual((b - a) % (2 * math.pi), 2 * math.pi / len(pts), places=4, msg="even, rising")
        first = math.atan2(src[0][1] - cv, src[0][0] - cu)
        self.assertAlmostEqual(angles[0], first, places=4)
        svg = ET.parse(os.path.join(self.dir, "c.svg")).getroot()
        shapes = [e.tag.split("}")[1] for e in svg.iter() if e.tag.endswith(("polygon", "polyline"))]
        self.assertEqual(shapes, ["polygon", "polygon"], "the input and the result drawn closed")

    def test_weight_and_radius(self):
        _, even, _ = run("circle-layout", example("hole_loop.csv"))
        _, same, _ = run("circle-layout", "--weight", 0, example("hole_loop.csv"))
        _, follows, _ = run("circle-layout", "--weight", 1, example("hole_loop.csv"))
        self.assertEqual(csv_values(even), csv_values(same))
        self.assertNotEqual(csv_values(even), csv_values(follows))
        plain = self.file("plain.csv", "".join("%s,%s\n" % tuple(line.split(",")[:2]) for line in
                                               self.hole.split("\n")[1:] if line))
        self.assertEqual(csv_values(run("circle-layout", "--weight", 1, plain)[1]), csv_values(even),
                         "without positions, even angles")
        _, big, _ = run("circle-layout", "--radius", 0.5, example("hole_loop.csv"))
        pts = rows(big)[1]
        cu = sum(p[0] for p in pts) / len(pts)
        cv = sum(p[1] for p in pts) / len(pts)
        for u, v in pts:
            self.assertAlmostEqual(math.hypot(u - cu, v - cv), 0.5, places=5)

    def test_smooth_closed_keeps_the_first_point_and_counts_the_closing_edge(self):
        code, out, err = run("smooth", "--closed", "--weight", 0, example("hole_loop.csv"))
        self.assertEqual((code, err), (0, ""))
        _, pts = rows(out)
        _, src = rows(self.hole)
        self.assertEqual((len(pts), pts[0]), (len(src), src[0][:2]))
        # The same as the open chain with the first point again at its end, less that end.
        ring = self.file("ring.csv", self.hole + self.hole
                         .split("\n")[1] + "\n")
        code, cut, _ = run("smooth", "--weight", 0, ring)
        self.assertEqual(rows(cut)[1][:-1], pts)


class CircleLayoutSharedCases(TempDir):
    """circle-layout on the shared cases without pins (the command line takes none): the
    C++ header's bits on the same library, or its refusal with the listed exit status."""

    def setUp(self):
        # A missing input fails the check rather than turning it off.
        for name in ("ARCUV_CIRCLE_CASES", "ARCUV_CIRCLE_HARNESS"):
            self.assertTrue(os.environ.get(name), "%s is not set: the cli suite's environment in "
                            "tests/CMakeLists.txt sets it (ctest -R '^cli$')" % name)
        super().setUp()

    EXIT = {"ok": 0, "too_few_points": 2, "bad_weight": 2, "bad_radius": 2}

    def test_every_case_without_pins(self):
        bits_file = os.path.join(self.dir, "header.txt")
        harness = [os.environ["ARCUV_CIRCLE_HARNESS"], LIBRARY, os.path.join(ROOT, "src", "exports", "arcuv.def")]
        env = dict(os.environ, ARCUV_CIRCLE_CASES_OUT=bits_file)
        done = subprocess.run(RUNNER + harness + ["circle_cases"], env=env, capture_output=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout.decode("utf-8", "replace")[-2000:])
        header = {}
        with open(bits_file) as f:
            for line in f:
                name, status, *pts = line.split()
                header[name] = (status, [tuple(c for c in p.split(",")) for p in pts])
        compared = 0
        with open(os.environ["ARCUV_CIRCLE_CASES"], encoding="utf-8") as f:
            for line in f:
                if not line.strip() or line.startswith("#"):
                    continue
                name, expect, _travel, weight, radius, pins, _circle, *pts = line.split()
                if pins != "-":
                    continue
                with self.subTest(name):
                    hexed = "".join(",".join("0x%08x" % bits_of_text(c)
                                             for c in p.split(",")) + "\n" for p in pts)
                    path = self.file(name + ".csv", hexed)
                    code, out, err = run("--hex", "--allow-nonfinite", "circle-layout", "--weight", weight,
                                         "--radius", radius, path)
                    status, want = header[name]
                    self.assertEqual(status, expect)
                    self.assertEqual(code, self.EXIT.get(status, 1), err)
                    if code == 0:
                        self.assertEqual(csv_values(out)[1:], [values(",".join(p)) for p in want])
                    compared += 1
        self.assertGreater(compared, 20)


# Two islands: the two quads of OBJ, which lay, and a quad two of whose corners share one
# UV, which is refused.
PARTIAL = OBJ + b"v 5 0 0\nv 6 0 0\nv 6 1 0\nv 5 1 0\nvt 5 0\nvt 6 0\nvt 6 0\nvt 5 1\nf 7/7 8/8 9/9 10/10\n"
REFUSED = OBJ_HEAD.replace(b"vt 1.1 1", b"vt 1 0.1") + b"f 1/1 2/2 3/3 4/4\n"
NO_UVS = OBJ_HEAD + b"f 1 2 3 4\nf 2 5 6 3\n"
BAD = OBJ_HEAD + b"f 1/1 2/2 3/9 4/4\n"
# Two islands: the two quads of OBJ, and a quad on line 23 that names vt 7 twice.
REPEATED = OBJ + b"v 5 0 0\nv 6 0 0\nv 6 1 0\nv 5 1 0\nvt 5 0\nvt 6 0\nvt 6 1\nvt 5 1\nf 7/7 8/8 9/9 10/7\n"


def same_lines(data):
    """An OBJ or CSV text with every line end made LF and no byte-order mark."""
    return data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").removeprefix(b"\xef\xbb\xbf")


class LineEndings(TempDir):
    """Every line end (LF, CRLF, a CR alone, mixed) and a byte-order mark read as meant:
    the same result as the LF file, every line end written back as it was."""

    VARIANTS = {"crlf": lambda t: t.replace(b"\n", b"\r\n"), "cr": lambda t: t.replace(b"\n", b"\r"),
                "mixed": lambda t: b"".join(line + (b"\r\n", b"\r", b"\n")[i % 3]
                                            for i, line in enumerate(t.split(b"\n")[:-1])),
                "bom": lambda t: b"\xef\xbb\xbf" + t, "bom-cr": lambda t: b"\xef\xbb\xbf" + t.replace(b"\n", b"\r")}

    def test_obj(self):
        with open(example("bent_strip.obj"), "rb") as f:
            lf = f.read()
        code, want, err = run("grid-layout", self.file("lf.obj", lf), binary=True)
        self.assertEqual(code, 0, err)
        for name, make in self.VARIANTS.items():
            with self.subTest(name):
                src = make(lf)
                code, got, err = run("grid-layout", self.file(name + ".obj", src), binary=True)
                self.assertEqual(code, 0, err)
                self.assertEqual(same_lines(got), want, "the same vt lines as the LF file's")
                self.assertEqual(got.count(b"\r"), src.count(b"\r"), "every line end kept")
                self.assertEqual(got.startswith(b"\xef\xbb\xbf"), src.startswith(b"\xef\xbb\xbf"))

    def test_csv(self):
        with open(example("edge_loop.csv"), "rb") as f:
            lf = f.read()
        for command in (["smooth", "--weight", "1"], ["straighten"], ["arc-layout"]):
            code, want, err = run(*command, self.file("lf.csv", lf))
            self.assertEqual(code, 0, err)
            for name, make in self.VARIANTS.items():
                with self.subTest(command[0] + " " + name):
                    code, got, err = run(*command, self.file(name + ".csv", make(lf)))
                    self.assertEqual((code, got), (0, want), err)

    def test_a_cr_at_a_block_boundary(self):
        # The reader takes 1 MiB at a time: a CRLF split across two blocks is one line end,
        # and so is a CR alone at a block's end.
        for tail in (b"\r\n", b"\r"):
            head = b"u,v\n0,0\n"
            line = b"1,1" + b" " * ((1 << 20) - len(head) - 4)
            text = head + line + tail + b"2,2.5\n"
            self.assertEqual(text.index(tail) + 1, 1 << 20, "the CR is the block's last byte")
            code, out, err = run("straighten", self.file("edge.csv", text))
            self.assertEqual((code, csv_values(out)), (0, csv_values(STRAIGHT)), err)


class StandardInput(TempDir):
    """An OBJ from standard input gives the file's bytes whether standard input is a pipe
    (copied to a temporary file and mapped), the file itself (mapped) or a file already
    partly read (from where it was left)."""

    def test_pipe_file_and_offset(self):
        with open(example("bent_strip.obj"), "rb") as f:
            src = f.read()
        path = self.file("strip.obj", src)
        _, want, _ = run("grid-layout", path, binary=True)
        code, piped, err = run("grid-layout", stdin=src, binary=True)
        self.assertEqual((code, piped), (0, want), err)
        with open(path, "rb") as f:
            p = subprocess.run(RUNNER + [CLI, "grid-layout"], stdin=f, capture_output=True, timeout=120)
        self.assertEqual((p.returncode, p.stdout), (0, want), p.stderr)
        comment = b"# a line the caller has read already\n"
        path = self.file("offset.obj", comment + src)
        with open(path, "rb", buffering=0) as f:
            f.read(len(comment))
            p = subprocess.run(RUNNER + [CLI, "grid-layout"], stdin=f, capture_output=True, timeout=120)
        self.assertEqual((p.returncode, p.stdout), (0, want), p.stderr)


class Statuses(TempDir):
    """One exit status per outcome, for every command, and written files only where the
    status says so."""

    CASES = [  # name, OBJ, status, a fragment of standard error, whether -o is written
        ("every island laid", OBJ, 0, "laid 1 of 1 island on grids (2 quads)\n", True),
        ("some islands refused", PARTIAL, 3, "laid 1 of 2 islands on grids (2 quads)\n", True),
        ("no island laid", REFUSED, 1, "laid 0 of 1 island on grids (0 quads); nothing written\n", False),
        ("no UVs: nothing to lay", NO_UVS, 0, "nothing to lay: no face is a quad with UVs; 2 faces without UVs "
                                              "left as they were; written unchanged\n", True),
        ("bad input", BAD, 2, "the corner names vt 9, but the file has 6", False),
        ("a quad naming one vt twice refuses its island", REPEATED, 3,
         "island 2 (1 quad, from vt 7): refused: the quad at line 23 names vt 7 twice\n"
         "arcuv: grid-layout: laid 1 of 2 islands on grids (2 quads)\n", True),
        ("and alone, the only island", OBJ_HEAD + b"f 1/1 2/2 3/3 4/1\n", 1,
         "island 1 (1 quad, from vt 1): refused: the quad at line 13 names vt 1 twice\n"
         "arcuv: grid-layout: laid 0 of 1 island on grids (0 quads); nothing written\n", False),
    ]

    def test_grid_layout(self):
        for name, obj, status, fragment, written in self.CASES:
            with self.subTest(name):
                out = os.path.join(self.dir, "out.obj")
                if os.path.exists(out):
                    os.remove(out)
                code, _, err = run("grid-layout", self.file("in.obj", obj), "-o", out)
                self.assertEqual(code, status, err)
                self.assertIn(fragment, err)
                self.assertEqual(os.path.exists(out), written)
                if status == 3:
                    with open(out, "rb") as f:
                        got = f.read()
                    self.assertTrue(got.endswith(obj[len(OBJ):]), "the refused island's lines as they were")
                    _, alone, _ = run("grid-layout", self.file("alone.obj", OBJ), binary=True)
                    self.assertEqual(got[:len(alone)], alone, "the other island laid as it is alone")
                if name.startswith("no UVs"):
                    with open(out, "rb") as f:
                        self.assertEqual(f.read(), obj)

    def test_the_help_names_each_status(self):
        code, out, _ = run("--help")
        self.assertEqual(code, 0)
        section = out.split("Exit status")[1].split("\n\n")[0]
        listed = [int(m) for m in re.findall(r"^  (\d+)", section, re.M)]
        self.assertIn("128+N", section)
        self.assertEqual(listed, [0, 1, 2, 3, 128])
        self.assertIn("  128+N  stopped by signal N", out)


class Quiet(TempDir):
    def test_quiet_keeps_the_summary_and_errors(self):
        src = self.file("in.obj", PARTIAL)
        code, _, loud = run("grid-layout", src)
        self.assertEqual(code, 3)
        code, _, quiet = run("grid-layout", "--quiet", src)
        self.assertEqual(code, 3)
        self.assertIn("island 2 (1 quad, from vt 7): refused", loud)
        self.assertEqual(quiet, "arcuv: grid-layout: laid 1 of 2 islands on grids (2 quads)\n")
        code, _, err = run("grid-layout", "--quiet", self.file("bad.obj", BAD))
        self.assertEqual(code, 2)
        self.assertIn("the corner names vt 9", err)
        code, _, err = run("grid-layout", "--quiet", self.file("none.obj", REFUSED))
        self.assertEqual((code, err), (1, "arcuv: grid-layout: laid 0 of 1 island on grids (0 quads); nothing written\n"))


class Batch(TempDir):
    """grid-layout on several files in one call, as a batch job runs it: each written on
    its own with the one-file call's bytes, a bad file not stopping the rest, the worst
    status and a summary."""

    FILES = {"a.obj": OBJ, "partial.obj": PARTIAL, "bad.obj": BAD, "no-uvs.obj": NO_UVS, "refused.obj": REFUSED}

    def inputs(self, names):
        return [self.file(os.path.join("in", n), self.FILES[n]) for n in names]

    def single(self, path):
        code, out, _ = run("grid-layout", path, binary=True)
        return code, out

    def test_output_dir(self):
        names = ["a.obj", "partial.obj", "bad.obj", "no-uvs.obj", "refused.obj"]
        paths = self.inputs(names)
        out = os.path.join(self.dir, "out dir")
        os.mkdir(out)
        code, stdout, err = run("grid-layout", *paths, "--output-dir", out)
        self.assertEqual((code, stdout), (2, ""), "the worst status is the bad file's")
        self.assertEqual(sorted(os.listdir(out)), ["a.obj", "no-uvs.obj", "partial.obj"])
        for path in paths:
            status, want = self.single(path)
            target = os.path.join(out, os.path.basename(path))
            if status in (0, 3):
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), want, "%s: the one-file call's bytes" % path)
            self.assertIn("arcuv: grid-layout: %s:" % path, err)
        self.assertIn("arcuv: grid-layout: %s:13:11: the corner names vt 9, but the file has 6; not written\n" % paths[2],
                      err)
        self.assertTrue(err.endswith("arcuv: grid-layout: 5 files: 2 done (1 with nothing to lay), 1 written with "
                                     "islands refused, 1 with no island laid, not written, 1 refused as bad input, "
                                     "not written\n"), err[-300:])
        self.assertNotIn("\x1b", err, "no progress where standard error is no terminal")
        for subset, worst in ((["a.obj", "no-uvs.obj"], 0), (["a.obj", "partial.obj"], 3),
                              (["partial.obj", "refused.obj"], 1), (["refused.obj", "bad.obj", "a.obj"], 2)):
            with self.subTest(subset):
                code, _, err = run("grid-layout", "--quiet", *self.inputs(subset), "--output-dir", out)
                self.assertEqual(code, worst, err)

    def test_in_place(self):
        paths = self.inputs(["a.obj", "partial.obj", "no-uvs.obj", "bad.obj"])
        wants = [self.single(p)[1] for p in paths]
        os.chmod(paths[0], 0o640)
        before = os.stat(paths[2])
        code, _, err = run("grid-layout", "--in-place", *paths)
        self.assertEqual(code, 2, err)
        for path, want, kept in zip(paths, wants, (False, False, True, True)):
            with open(path, "rb") as f:
                self.assertEqual(f.read(), self.FILES[os.path.basename(path)] if kept else want, path)
        if not WINDOWS:
            self.assertEqual(stat.S_IMODE(os.stat(paths[0]).st_mode), 0o640, "the file's mode is kept")
            after = os.stat(paths[2])
            self.assertEqual((after.st_ino, after.st_mtime_ns), (before.st_ino, before.st_mtime_ns),
                             "a file with nothing to lay is not rewritten")
        self.assertEqual([f for f in os.listdir(os.path.dirname(paths[0])) if ".arcuv-tmp-" in f], [])

    def test_refused_before_any_file_is_read(self):
        a, b = self.inputs(["a.obj", "partial.obj"])
        other = self.file(os.path.join("other", "a.obj"), OBJ)
        out = os.path.join(self.dir, "out")
        os.mkdir(out)
        cases = [
            ([a, other, "--output-dir", out], "would both be written to"),
            ([a, "--output-dir", os.path.join(self.dir, "missing")], "no such folder; make it first"),
            ([a, "--output-dir", a], "is not a folder"),
            ([a, "-", "--output-dir", out], "standard input cannot be one of several files"),
            ([a, b, "--output-dir", out, "-o", os.path.join(out, "x.obj")], "-o and --svg name one output"),
            ([a, b], "2 files given; give --output-dir DIR or --in-place"),
            ([a, b, "--in-place", "--output-dir", out], "give --output-dir DIR or --in-place, not both"),
            ([a, "--output-dir", os.path.dirname(a)], "is in --output-dir itself; use --in-place"),
            (["--output-dir", out], "no files given"),
            ([a, b, "--output-dir", out, "--weight", "2"], "--weight: '2'"),
        ]
        for args, fragment in cases:
            with self.subTest(fragment):
                code, _, err = run("grid-layout", *args)
                self.assertEqual(code, 2, err)
                self.assertIn(fragment, err)
                self.assertEqual(os.listdir(out), [], "nothing written")
        with open(a, "rb") as f:
            self.assertEqual(f.read(), OBJ)

    @unittest.skipIf(WINDOWS, "a pseudo-terminal is POSIX")
    def test_progress_on_a_terminal(self):
        import pty
        paths = self.inputs(["a.obj", "partial.obj"])
        out = os.path.join(self.dir, "out")
        os.mkdir(out)
        leader, follower = pty.openpty()
        p = subprocess.Popen(RUNNER + [CLI, "grid-layout", *paths, "--output-dir", out], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=follower)
        os.close(follower)
        shown = b""
        while True:
            try:
                chunk = os.read(leader, 65536)
            except OSError:  # EIO: the program has closed its end
                break
            if not chunk:
                break
            shown += chunk
        os.close(leader)
        self.assertEqual(p.wait(timeout=60), 3)
        text = shown.decode()
        for k, (path, quads) in enumerate(zip(paths, (2, 3))):
            for stage in ("reading", "laying %d quads" % quads, "writing " + os.path.join(out, os.path.basename(path))):
                line = "arcuv: grid-layout: %d of 2: %s: %s" % (k + 1, path, stage)
                self.assertIn("\r\x1b[K" + (line if len(line) <= 78 else line[:75] + "..."), text)
        self.assertTrue(text.replace("\r\n", "\n").endswith("arcuv: grid-layout: 2 files: 1 done, 1 written with "
                                                             "islands refused\n"), text[-200:])


def unshare_prefix():
    """What runs a command as PID 1 of a new PID namespace (with a user namespace of its own
    where this is not root)."""
    return ["unshare", "--pid", "--fork"] + ([] if os.geteuid() == 0 else ["--user", "--map-root-user"])


def default_signals():
    """For a child: the three signals the writer catches at their default, whatever the
    test runner set."""
    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, signal.SIG_DFL)


@unittest.skipIf(WINDOWS, "links, signals and file size limits are POSIX")
class SafeWriter(TempDir):
    """The output is never written through a planted name, never left half-written or
    left behind by a signal or a full disk."""

    def test_a_link_planted_under_the_old_temporary_name_is_not_followed(self):
        # The writer once wrote OUT.arcuv-tmp-PID: as PID 1 of a new PID namespace, that
        # name was known in advance.
        victim = self.file("victim.txt", "precious\n")
        out = os.path.join(self.dir, "out.obj")
        src = self.file("in.obj", OBJ)
        for pid in range(1, 8):
            os.symlink(victim, out + ".arcuv-tmp-%d" % pid)
        p = subprocess.run(unshare_prefix() + RUNNER + [CLI, "grid-layout", src, "-o", out], capture_output=True,
                           timeout=120)
        self.assertEqual(p.returncode, 0, "unshare (util-linux) runs the program as PID 1: %r" % p.stderr[-300:])
        with open(victim) as f:
            self.assertEqual(f.read(), "precious\n")
        self.assertFalse(os.path.islink(out), "the output is a file of its own")
        _, want, _ = run("grid-layout", src, binary=True)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), want)

    def written_while_blocked(self, args, sig):
        """Runs the command with --svg on a FIFO no one reads: the output's temporary file
        is written and waits to be renamed while the program blocks opening the FIFO.
        Sends sig then; returns the exit status and the folder's names."""
        fifo = os.path.join(self.dir, "picture.svg")
        os.mkfifo(fifo)
        p = subprocess.Popen(RUNNER + [CLI, *args, "--svg", fifo], stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=default_signals)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and not any(".arcuv-tmp-" in f for f in os.listdir(self.dir)):
            if p.poll() is not None:
                break
            time.sleep(0.01)
        if p.poll() is not None:
            self.fail("the program did not wait on the FIFO: exit %d, %r" % (p.returncode, p.stderr.read()))
        during = [f for f in os.listdir(self.dir) if ".arcuv-tmp-" in f]
        p.send_signal(sig)
        try:
            code = p.wait(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            raise
        p.stderr.close()
        os.remove(fifo)
        return code, during, os.listdir(self.dir)

    def test_a_signal_removes_the_temporary_file(self):
        out = os.path.join(self.dir, "out.csv")
        src = self.file("in.csv", LINE)
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(sig.name):
                with open(out, "w") as f:
                    f.write("old\n")
                code, during, after = self.written_while_blocked(["straighten", src, "-o", out], sig)
                self.assertEqual(len(during), 1, "one temporary file while blocked")
                self.assertEqual(code, 128 + sig)
                self.assertEqual(sorted(after), ["in.csv", "out.csv"], "no temporary file left")
                with open(out) as f:
                    self.assertEqual(f.read(), "old\n", "the old output stays")

    def test_a_full_disk_leaves_the_old_output(self):
        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # writes past the limit fail with EFBIG
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))
        out = os.path.join(self.dir, "out.csv")
        for args in (["straighten", "--count", "100000", self.file("in.csv", LINE), "-o", out],
                     ["grid-layout", self.file("big.obj", OBJ + b"# " + b"x" * 8000 + b"\n"), "-o", out]):
            with self.subTest(args[0]):
                with open(out, "w") as f:
                    f.write("old\n")
                p = subprocess.run(RUNNER + [CLI, *args], capture_output=True, timeout=120, preexec_fn=limited)
                self.assertEqual(p.returncode, 2, p.stderr)
                self.assertIn(b"cannot write: File too large", p.stderr)
                with open(out) as f:
                    self.assertEqual(f.read(), "old\n")
                self.assertEqual([f for f in os.listdir(self.dir) if ".arcuv-tmp-" in f], [])

if __name__ == "__main__":
    unittest.main(verbosity=2)
