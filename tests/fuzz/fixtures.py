"""Writes the named regression fixtures into the fuzz corpus: one input per mended fault,
named after what it guards, in the byte format fuzz_export.cpp reads. Every test run
replays them with the rest of the corpus, holding the library to the model.

    python3 tests/fuzz/fixtures.py          (rewrites tests/fuzz/corpus/*/<name>)
"""
import os
import struct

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
    """A chain of n points (unread by the layout) and the two ends; b = a when omitted."""
    return chain([(0, 0)] * max(n, 0)) + p2(*a) + (byte(1) if b is None else byte(0) + p2(*b))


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
        "cli-hex-bits-read-back": cli(["--hex", "straighten"], b"u,v\n0x3ded288d,0x3f800000\n0x7fc00000,1\n"),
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


def main():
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
