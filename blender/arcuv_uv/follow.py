"""Follow Island: after chains are laid out, the faces round them are re-flattened to
follow their 3D shape, the laid-out chains, the user's pinned UVs and the region's border
held, so that the region stays joined to the rest of its island. The re-flattening is the
layout helper's (arcuv_follow.hpp, through the Python binding's Library.follow): every
host lays a region out with the same arithmetic, and Blender's own Unwrap, its settings
and the mesh's selection are never touched.

The region is the faces within a number of rings of the chains (the redo panel's Rings,
RINGS by default), or with Whole Island every face the rings reach at all: ring 0 holds
the faces of the chains' corners, and each ring the faces the UV editor shows across an
edge of the last whose two ends have the same UVs (within LIMIT) on both sides, neither a
seam nor shared by more than two faces. Grown that way, every part of the region holds a
laid-out chain, and the region's cost follows the chains, not the island. Where the
region would flip a face, it is grown to twice the rings and solved again, up to the
whole island.

Round quads laid on grids the same holds, ring 0 being the grids' quads: the region grows
from them as they were before the layout (which writes no face outside the selection, so
that a face beside a grid is no longer joined to it), and every corner that was one UV
with a grid's is joined to it again, and held there.

A UV of the region is a vertex's corners whose UVs agree (within LIMIT), as the UV editor
joins them; it is held when one of its corners is laid out, pinned, on the region's
border with the rest of its island (a corner whose UV a face outside the region shares)
or on a cut whose sides are joined. The island's own border is free, as Unwrap leaves it:
the solve's conformal energy keeps it from shrinking. Each part of the region (its faces joined
through shared UVs) is solved on its own, in the image's pixel proportions and the
object's own space, as Unwrap measures; a face the solve names as flat in 3D, flipped or
folded has its UVs held and the part is solved again, a few times at most.

The promises are checked, not assumed: the held UVs are written back to the exact values
they had, and a region whose re-flattened faces would flip, or hold a non-finite UV, gets
its post-layout UVs back and is reported as not followed.
"""

import math

from . import measure
from .chains import LIMIT, close
from .library import arcuv
from .mesh import numpy

# The rings of faces round the chains that follow them by default: enough for a chain
# moved by a few faces' widths to be absorbed without a flip, and few enough that one
# grid row of 501 UVs re-flattens 8000 faces, not the whole grid's 250 000
# (bench/blender_bench.py's Follow Island cases time it). A region that flips grows to
# twice the rings until it does not.
RINGS = 8


def _area(uvs):
    """Twice the signed UV area of a face (the shoelace sum in its corner order), in
    double."""
    area = 0.0
    prev = uvs[-1]
    for cur in uvs:
        area += prev[0] * cur[1] - cur[0] * prev[1]
        prev = cur
    return area


def flipped(before, after):
    """Whether a face faces the other way from most of the region's UV area that did not
    before (a face the user left flipped is no fault of following), or a UV lost its
    finite value. (The solve keeps each part's orientation, so the region as a
    whole cannot come back mirrored.)"""
    total = math.fsum(after)
    if not math.isfinite(total):
        return True
    sign = 1.0 if total >= 0 else -1.0
    was = 1.0 if math.fsum(before) >= 0 else -1.0
    return any(a * sign < 0 and not b * was < 0 for a, b in zip(after, before))


class Seeds:
    """The faces of one edit mesh's chains and their UVs, found before the layout moves
    anything: where the region that follows them starts."""

    def __init__(self, obj, bm, uv_layer, shown, chains):
        self.obj, self.bm, self.layer, self.shown = obj, bm, uv_layer, shown
        self.chains = chains
        self.corners = []  # per chain, its corners (no two chains share a UV)
        self.uvs = {}  # per face of a chain's corner, its corners' UVs before the layout
        for chain in chains:
            corners = [loop for loops in chain.loops for loop in loops]
            self.corners.append(corners)
            for loop in corners:
                face = loop.face
                if face not in self.uvs:
                    self.uvs[face] = [l[uv_layer].uv[:] for l in face.loops]


class FaceSeeds:
    """The faces selected for the grid layout in one edit mesh and their corners' UVs as
    the layout read them (grid.Faces), before it moved any: the grids' faces are known
    only after it, and the region that follows them is grown from, and joined to, what
    the faces were."""

    def __init__(self, obj, bm, uv_layer, shown, read):
        self.obj, self.bm, self.layer, self.shown = obj, bm, uv_layer, shown
        self.read = read
        self.before = _ReadUVs(read)


class _ReadUVs:
    """Per corner of a selected face, its UV as grid.Faces read it, as a pair (get(loop),
    None for a corner of any other face). A face's pairs are made when one of its corners
    is first asked for: the region looks at its own faces and those round it, so what is
    made follows the region, not the selection."""

    def __init__(self, read):
        self.face = read.face  # ascending mesh face indices
        self.start = read.starts()
        self.uv = read.uv
        self.rows = {}  # face: {corner: its pair}, or None for a face not selected

    def __bool__(self):
        return len(self.face) > 0

    def get(self, loop, default=None):
        face = loop.face
        row = self.rows.get(face, False)
        if row is False:
            row = self.rows[face] = self._row(face)
        return default if row is None else row.get(loop, default)

    def _row(self, face):
        i = face.index
        k = int(numpy.searchsorted(self.face, i))
        if k == len(self.face) or self.face[k] != i:
            return None
        loops = face.loops[:]
        at = int(self.start[k])
        return dict(zip(loops, map(tuple, self.uv[at:at + len(loops)].tolist())))


class Region:
    """The faces that follow one edit mesh's laid-out chains or grids, grown ring by ring
    from their faces (see the module's opening), each part the rings reach from one chain
    or grid or several (joined where they meet) a component of its own, followed or taken
    back on its own. hold() pins the laid-out corners, the user's pinned ones and the
    border's for the solve, restore() gives them their exact UVs back,
    check() says which components followed and take_back() gives others the layout's UVs
    back. Made by of_chains() or of_faces()."""

    def __init__(self, obj, bm, layer, shown, seeds):
        self.obj, self.bm, self.layer, self.shown = obj, bm, layer, shown
        self.index = {}  # face: its place in faces
        self.faces, self.uvs, self.label = [], [], []
        self.link = list(range(seeds))  # union-find over the seeds (chains, or grids)
        self.corners = []  # the laid-out corners, held
        # Of the grids alone: per corner the layout may have moved, its UV before; per
        # vertex of a grid, its UVs before and after, [(before, after)]; and the grids'
        # faces whose every vertex is the grids' own, which the solve need not see.
        self.before, self.targets, self.inert = {}, {}, frozenset()
        self.levels = [[]]  # faces per ring; the last one reached, not yet part of it
        self.rings = -1
        self.areas_before = []  # per face, twice its signed UV area before the layout
        self.held = None
        self.joined = []  # (corner, its UV as laid out) of corners joined to a grid for the solve
        self.solved = set()  # the components that had free UVs to solve for
        self.refused = set()  # those of them the solve refused

    @classmethod
    def of_chains(cls, found, laid):
        """The region of the chains of found (Seeds) that were laid out."""
        self = cls(found.obj, found.bm, found.layer, found.shown, len(found.chains))
        mine = {id(chain) for chain in laid}
        keep = [k for k, chain in enumerate(found.chains) if id(chain) in mine]
        self.corners = [loop for k in keep for loop in found.corners[k]]
        level = self.levels[0]
        for k in keep:
            for loop in found.corners[k]:
                face = loop.face
                at = self.index.get(face)
                if at is None:
                    self._add(face, k, found.uvs[face], level)
                else:  # a face holding two chains joins them
                    self._join(k, self.label[at])
        return self

    @classmethod
    def of_faces(cls, found, indices, islands):
        """The region of the grids laid out of found (FaceSeeds): the quads of the mesh
        face indices given, of the layout's islands given beside them. Ring 0 is those
        quads, each grid (one island of the layout) a seed; every corner of a quad is
        held, and the corners of the faces round them that were joined to one before the
        layout are joined to it again, and held, for the solve. Quads inside the grids,
        every face round their vertices a grid's, are left out of the solve, which they
        could only pin."""
        bm, layer, read = found.bm, found.layer, found.read
        bm.faces.ensure_lookup_table()
        faces = [bm.faces[i] for i in indices.tolist()]
        laid = set(faces)
        # Each grid a seed, numbered from 0 in the layout's order.
        grids, number = numpy.unique(islands, return_inverse=True)
        self = cls(found.obj, bm, layer, found.shown, len(grids))
        self.before = before = found.before
        # Per quad, its corners' vertices and UVs as laid out, from the layout's own
        # arrays (the quads' corners in their faces' order, as read).
        rows = numpy.searchsorted(read.face, indices)
        corner = read.starts()[rows][:, None] + numpy.arange(4)
        verts = read.vertex[corner]
        # The quads with a vertex another face shares hold the solve; what was joined
        # to a grid there, before the layout and after, is what the faces beside it are
        # joined to again. A vertex is the grids' own when every face round it is a
        # grid's quad.
        if read.vertex_faces is not None:  # read in bulk: a large share of the mesh
            round_it = read.vertex_faces[verts]
            grids_at = numpy.bincount(verts.ravel(), minlength=len(read.vertex_faces))[verts]
        else:  # read through bmesh: few faces
            bm.verts.ensure_lookup_table()
            used, at = numpy.unique(verts.ravel(), return_inverse=True)
            at = at.reshape(verts.shape)
            round_it = numpy.array([len(bm.verts[i].link_faces) for i in used.tolist()], numpy.int64)[at]
            grids_at = numpy.bincount(at.ravel())[at]
        edge = grids_at != round_it
        beside = edge.any(axis=1)
        solving = [faces[i] for i in numpy.flatnonzero(beside).tolist()]
        self.inert = inert = laid.difference(solving)
        # Ring 0, the quads. Those inside the grids are never re-flattened, taken back or
        # compared corner by corner, so only the others' UVs are kept.
        self.faces = faces
        self.index = dict(zip(faces, range(len(faces))))
        self.label = number.tolist()
        self.levels[0] = list(faces)
        self.uvs = [None if face in inert else [l[layer].uv[:] for l in face.loops] for face in faces]
        # The grids' quads are held whole: a flip of theirs is the layout's, not the
        # solve's, so they are measured as laid out (twice the signed area, as _area
        # sums it, in the same order).
        u, v = (read.after[corner][:, :, axis].astype(numpy.float64) for axis in (0, 1))
        area = numpy.zeros(len(faces))
        for k in range(4):
            area = area + (u[:, k - 1] * v[:, k] - u[:, k] * v[:, k - 1])
        self.areas_before = area.tolist()
        self.corners = [l for f in solving for l in f.loops]
        targets = self.targets
        for f, on in zip(solving, edge[beside].tolist()):
            for l, shared in zip(f.loops, on):
                if shared:
                    uv = l[layer].uv[:]
                    pair = (before.get(l, uv), uv)
                    seen = targets.setdefault(l.vert, [])
                    if pair not in seen:
                        seen.append(pair)
        return self

    def _find(self, k):
        link = self.link
        while link[k] != k:
            link[k] = link[link[k]]
            k = link[k]
        return k

    def _join(self, a, b):
        a, b = self._find(a), self._find(b)
        if a != b:
            self.link[max(a, b)] = min(a, b)

    def _add(self, face, k, uvs, level):
        self.index[face] = len(self.faces)
        self.faces.append(face)
        self.uvs.append(uvs)
        self.label.append(k)
        level.append(face)

    def grow(self, rings):
        """Takes the region to rings rings (None: as far as they reach), reaching one
        ring further to know which components could grow still."""
        layer, shown, index, label = self.layer, self.shown, self.index, self.label
        # Round grids, the UVs before the layout: the grids' faces were joined to those
        # round them as they were, and the solve joins them again.
        before, inert = self.before, self.inert
        get = before.get
        while (rings is None or self.rings < rings) and self.levels[-1]:
            self.rings += 1
            level = []
            for face in self.levels[-1]:
                if face in inert:  # every face round it is a grid's already
                    continue
                k = label[index[face]]
                loops = face.loops[:]
                n = len(loops)
                for i, l in enumerate(loops):
                    if l.edge.seam:
                        continue
                    radial = l.link_loops
                    if len(radial) != 1:  # a border, or shared by more than two faces
                        continue
                    r = radial[0]
                    other = r.face
                    at = index.get(other)
                    if at is None:
                        if not shown(other):
                            continue
                    elif label[at] == k:
                        continue
                    # The other side's corners at this corner's vertex and the next one's,
                    # within LIMIT of this side's (written out: this is the region's
                    # hottest loop).
                    ra, rb = (r, r.link_loop_next) if r.vert == l.vert else (r.link_loop_next, r)
                    if before:
                        nxt = loops[(i + 1) % n]
                        (au, av), (bu, bv) = get(l) or l[layer].uv, get(nxt) or nxt[layer].uv
                        (cu, cv), (du, dv) = get(ra) or ra[layer].uv, get(rb) or rb[layer].uv
                    else:
                        (au, av), (bu, bv) = l[layer].uv, loops[(i + 1) % n][layer].uv
                        cu, cv = ra[layer].uv
                        du, dv = rb[layer].uv
                    if not (abs(au - cu) < LIMIT and abs(av - cv) < LIMIT and abs(bu - du) < LIMIT
                            and abs(bv - dv) < LIMIT):
                        continue
                    if at is None:
                        self._add(other, k, [c[layer].uv[:] for c in other.loops], level)
                    else:
                        self._join(k, label[at])
            self.levels.append(level)
        if rings is None:
            self.rings = max(self.rings, 0)

    def region_faces(self):
        """The faces within the rings (not the last ring reached beyond them)."""
        count = sum(len(level) for level in self.levels[:self.rings + 1])
        return self.faces[:count]

    def growable(self):
        """The components that reach beyond the rings."""
        return {self._find(self.label[self.index[f]]) for f in self.levels[self.rings + 1]} \
            if len(self.levels) > self.rings + 1 else set()

    def solving(self):
        """The faces the solve re-flattens: the region's, but for the grids' inner
        quads."""
        faces = self.region_faces()
        return [f for f in faces if f not in self.inert] if self.inert else faces

    def hold(self):
        """Holds the laid-out corners (with their UVs as the layout left them), the user's
        pinned corners in the region and its border: each corner whose UV a face outside
        the region shares, so that the region stays joined to what is round it, and each
        on a seam whose sides' UVs are joined. Round grids, a corner that was one UV with a
        grid's corner before the layout (a face beside the grid that the layout did not
        write) is joined to it again, and held there. No pin flag is set: the held corners
        are the solve's input."""
        layer, targets, before = self.layer, self.targets, self.before
        region = set(self.region_faces())
        hold = [(loop, loop[layer].uv[:], loop[layer].pin_uv) for loop in self.corners]
        held = set(self.corners)
        self.joined = joined = []
        seen = set()
        # Vertex by vertex: whether it lies on a joined cut, and its corners' UVs in
        # faces outside the region (most have none).
        for face in self.solving():
            for v in face.verts:
                if v in seen:
                    continue
                seen.add(v)
                corners = v.link_loops
                cut = _on_joined_cut(v, layer)
                outside = () if region.issuperset(v.link_faces) else \
                    [c[layer].uv[:] for c in corners if c.face not in region]
                grid = targets.get(v)
                for c in corners:
                    if c in held or c.face not in region:
                        continue
                    data = c[layer]
                    if grid and not data.pin_uv:
                        was = before.get(c) or data.uv[:]
                        to = next((after for uv, after in grid if close(was, uv)), None)
                        if to is not None:
                            now = data.uv[:]
                            if now != to:
                                joined.append((c, now))
                                data.uv = to
                            hold.append((c, to, False))
                            held.add(c)
                            continue
                    if data.pin_uv or cut or (outside and any(close(data.uv, o) for o in outside)):
                        hold.append((c, data.uv[:], data.pin_uv))
                        held.add(c)
        self.held = hold

    def restore(self):
        """The held corners get their exact UVs back (the pixel proportions' scaling
        would otherwise round them)."""
        layer = self.layer
        for loop, uv, _ in self.held or ():
            loop[layer].uv = uv

    def check(self):
        """{component: whether it followed}: True when it was solved and no face of it
        flips (or, with no free UV, its corners were joined to a grid again), False when
        the solve refused it or a face flips, None when it had nothing to follow with
        (every corner held where it was, or the grids' own quads alone)."""
        layer, uvs, before, inert = self.layer, self.uvs, self.before, self.inert
        faces = self.region_faces()
        areas = self.areas_before
        if before:
            areas.extend(_area([before.get(l, uv) for l, uv in zip(faces[at].loops, uvs[at])])
                         for at in range(len(areas), len(faces)))
        else:
            areas.extend(_area(uvs[at]) for at in range(len(areas), len(faces)))
        parts = {}
        for at in range(len(faces)):
            parts.setdefault(self._find(self.label[at]), []).append(at)
        joined = {self._find(self.label[self.index[loop.face]]) for loop, _ in self.joined}
        result = {}
        for k, members in parts.items():
            if k not in self.solved:
                # No free UV: followed all the same where corners were joined to a grid
                # again (a face beside it, every corner a grid's), else nothing to follow.
                result[k] = True if k in joined else None
                continue
            if k in self.refused:
                result[k] = False
                continue
            after = []
            for at in members:
                if faces[at] in inert:  # left out of the solve, as laid
                    after.append(areas[at])
                    continue
                after.append(_area([l[layer].uv[:] for l in faces[at].loops]))
            result[k] = not flipped([areas[at] for at in members], after)
        return result

    def take_back(self, components=None):
        """Gives the faces of these components (None: all) their UVs as the layout left
        them: the layout moved only chain corners, so every other corner returns to the UV
        read before it (round grids, read after the layout), the held ones to the UVs held
        for them, and those joined to a grid to their own."""
        layer = self.layer
        gone = lambda at: components is None or self._find(self.label[at]) in components
        for at, face in enumerate(self.region_faces()):
            if face not in self.inert and gone(at):
                for loop, uv in zip(face.loops, self.uvs[at]):
                    loop[layer].uv = uv
        for loop, uv, _ in self.held:
            if gone(self.index[loop.face]):
                loop[layer].uv = uv
        for loop, uv in self.joined:
            if gone(self.index[loop.face]):
                loop[layer].uv = uv

    def reaches_all(self, component):
        """Whether a component holds every face its rings reach."""
        return component not in self.growable()


def _on_joined_cut(vert, layer):
    """Whether a vertex lies on an edge the region cuts (a seam, or one of more than two
    faces) whose sides' UVs are joined: the region may hold both sides, and solved apart
    they would tear."""
    for edge in vert.link_edges:
        if not (edge.seam or edge.is_manifold or edge.is_boundary or edge.is_wire):
            return True  # more than two faces
        if edge.seam and edge.is_manifold:
            l, r = edge.link_loops
            ra, rb = (r, r.link_loop_next) if r.vert == l.vert else (r.link_loop_next, r)
            if close(l[layer].uv, ra[layer].uv) and close(l.link_loop_next[layer].uv, rb[layer].uv):
                return True
    return False


def follow(lib, objects, found, rings=RINGS, whole=False, aspects=None):
    """Re-flattens the regions round every object's laid-out chains or grids.

    lib: the arcuv.Library whose helper solves; objects: every edit mesh as (object,
    bmesh); found[obj]: its Region of the laid-out chains or grids; aspects[obj]: the image
    aspect they were laid out in (the solve measures in the same). Call it after the
    layout. Returns (followed whole, followed within the rings, not followed, the rings),
    counting components."""
    todo = [found[obj] for obj, _ in objects if found.get(obj)]
    if not todo:
        return 0, 0, 0, rings
    want = None if whole else rings
    while True:
        for region in todo:
            region.grow(want)
        _reflatten(lib, todo, aspects or {})
        results = [region.check() for region in todo]
        # While a component that failed could grow, every region is taken back and
        # solved again with twice the rings; then the components that fail are.
        if want is not None and any(ok is False and k in region.growable()
                                    for region, result in zip(todo, results) for k, ok in result.items()):
            for region in todo:
                region.take_back()
            want *= 2
            continue
        for region, result in zip(todo, results):
            failed = {k for k, ok in result.items() if ok is False}
            if failed:
                region.take_back(failed)
        break
    whole_count = bounded = not_followed = 0
    for region, result in zip(todo, results):
        for k, ok in result.items():
            if ok is None:  # nothing round it to follow
                continue
            if not ok:
                not_followed += 1
            elif region.reaches_all(k):
                whole_count += 1
            else:
                bounded += 1
    return whole_count, bounded, not_followed, want


# The times a part is solved again, the faces its solve found flat, flipped or folded held
# each time, before the part is given up: a few rounds hold the slivers at a pole or a
# seam and the faces beside a chain moved far; a region that folds as a whole is not
# chased round after round.
RETRIES = 8


def _reflatten(lib, todo, aspects):
    """Every region's parts re-flattened round their held corners, the held corners given
    their exact UVs back after."""
    for region in todo:
        region.hold()
        region.solved, region.refused = set(), set()
    try:
        for region in todo:
            faces = region.solving()
            if faces:
                pixels = measure.Pixels(aspects.get(region.obj, 1.0))
                parts = {}
                for face in faces:
                    parts.setdefault(region._find(region.label[region.index[face]]), []).append(face)
                for k, part in parts.items():
                    _solve(lib, region, k, part, pixels)
    finally:
        for region in todo:
            region.restore()


def _solve(lib, region, k, faces, pixels):
    """One part of a region (component k), solved by solve_part round the region's held
    corners and the pins: region.solved gains k when it had free UVs, region.refused
    when the solve refused it."""
    held_corners = {loop for loop, _, _ in region.held}
    layer = region.layer
    got = solve_part(lib, faces, layer, lambda loop: loop in held_corners or loop[layer].pin_uv, pixels)
    if got is not None:
        region.solved.add(k)
    if got is False:
        region.refused.add(k)


def solve_part(lib, faces, layer, held_test, pixels):
    """Re-flattens faces (one part, joined through shared UVs): its UVs (each vertex's
    corners whose UVs agree), their 3D positions (object space) and which are held (a UV
    with a corner held_test(corner) holds), solved by the helper in pixels' proportions;
    the free UVs written to their corners. Returns the UVs it moved (0 or more), False
    when the solve refused the part (nothing written), None when it had no free UV. The
    faces the solve finds flipped or folded (or the one it names flat in 3D) are held and
    the part solved again, up to RETRIES times."""
    uvs, positions, held, corners_of, first_uv = [], [], [], [], []
    by_vertex = {}
    exact = {}  # (vertex, UV): its UV's number, so that most corners need no search
    starts, corners = [0], []
    for face in faces:
        for loop in face.loops:
            uv = loop[layer].uv[:]
            vert = loop.vert
            g = exact.get((vert, uv))
            if g is None:
                groups = by_vertex.setdefault(vert, [])
                g = next((k for k in groups if close(first_uv[k], uv)), None)
                if g is None:
                    g = len(uvs)
                    groups.append(g)
                    uvs.append(pixels.point(uv))
                    first_uv.append(uv)
                    positions.append(vert.co[:])
                    held.append(False)
                    corners_of.append([])
                exact[(vert, uv)] = g
            corners_of[g].append(loop)
            if not held[g] and held_test(loop):
                held[g] = True
            corners.append(g)
        starts.append(len(corners))
    if all(held):
        return None
    np = numpy
    given = np.array(uvs, np.float32).reshape(-1, 2)
    pos = np.array(positions, np.float32).reshape(-1, 3)
    pair = (np.array(starts, np.int32), np.array(corners, np.int32))
    flags = np.array(held, np.uint8)
    for _ in range(RETRIES + 1):
        try:
            got = lib.follow(given, pos, pair, flags)
            break
        except arcuv.FollowError as e:
            if e.status not in (arcuv.FollowStatus.FLAT_FACE, arcuv.FollowStatus.FLIPPED,
                                arcuv.FollowStatus.FOLDED) or e.face < 0:
                return False
            for f in getattr(e, "faces", None) or [e.face]:  # every face that flips or folds, at once
                flags[pair[1][starts[f]:starts[f + 1]]] = 1
            if flags.all():
                return False
    else:
        return False
    original = np.array(first_uv, np.float32).reshape(-1, 2)
    back = pixels.back(got, given, original)
    moved = 0
    for g in np.flatnonzero(flags == 0).tolist():
        uv = (float(back[g][0]), float(back[g][1]))
        loops = [loop for loop in corners_of[g] if loop[layer].uv[:] != uv]
        for loop in loops:
            loop[layer].uv = uv
        moved += bool(loops)
    return moved


def uv_parts(faces, layer):
    """The faces in parts joined through shared UVs (a vertex's corners whose UVs agree
    within LIMIT), each in the faces' order, the parts in the order of their first face."""
    link = list(range(len(faces)))

    def find(k):
        while link[k] != k:
            link[k] = link[link[k]]
            k = link[k]
        return k
    at = {face: k for k, face in enumerate(faces)}
    for k, face in enumerate(faces):
        for loop in face.loops:
            uv = loop[layer].uv
            for other in loop.vert.link_loops:
                j = at.get(other.face)
                if j is not None and j != k and close(other[layer].uv, uv):
                    a, b = find(k), find(j)
                    if a != b:
                        link[max(a, b)] = min(a, b)
    parts = {}
    for k, face in enumerate(faces):
        parts.setdefault(find(k), []).append(face)
    return list(parts.values())
