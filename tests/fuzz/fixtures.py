"""Writes the named regression fixtures into the fuzz corpus: one input per mended fault,
named after what it guards, in the byte format fuzz_export.cpp reads. Every test run
replays them with the rest of the corpus, holding the library to the model.

    python3 tests/fuzz/fixtures.py          (rewrites tests/fuzz/corpus/*/<name>)
    python3 tests/fuzz/fixtures.py --check LIBRARY REPLAY_DIR
                                            (the fixtures suite: each committed fixture
                                            is what this file writes, and still reaches
                                            the case REACHES records for it, as its
                                            replay_<export> decodes and runs it)
"""
import os
import struct
import subprocess
import sys

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
NAN = float("nan")


def f(x):
    """A float by its exact bits (selector 2 of Input::f)."""
    return bytes([2]) + struct.pack(">I", struct.unpack("<I", struct.pack("<f", x))[0])


def byte(v):
    return bytes([v & 0xFF])


def count(n):
    return byte(n + 4)


def p2(u, v):
    return f(u) + f(v)


def points(*pts, same01=False, same23=False):
    """The four points of the per-point exports."""
    out = b"".join(p2(*p) for p in pts)
    return out + byte(1 if same01 else 0) + byte(1 if same23 else 0)


def chain(pts):
    """Count, points, and no duplicate runs."""
    return count(len(pts)) + b"".join(p2(*p) for p in pts) + byte(1) * max(len(pts) - 1, 0)


def smooth(uvs, pos, weight, cum3d0=None):
    out = chain(uvs) + b"".join(f(c) for p in pos for c in p) + f(weight)
    if uvs:
        out += byte(1) if cum3d0 is None else byte(0) + f(cum3d0)
    return out


def line(n, a, b=None):
    """A chain of n points (unread by the layout; a count below one, no points) and the
    two ends; b = a when omitted."""
    return (chain([(0, 0)] * n) if n > 0 else count(n)) + p2(*a) + (byte(1) if b is None else byte(0) + p2(*b))


def cli(args, text):
    """Arguments separated by NUL, 0xFF, then the CSV text (fuzz_cli.cpp's format)."""
    return b"\x00".join(a.encode() for a in args) + b"\xff" + text


LINE = [(0, 0), (1, 0), (3, 0), (4, 0)]
FIXTURES = {
    "smooth": {
        "smooth-n-below-one": count(-3),
        "smooth-zero-length-segment": smooth([(0, 0), (1, 0), (1, 0), (4, 0)], [(0, 0, 0), (1, 0, 0), (2, 0, 0), (3, 0, 0)], 0.0),
        "smooth-zero-3d-length": smooth(LINE, [(1, 1, 1)] * 4, 1.0),
        "smooth-target-past-end": smooth(LINE, [(0, 0, 0), (2, 0, 0), (3, 0, 0), (4, 0, 0)], 40.0),
        "smooth-nan-uv": smooth([(0, 0), (NAN, 0), (3, 0), (4, 0)], [(0, 0, 0), (2, 0, 0), (3, 0, 0), (4, 0, 0)], 0.5),
        "smooth-cum3d-start-not-zero": smooth(LINE, [(0, 0, 0), (2, 0, 0), (3, 0, 0), (4, 0, 0)], 1.0, cum3d0=0.5),
    },
    "propagate": {
        "propagate-n-below-one": count(-1),
        "propagate-ref-on-first-point": chain([(0.5, -1), (1, 1), (2, 0.25)]) + p2(9, 9) + byte(1) + byte(3) + byte(2),
        "propagate-zero-steps": chain([(0, 0), (1, 0), (2, 0)]) + p2(1, 2) + byte(0) + byte(0) + byte(1),
        "propagate-zero-chord": chain([(0, 0), (1, 1), (0, 0)]) + p2(1, 2) + byte(0) + byte(4) + byte(1),
    },
    "straighten": {
        "straighten-coincident-ends": line(5, (1, 2)),
        "straighten-one-point": line(1, (1, 2), (3, 4)),
        "straighten-n-below-one": line(-2, (1, 2), (3, 4)),
    },
    "auto_align": {
        "auto-align-coincident-ends": line(4, (1, 2)),
        "auto-align-one-point": line(1, (1, 2), (3, 4)),
        "auto-align-diagonal-rise-is-vertical": line(3, (0, 0), (2, 2)),
        "auto-align-diagonal-fall-is-horizontal": line(3, (0, 0), (2, -2)),
    },
    "vertex_angle": {
        "vertex-angle-cosine-past-one": points((0, 0), (3e-4, 1e-8), (1e-4, 0), (0, 0)),
        "vertex-angle-vertex-on-p1": points((1, 1), (2, 3), (1, 1), (0, 0)),
    },
    "point_on_arc": {
        "point-on-arc-nan-angle-still-writes": points((NAN, 2), (1, 1), (0, 0), (0, 0)),
    },
    "circle": {
        "circle-p1-p2-share-v": points((0, 0), (2, 0), (1, 1), (0, 0)),
        "circle-p2-p3-share-v": points((0, 1), (1, 0), (2, 0), (0, 0)),
        "circle-overflowing-squares": points((1e30, 0), (0, 1e30), (-1e30, 0), (0, 0)),
        "circle-steep-near-collinear": points((0, 0), (0.1, 100), (0.3, 200), (0, 0)),
    },
    "clockwise": {
        "clockwise-point-on-centre": points((1, 0), (0, 1), (-1, 0), (1, 0)),
        "clockwise-step-back-below-negative-u": points((-1, 1e-6), (-1, -1e-6), (0, -1), (0, 0)),
    },
    "cli": {
        "cli-typo-in-first-line": cli(["straighten"], b"0,O.3\n1,1\n"),
        "cli-bom-without-header": cli(["straighten"], b"\xef\xbb\xbf0,0\n1,1\n"),
        "cli-hex-bits-read-back": cli(["--hex", "--allow-nonfinite", "straighten"],
                                      b"u,v\n0x3ded288d,0x3f800000\n0x7fc00000,1\n"),
        "cli-nul-in-a-line": cli(["straighten"], b"0,0\n1\x00junk,1\n"),
        "cli-nonfinite-refused": cli(["straighten"], b"0,0\nnan,1\n1e39,2\n"),
        "cli-nonfinite-allowed": cli(["--allow-nonfinite", "straighten"], b"0,0\nnan,1\ninf,2\n"),
        "cli-double-dash": cli(["straighten", "--", "-dash.csv"], b""),
        "cli-repeated-option": cli(["straighten", "--count", "2", "--count", "5"], b""),
        "cli-negative-number-is-an-argument": cli(["circle", "-1", "0", "0", "1", "1", "0"], b""),
        "cli-five-fields-and-two-mixed": cli(["smooth", "--weight", "1"], b"0,0,0,0,0\n1,1\n"),
        "cli-long-line": cli(["straighten"], b"0,0\n" + b"9" * 5000 + b",x\n"),
    },
    "add_arc": {
        "add-arc-flag-low-byte-zero": points((1, 0), (0, 0), (0, 0), (0, 0)) + f(1.0) + byte(0),
        "add-arc-fold-above-four-pi": points((1, 0), (0, 0), (0, 0), (0, 0)) + f(13.0) + byte(1),
    },
}

# What each fixture must reach, in the words of its target's report (fuzz/report.hpp):
# the decoded input that makes it the case it is named for and, where that is the point,
# what the call gave. "key[i]" is the i-th element of a ';'-separated list.
REACHES = {
    "smooth": {
        "smooth-n-below-one": {"n": "-3"},
        "smooth-zero-length-segment": {"n": "4", "pts[1]": "1,0", "pts[2]": "1,0", "seg2d[2]": "0"},
        "smooth-zero-3d-length": {"n": "4", "cum3d[3]": "0"},
        "smooth-target-past-end": {"weight": "40", "cum2d[3]": "4", "out[1]": "27.9999981,0"},
        "smooth-nan-uv": {"pts[1]": "nan,0", "out[1]": "nan,nan"},
        "smooth-cum3d-start-not-zero": {"cum3d0": "0.5", "cum3d[0]": "0.5"},
    },
    "propagate": {
        "propagate-n-below-one": {"n": "-1"},
        "propagate-ref-on-first-point": {"ref": "0.5,-1", "pts[0]": "0.5,-1"},
        "propagate-zero-steps": {"n": "3", "steps": "0"},
        "propagate-zero-chord": {"pts[0]": "0,0", "pts[2]": "0,0", "steps": "4"},
    },
    "straighten": {
        "straighten-coincident-ends": {"n": "5", "a": "1,2", "b": "1,2"},
        "straighten-one-point": {"n": "1", "out": "1,2"},
        "straighten-n-below-one": {"n": "-2", "out": ""},
    },
    "auto_align": {
        "auto-align-coincident-ends": {"n": "4", "a": "1,2", "b": "1,2"},
        "auto-align-one-point": {"n": "1", "a": "1,2", "b": "3,4"},
        "auto-align-diagonal-rise-is-vertical": {"a": "0,0", "b": "2,2", "out": "1,0;1,1;1,2"},
        "auto-align-diagonal-fall-is-horizontal": {"a": "0,0", "b": "2,-2", "out": "0,-1;1,-1;2,-1"},
    },
    "vertex_angle": {
        "vertex-angle-cosine-past-one": {"p[2]": "9.99999975e-05,0", "result": "3.14159274"},
        "vertex-angle-vertex-on-p1": {"p[0]": "1,1", "p[2]": "1,1", "result": "nan"},
    },
    "point_on_arc": {
        "point-on-arc-nan-angle-still-writes": {"p[0]": "nan,2", "out": "nan,nan"},
    },
    "circle": {
        "circle-p1-p2-share-v": {"p[0]": "0,0", "p[1]": "2,0", "result": "1"},
        "circle-p2-p3-share-v": {"p[1]": "1,0", "p[2]": "2,0", "result": "1"},
        "circle-overflowing-squares": {"p[0]": "1.00000002e+30,0", "result": "0"},
        "circle-steep-near-collinear": {"p[1]": "0.100000001,100", "result": "0"},
    },
    "clockwise": {
        "clockwise-point-on-centre": {"p[0]": "1,0", "p[3]": "1,0"},
        "clockwise-step-back-below-negative-u": {"p[0]": "-1,9.99999997e-07", "p[1]": "-1,-9.99999997e-07",
                                                 "result": "0"},
    },
    "cli": {
        "cli-typo-in-first-line": {"parse": "ok", "chain": "refused"},
        "cli-bom-without-header": {"chain": "ok", "uv": "0,0;1,1"},
        "cli-hex-bits-read-back": {"chain": "ok", "uv": "0.115800001,1;nan,1"},
        "cli-nul-in-a-line": {"chain": "refused"},
        "cli-nonfinite-refused": {"allow": "0", "chain": "refused"},
        "cli-nonfinite-allowed": {"allow": "1", "chain": "ok", "uv": "0,0;nan,1;inf,2"},
        "cli-double-dash": {"parse": "ok", "args": "-dash.csv"},
        "cli-repeated-option": {"parse": "refused"},
        "cli-negative-number-is-an-argument": {"command": "circle", "args": "-1;0;0;1;1;0"},
        "cli-five-fields-and-two-mixed": {"command": "smooth", "chain": "refused", "chain_with_positions": "refused"},
        "cli-long-line": {"parse": "ok", "chain": "refused"},
    },
    "add_arc": {
        "add-arc-flag-low-byte-zero": {"positive": "0", "result": "-1.00000012"},
        "add-arc-fold-above-four-pi": {"arc": "13", "positive": "1", "result": "0.433800012"},
    },
}


def reported(library, replay_dir, export, path):
    """The report of one input, as key -> value."""
    run = subprocess.run([os.path.join(replay_dir, "replay_" + export), library, path], capture_output=True,
                         text=True, env=dict(os.environ, ARCUV_FUZZ_REPORT="1"))
    if run.returncode != 0:
        return None, "replay_%s failed (%d): %s" % (export, run.returncode, run.stderr.strip())
    line = run.stdout.split("\n")[0]
    return dict(word.split("=", 1) for word in line.split()), None


def value(report, key):
    """report[key], or the i-th element of a list for "key[i]"; None when absent."""
    if "[" not in key:
        return report.get(key)
    name, index = key[:-1].split("[")
    items = report.get(name, "").split(";")
    return items[int(index)] if int(index) < len(items) else None


def check(library, replay_dir):
    problems = []
    if {e: sorted(c) for e, c in FIXTURES.items()} != {e: sorted(c) for e, c in REACHES.items()}:
        problems.append("FIXTURES and REACHES name different fixtures")
    checked = 0
    for export, cases in FIXTURES.items():
        for name, data in cases.items():
            path = os.path.join(CORPUS, export, name)
            with open(path, "rb") as f:
                if f.read() != data:
                    problems.append("%s: the committed file is not what this encoder writes; run "
                                    "python3 tests/fuzz/fixtures.py" % path)
                    continue
            report, error = reported(library, replay_dir, export, path)
            if error:
                problems.append("%s: %s" % (name, error))
                continue
            for key, want in REACHES.get(export, {}).get(name, {}).items():
                got = value(report, key)
                if got != want:
                    problems.append("%s no longer reaches its case: %s is %r, not %r" % (name, key, got, want))
            checked += 1
    for p in problems:
        print(p)
    print("%d named fixtures reach their cases; %d problems" % (checked, len(problems)))
    return 1 if problems or not checked else 0


def main():
    if sys.argv[1:2] == ["--check"]:
        if len(sys.argv) != 4:
            sys.exit("usage: fixtures.py --check LIBRARY REPLAY_DIR")
        sys.exit(check(sys.argv[2], sys.argv[3]))
    written = 0
    for export, cases in FIXTURES.items():
        folder = os.path.join(CORPUS, export)
        os.makedirs(folder, exist_ok=True)
        for name, data in cases.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
            written += 1
    print("wrote %d named fixtures under %s" % (written, CORPUS))


if __name__ == "__main__":
    main()
