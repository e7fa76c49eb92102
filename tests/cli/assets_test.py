"""grid-layout as a batch job runs it, on OBJ files nobody here wrote: every OBJ of
Debian's assimp-testmodels and of the Minetest mods (homedecor, 3d-armor, pipeworks and
what they bring), in one call with --output-dir. For each file:
- exactly one summary line, and the outcome it names is what happened: written with
  every island laid, written with some refused (status 3), written unchanged (nothing to
  lay), or nothing written (no island laid, status 1; bad input, status 2, with its line
  and column where the file has them);
- a written file has every line that is not a vt line byte for byte, and each changed vt
  line changed only in its two numbers;
- it is the one-file call's output, bytes and status;
- no face anywhere in it is flipped or collapsed (its signed UV area, a corner being a
  (v, vt) pair, keeps its sign, but for a quad folded over against its island, which
  is laid the island's way);
- the faces that are not quads whose corners moved are the number the summary gives;
- every quad whose corners moved lies on a grid: its corners on two u values and two v
  values; every island whose UVs moved keeps its UV area (the quads joined through
  shared vts, each cell once);
- laid again, it is written again byte for byte;
and the call's status is the worst of the files'. The same again with --follow, the faces
round the grids laid out again to follow them: every check above holds, the faces that
followed (a vt of no quad moved) and those that only had corners moved are the numbers the
summary gives, no vt moved that the follow promises to hold (one on the UV border, one
whose corners lie at two 3D positions, one of a face naming a vt twice), and laid and
followed again, only followed vts move, by a float step or so. Prints the counts per
outcome, the islands refused by reason, and per package the islands laid and refused,
the faces flipped, the faces that are not quads moved and followed (as the summaries
said) and the files a second run changed.

Environment: ARCUV_CLI, the built program.
"""
import collections
import os
import re
import subprocess
import sys
import tempfile
import unittest

from obj_faces import facing, quad_islands, signed_area

CLI = os.path.abspath(os.environ["ARCUV_CLI"])
PACKAGES = ["assimp-testmodels", "minetest-mod-homedecor", "minetest-mod-3d-armor", "minetest-mod-pipeworks",
            "minetest-mod-basic-materials", "minetest-mod-unifieddyes"]
OUTCOMES = {  # how a file's summary line ends or reads, its status, whether it is written
    "done": (0, True), "partly": (3, True), "unchanged": (0, True), "no island": (1, False), "bad input": (2, False)}
SEVERITY = [0, 3, 1, 2]


package_of = {}


def corpus():
    files = []
    for package in PACKAGES:
        p = subprocess.run(["dpkg", "-L", package], capture_output=True, text=True)
        if p.returncode != 0:
            sys.exit("error: the Debian package %s is not installed; the assets suite reads its OBJ files "
                     "(scripts/setup.sh installs it, as root)" % package)
        found = [f for f in p.stdout.split("\n") if f.lower().endswith(".obj") and os.path.isfile(f)]
        for f in found:
            package_of.setdefault(f, package)
        files += found
    return sorted(set(files))


def outcome(line):
    if line.endswith("; not written"):
        return "bad input"
    if "nothing written" in line:
        return "no island"
    if "nothing to lay" in line:
        return "unchanged"
    m = re.search(r": laid (\d+) of (\d+) islands? on grids", line)
    if not m:
        return None
    return "done" if m.group(1) == m.group(2) else "partly"


def lines(data):
    return re.split(rb"\r\n|\n|\r", data)


def faces_and_uvs(data, positions=None):
    """The faces' vt indexes (0-based, those with UVs only) and the vt values of an OBJ;
    with positions a list, each such face's v indexes are appended to it."""
    vs, vts, faces = 0, [], []
    for raw in lines(data):
        words = raw.split(b"#", 1)[0].split()
        if not words:
            continue
        if words[0] == b"v":
            vs += 1
        elif words[0] == b"vt":
            vts.append((float(words[1]), float(words[2]) if len(words) > 2 else 0.0))
        elif words[0] == b"f":
            corner, at = [], []
            for w in words[1:]:
                parts = w.split(b"/")
                if len(parts) < 2 or not parts[1]:
                    corner = None
                    break
                t, p = int(parts[1]), int(parts[0])
                corner.append(t - 1 if t > 0 else len(vts) + t)
                at.append(p - 1 if p > 0 else vs + p)
            if corner:
                faces.append(corner)
                if positions is not None:
                    positions.append(at)
    return faces, vts


def v_values(data):
    """The v lines' x, y, z as text: a vt's corners agree in 3D where these do."""
    return [tuple(raw.split(b"#", 1)[0].split()[1:4]) for raw in lines(data) if raw.split()[:1] == [b"v"]]


def others_said(summary):
    """What the summary says became of the faces that are not quads: how many followed
    the grids and how many had corners moved (0 where it says nothing)."""
    said = {"followed the grids": 0, "had corners moved": 0}
    for part in summary.split("; ")[1:]:
        m = re.match(r"(\d+) (?:faces? that (?:is|are) not (?:a )?quads? )?(followed the grids|had corners moved)", part)
        if m:
            said[m.group(2)] = int(m.group(1))
    return said


def check_laid(test, faces, before, after, summary, held=None):
    """The layout's invariants on one written file; returns (faces flipped, faces that
    are not quads moved, of those followed). held, with --follow, is per vt whether the
    follow holds it whatever the rings (a vt of no quad that must not move)."""
    flipped = others_moved = followed = 0
    moved_vt = [before[t] != after[t] for t in range(len(before))]
    in_quad = {t for f in faces if len(f) == 4 for t in f}
    for f, want in zip(faces, facing(faces, before, after)):
        now = signed_area(after, f)
        if want != 0 and not (now != 0 and (now > 0) == (want > 0)):
            flipped += 1
        if len(f) != 4 and any(moved_vt[t] for t in f):
            others_moved += 1
            followed += any(moved_vt[t] and t not in in_quad for t in f)
    said = others_said(summary)
    test.assertEqual((said["followed the grids"], said["had corners moved"]), (followed, others_moved - followed),
                     "faces that are not quads followed and moved, as said: " + summary)
    if held is None:
        test.assertEqual(followed, 0, "without --follow only a grid's vts move")
    else:
        moved_held = [t + 1 for t in range(len(before)) if moved_vt[t] and t not in in_quad and held[t]]
        test.assertEqual(moved_held, [], "vts the follow holds, moved")
    root = quad_islands(faces, len(before))
    quads = [f for f in faces if len(f) == 4 and len(set(f)) == 4]
    area = collections.defaultdict(lambda: [0.0, 0.0])
    cells = set()
    for q in quads:
        if not any(moved_vt[t] for t in q):
            continue
        test.assertTrue(len({after[t][0] for t in q}) == 2 and len({after[t][1] for t in q}) == 2,
                        "a laid quad on two u and two v values: %r" % [after[t] for t in q])
        cell = frozenset(q)
        if cell in cells:
            continue  # stacked on a cell counted already
        cells.add(cell)
        r = area[root(q[0])]
        r[0] += abs(signed_area(before, q))
        r[1] += abs(signed_area(after, q))
    for was, now in area.values():
        test.assertLessEqual(abs(now - was), 1e-4 * was + 1e-12, "an island's UV area kept")
    return flipped, others_moved, followed


def held_by_follow(faces, at, v, n):
    """Per vt, whether --follow holds it whatever the rings: with corners at two 3D
    positions, or in a face naming a vt twice."""
    held = [False] * n
    where = collections.defaultdict(set)
    for f, p in zip(faces, at):
        if len(set(f)) < len(f):
            for t in f:
                held[t] = True
        for k, t in enumerate(f):
            where[t].add(v[p[k]] if 0 <= p[k] < len(v) else None)
    for t, places in where.items():
        held[t] |= len(places) > 1
    return held


VT = re.compile(rb"^(\s*vt\s+)(\S+)(\s+)(\S+)(.*)$")


class Assets(unittest.TestCase):
    def test_batch_on_real_assets(self):
        self.lay_corpus([])

    def test_batch_on_real_assets_followed(self):
        self.lay_corpus(["--follow"])

    def lay_corpus(self, options):
        follow = "--follow" in options
        files = corpus()
        self.assertGreaterEqual(len(files), 200, "the packages' OBJ files")
        names = [os.path.basename(f) for f in files]
        self.assertEqual(len(set(names)), len(names), "each file has a name of its own in --output-dir")
        with tempfile.TemporaryDirectory() as out:
            p = subprocess.run([CLI, "grid-layout", *options, "--quiet", *files, "--output-dir", out],
                               capture_output=True, timeout=600)
            err = p.stderr.decode("utf-8")
            said = collections.defaultdict(list)
            for line in err.strip().split("\n")[:-1]:
                m = re.match(r"arcuv: grid-layout: (/.+?\.obj):", line, re.I)
                self.assertTrue(m, "a line that names its file: %r" % line)
                said[m.group(1)].append(line)
            counts = collections.Counter()
            per = collections.defaultdict(collections.Counter)
            worst = 0
            checked_vt = 0
            for path in files:
                with self.subTest(path):
                    self.assertEqual(len(said[path]), 1, "one summary line: %r" % said[path])
                    kind = outcome(said[path][0])
                    self.assertIsNotNone(kind, said[path][0])
                    counts[kind] += 1
                    status, written = OUTCOMES[kind]
                    if SEVERITY.index(status) > SEVERITY.index(worst):
                        worst = status
                    target = os.path.join(out, os.path.basename(path))
                    self.assertEqual(os.path.exists(target), written)
                    single = subprocess.run([CLI, "grid-layout", *options, "--quiet", path], capture_output=True,
                                            timeout=120)
                    self.assertEqual(single.returncode, status, single.stderr[-300:])
                    if kind == "bad input":
                        self.assertRegex(said[path][0], re.escape(path) + r"(:\d+:\d+)?: ")
                    if not written:
                        continue
                    with open(path, "rb") as f:
                        before = f.read()
                    with open(target, "rb") as f:
                        after = f.read()
                    self.assertEqual(after, single.stdout, "the one-file call's bytes")
                    if kind == "unchanged":
                        self.assertEqual(after, before)
                        continue
                    a, b = lines(before), lines(after)
                    self.assertEqual(len(a), len(b))
                    for x, y in zip(a, b):
                        if x == y:
                            continue
                        mx, my = VT.match(x), VT.match(y)
                        self.assertTrue(mx and my, "only vt lines change: %r -> %r" % (x[:80], y[:80]))
                        self.assertEqual((mx.group(1), mx.group(3), mx.group(5)), (my.group(1), my.group(3), my.group(5)),
                                         "only the two numbers of a vt line change")
                        float(my.group(2)), float(my.group(4))
                        checked_vt += 1
                    at = []
                    faces, uv_before = faces_and_uvs(before, at)
                    _, uv_after = faces_and_uvs(after)
                    held = held_by_follow(faces, at, v_values(before), len(uv_before)) if follow else None
                    flipped, others_moved, followed = check_laid(self, faces, uv_before, uv_after, said[path][0], held)
                    self.assertEqual(flipped, 0, "faces flipped")
                    per[package_of[path]]["flipped"] += flipped
                    per[package_of[path]]["others moved"] += others_moved
                    per[package_of[path]]["followed"] += followed
            self.assertEqual(p.returncode, worst, err[-300:])
            summary = err.strip().split("\n")[-1]
            self.assertTrue(summary.startswith("arcuv: grid-layout: %d files: %d done" %
                                               (len(files), counts["done"] + counts["unchanged"])), summary)

            # Laid again, followed or not, nothing changes: every file written is written
            # again byte for byte (the re-flattening keeps what is within a few float steps
            # of its result); where one is not, what moved is shown.
            again = os.path.join(out, "again")
            os.mkdir(again)
            laid = sorted(os.path.join(out, f) for f in os.listdir(out) if f.lower().endswith(".obj"))
            subprocess.run([CLI, "grid-layout", *options, "--quiet", *laid, "--output-dir", again], capture_output=True,
                           timeout=600)
            moved = []
            by_name = {os.path.basename(f): f for f in files}
            for f in laid:
                second = os.path.join(again, os.path.basename(f))
                with open(f, "rb") as a:
                    first = a.read()
                if os.path.exists(second):
                    with open(second, "rb") as b:
                        if first == b.read():
                            continue
                moved.append(os.path.basename(f))
                per[package_of[by_name[os.path.basename(f)]]]["changed again"] += 1
            self.assertEqual(moved, [], "files a second run changed, or did not write")

            # What was refused, island by island, for the record.
            loud = subprocess.run([CLI, "grid-layout", *options, *files, "--output-dir", out], capture_output=True,
                                  timeout=600)
            reasons = collections.Counter()
            for line in loud.stderr.decode("utf-8").split("\n"):
                m = re.search(r"^arcuv: grid-layout: (/.+?\.obj): island \d+ .*?\): (laid on a|refused: [^0-9(]+)", line,
                              re.I)
                if m:
                    reason = re.sub(r" (at|line|vt)$", "", m.group(2).strip())
                    reason = "laid" if reason == "laid on a" else reason
                    reasons[reason] += 1
                    per[package_of[m.group(1)]]["laid" if reason == "laid" else "refused"] += 1
                    per[package_of[m.group(1)]][reason] += reason != "laid"
                    if "even when followed" in line:
                        reasons[re.sub(r".*\)( would \w+ even when followed)$", r"refused:\1", line)] += 1
        print("grid-layout %s: %d OBJ files: %s" % (" ".join(options) or "(without --follow)", len(files),
                                                  ", ".join("%d %s" % (counts[k], k) for k in OUTCOMES)))
        print("islands: " + ", ".join("%d %s" % (n, r) for r, n in reasons.most_common()))
        print("%d changed vt lines checked; laid again, %d of %d files unchanged" % (checked_vt, len(laid) - len(moved),
                                                                                    len(laid)))
        for package in PACKAGES:
            c = per[package]
            print("%s: %d islands laid, %d refused (%s); %d faces flipped; %d faces that are not quads moved, "
                  "%d of them followed, as the summaries said; %d files changed by a second run" % (
                      package, c["laid"], c["refused"],
                      ", ".join("%d %s" % (n, r) for r, n in sorted(c.items()) if r.startswith("refused:")) or "none",
                      c["flipped"], c["others moved"], c["followed"], c["changed again"]))

if __name__ == "__main__":
    unittest.main(verbosity=2)
