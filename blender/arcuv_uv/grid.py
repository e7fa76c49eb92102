"""Lay Quads on Grid: the selected faces of one edit mesh as the grid layout takes them.

The selection is faces: with UV sync off, the shown faces whose UVs are all selected in
the UV editor; with it on, the selected faces (from 5.0 the UV editor's own face selection
while it is valid). A UV is the corners of one mesh vertex, among the selected faces,
holding the very same UV bits (0.0 and -0.0 alike), so that the faces keep together where
they met and nothing outside the selection is written. The quads among them go to the
layout in one call (it finds their islands itself, and tells each UV its island); the
other faces are counted and left, though their corners on a laid UV move with it. UVs
are numbered by first appearance in the mesh's face order, never from the active
element, so another active face gives the same bits.

What is read follows the selection. A few faces (up to a quarter of the mesh's, or
BMESH_READ_LEAST) are read through bmesh, holding nothing of the rest. More are read from
the edit mesh written out, one array at a time in its smallest type, each reduced at once
to the selected faces' corners; the written mesh goes before the layout. Either way the
same arrays come out, and the UVs are numbered, laid and written back from them alike:
in bulk, with NumPy, and only the corners that moved are written.
"""

import array
import itertools
import operator

from . import mesh, selection
from .library import arcuv

# Up to this many selected faces, or a quarter of the mesh's, the selection is read
# through bmesh (cheaper for a few, and holding nothing of the mesh); more, from the mesh
# written out, whose copy is then at most four times the selection.
BMESH_READ_LEAST = 4096
BMESH_SHARE = 4

# Faces written back a block at a time, their new UVs made Python values for the block
# alone.
BLOCK = 1 << 14


def _face_test(bm, uv_layer, sync):
    """Whether a shown face is selected, as the UV editor of this generation keeps it."""
    if not sync:
        if selection.PER_CORNER:
            return lambda f: all(l.uv_select_vert for l in f.loops)
        return lambda f: all(l[uv_layer].select for l in f.loops)
    if selection.PER_CORNER and bm.uv_select_sync_valid:
        return lambda f: f.uv_select
    return lambda f: f.select


class Outcome:
    """What one call did, over its meshes: islands laid (moved), their quads, islands
    already on their grids, refusals [(status, mesh vertex, quads round it)], faces that
    are not quads, UVs moved, and selected faces; laid_faces: per edit mesh (its bmesh),
    a sorted array of the face indices of every quad on an island laid, and laid_islands
    beside it, per such quad its island's number in the layout's order; read: per edit
    mesh, its selected faces as read before the layout (Faces)."""

    def __init__(self):
        self.laid = self.quads = self.unchanged = self.not_quads = self.uvs = self.faces = 0
        self.outside = 0  # laid islands that now leave the 0-1 square
        self.refused = []
        self.laid_faces, self.laid_islands, self.read = {}, {}, {}


def refusal_text(status, vertex, around, others=(0, 0)):
    """A refused island in the report's words, at its mesh vertex; for a pole, what is
    round it: its quads, and others = (triangles, other faces that are not quads)."""
    if status is None:
        return "no finite layout (at vertex %d)" % vertex
    if status == arcuv.GridLayoutStatus.POLE:
        tris, ngons = others
        words = "%d %s" % (around, "quad" if around == 1 else "quads")
        if tris:
            words += (", " if ngons else " and ") + ("a triangle" if tris == 1 else "%d triangles" % tris)
        if ngons:
            words += " and %d %s" % (ngons, "other face" if ngons == 1 else "other faces")
        return "a pole at vertex %d (%s around it)" % (vertex, words)
    words = arcuv._grid.MESSAGES[status]
    return words + (" (at vertex %d)" % vertex if vertex >= 0 else "")


def first_face(bm, uv_layer, sync):
    """The first selected face in the mesh's order, or None."""
    shown, picked = mesh.shown_test(sync), _face_test(bm, uv_layer, sync)
    return next((f for f in bm.faces if shown(f) and picked(f)), None)


class Faces:
    """The selected faces' corners, in the mesh's face order and each face's own: face
    (each selected face's index in the mesh), size (its corners), and per corner vertex
    (int32), uv (float32 pairs) and pin; and where read in bulk with positions, positions
    (every mesh vertex's object-space position, else None), with counts, vertex_faces
    (per mesh vertex the faces round it, else None). After the layout, with follow
    (lay_out), after: per corner its UV as the layout left it."""

    vertex_faces = after = None

    @classmethod
    def read(cls, bm, uv_layer, sync, positions=False, counts=False):
        bm.faces.index_update()
        bm.verts.index_update()
        picked = _few_faces(bm, uv_layer, sync)
        if picked is not None:
            return cls._from_bmesh(bm, picked, uv_layer)
        return cls._from_written(bm, uv_layer, sync, positions, counts)

    def starts(self):
        """Per selected face, the index of its first corner."""
        return mesh.numpy.cumsum(self.size, dtype=mesh.numpy.int64) - self.size

    def faces_at(self, ks):
        """The BMFaces of the selected faces ks (ascending), in that order."""
        if self.picked is not None:
            return [self.picked[k] for k in ks.tolist()]
        seq = self.bm.faces
        if len(ks) == len(seq):  # every face of the mesh, in its order
            return seq
        seq.ensure_lookup_table()
        return [seq[i] for i in self.face[ks].tolist()]

    @classmethod
    def _from_bmesh(cls, bm, picked, uv_layer):
        np = mesh.numpy
        self = cls()
        self.bm, self.picked, self.positions = bm, picked, None
        # Gathered into typed arrays as read: a Python value per corner would hold ten
        # times the memory.
        vertex, uv, pin, size = array.array("i"), array.array("f"), bytearray(), array.array("i")
        put_vertex, put_uv, put_pin, put_size = vertex.append, uv.extend, pin.append, size.append
        for f in picked:
            loops = f.loops
            put_size(len(loops))
            for l in loops:
                data = l[uv_layer]
                put_vertex(l.vert.index)
                put_uv(data.uv[:])
                put_pin(data.pin_uv)
        self.face = np.array([f.index for f in picked], np.int64)
        self.size = np.frombuffer(size, np.int32) if len(size) else np.zeros(0, np.int32)
        self.vertex = np.frombuffer(vertex, np.int32) if len(vertex) else np.zeros(0, np.int32)
        self.uv = (np.frombuffer(uv, np.float32) if len(uv) else np.zeros(0, np.float32)).reshape(-1, 2)
        self.pin = np.frombuffer(bytes(pin), bool) if len(pin) else np.zeros(0, bool)
        return self

    @classmethod
    def _from_written(cls, bm, uv_layer, sync, positions, counts):
        np = mesh.numpy
        self = cls()
        self.bm, self.picked, self.positions = bm, None, None
        with mesh.written(bm) as copy:
            read = mesh.Reader(copy)
            layer = read.uv_layer_of(bm, uv_layer)
            nl, nf = len(copy.loops), len(copy.polygons)
            start, total = read.face_runs()
            on = ~read.flags(".hide_poly", copy.polygons, "hide", nf)
            if not sync:
                on &= read.flags(".select_poly", copy.polygons, "select", nf)
                # Every corner's UV selected: a face's corners are one run from its start.
                if nf:
                    on &= np.logical_and.reduceat(selection.corner_vertex_array(read, layer, nl), start)
            elif selection.PER_CORNER and bm.uv_select_sync_valid:
                on &= selection.face_array(read, nf)
            else:
                on &= read.flags(".select_poly", copy.polygons, "select", nf)
            face = np.flatnonzero(on)
            size = total[face]
            # The selected faces' corners, run after run: where the runs lie end to end in
            # face order (as a written mesh holds them), every corner (every face selected)
            # or the selected runs by a mask, cheaper than gathering them one by one.
            ends = np.cumsum(total, dtype=np.int64)
            if nf and start[0] == 0 and ends[-1] == nl and np.array_equal(start[1:], ends[:-1]):
                corners = slice(None) if len(face) == nf else np.repeat(on, total)
            else:
                ends = np.cumsum(size, dtype=np.int64)
                corners = np.arange(int(ends[-1]) if len(ends) else 0, dtype=np.int64)
                corners += np.repeat(start[face].astype(np.int64) - (ends - size), size)
            del on, start, total, ends
            vertex = read.ints(".corner_vert", copy.loops, "vertex_index", nl)
            self.vertex = vertex[corners]
            if counts:  # a vertex's corners are its faces
                self.vertex_faces = np.bincount(vertex, minlength=len(copy.vertices))
            del vertex
            self.uv = read.uvs(layer)[corners]
            self.pin = read.pins(layer)[corners]
            if positions:
                # Every vertex's: no more values than the selected corners (a selection
                # read this way holds over a quarter of the faces), a quarter on a whole one.
                self.positions = read.positions()
        self.face, self.size = face, size
        return self


def _few_faces(bm, uv_layer, sync):
    """The selected faces, through bmesh, if few enough to read that way; else None."""
    faces = bm.faces
    limit = max(len(faces) // BMESH_SHARE, BMESH_READ_LEAST)
    shown, picked = mesh.shown_test(sync), _face_test(bm, uv_layer, sync)
    if not sync:
        # With UV sync off only selected faces are shown: they are counted without a
        # Python call per face, and a face's corners are looked at only where it is shown.
        found = list(itertools.islice(filter(operator.attrgetter("select"), faces), limit + 1))
        return None if len(found) > limit else [f for f in found if shown(f) and picked(f)]
    found = list(itertools.islice(filter(lambda f: shown(f) and picked(f), faces), limit + 1))
    return None if len(found) > limit else found


def number(vertex, uv):
    """(per corner its UV's index, per UV its first corner): a UV is the corners of one
    vertex holding the same bits (0.0 and -0.0 alike), numbered by its first corner."""
    np = mesh.numpy
    k = len(vertex)
    # Each corner's UV as one word; adding 0 makes -0.0 into 0.0.
    words = np.ascontiguousarray(uv + np.float32(0), np.float32).view(np.uint64).ravel()
    top = int(vertex.max()) + 1 if k else 0
    if top <= 4 * k:
        # Without a sort where each vertex is one UV (no seam inside the selection): each
        # vertex's corners scattered, last first, so that its first is kept. Which one a
        # scatter keeps NumPy leaves open, so it is checked: each corner's kept corner
        # comes no later than it, and holds its UV. Otherwise, the sort below.
        corner = np.arange(k, dtype=np.int32)
        first = np.empty(top, np.int32)
        first[vertex[::-1]] = corner[::-1]
        at = first[vertex]
        if (at <= corner).all() and (words[at] == words).all():
            lead = at == corner
            return (np.cumsum(lead, dtype=np.int32) - 1)[at], np.flatnonzero(lead)
    order = np.argsort(vertex, kind="stable")
    sv, sw = vertex[order], words[order]
    start = np.empty(k, bool)
    start[:1] = True
    np.not_equal(sv[1:], sv[:-1], out=start[1:])
    lead = np.flatnonzero(start)
    odd = sw != sw[lead][np.cumsum(start) - 1]
    if odd.any():
        # A vertex whose corners hold several UVs (a seam inside the selection): its
        # corners sorted by UV, each UV's in face order (the sort is stable).
        group = np.cumsum(start) - 1
        mixed = np.zeros(len(lead), bool)
        mixed[group[odd]] = True
        pos = np.flatnonzero(mixed[group])
        order[pos] = order[pos][np.lexsort((sw[pos], sv[pos]))]
        sv, sw = vertex[order], words[order]
        start[1:] = (sv[1:] != sv[:-1]) | (sw[1:] != sw[:-1])
        lead = np.flatnonzero(start)
    # Each UV's first corner leads its run; UVs numbered in the order of their first.
    first = np.zeros(k, bool)
    first[order[lead]] = True
    rank = np.cumsum(first, dtype=np.int32) - 1
    ids = np.empty(k, np.int32)
    ids[order] = rank[order[lead]][np.cumsum(start) - 1]
    return ids, np.flatnonzero(first)


def lay_out(lib, bm, uv_layer, sync, weight, orient, pixels, out, follow=False):
    """Lays the selected quads of one edit mesh on grids, adding to out (an Outcome);
    with follow, its reading in out.read holds what Follow Island grows its region from
    too (Faces.vertex_faces, Faces.after)."""
    np = mesh.numpy
    picked = out.read[bm] = Faces.read(bm, uv_layer, sync, weight > 0, follow)
    out.laid_faces[bm] = np.zeros(0, np.int64)
    out.laid_islands[bm] = np.zeros(0, np.int32)
    nfaces = len(picked.face)
    out.faces += nfaces
    quad = picked.size == 4
    out.not_quads += int(nfaces - quad.sum())
    if not quad.any():
        return
    ids, firsts = number(picked.vertex, picked.uv)
    n = len(firsts)
    offset = picked.starts()
    quads = ids[offset[quad][:, None] + np.arange(4)]
    original = picked.uv[firsts]
    pins = np.zeros(n, bool)
    pins[ids[picked.pin]] = True
    given = pixels.into(original)
    positions = None
    if weight > 0 and picked.positions is not None:
        positions = picked.positions[picked.vertex[firsts]]
    elif weight > 0:
        verts = bm.verts
        verts.ensure_lookup_table()
        positions = np.array([verts[i].co[:] for i in picked.vertex[firsts].tolist()], np.float32).reshape(n, 3)
    outcomes = []
    island = np.full(n, -1, np.int32)
    try:
        got = lib.layout_on_grid(given, quads, positions, weight, pins if pins.any() else None, orient,
                                 islands=outcomes, island_of=island)
    except arcuv.GridLayoutError as e:
        got = e.uvs
    got = np.asarray(got, np.float32).reshape(n, 2)
    finite = np.isfinite(got).all(axis=1)
    if finite.all():
        got = pixels.back(got, given, original)
        finite = np.isfinite(got).all(axis=1)
    moved = (got != original).any(axis=1)
    count = len(outcomes)
    if not count:  # the call itself refused: nothing laid
        return
    ok = np.array([i.status == arcuv.GridLayoutStatus.OK for i in outcomes], bool)
    # An island laid to something not finite is refused whole.
    spoilt = np.zeros(count, bool)
    spoilt[island[~finite & (island >= 0)]] = True
    keep = ok & ~spoilt
    write = moved & (island >= 0) & keep[island]
    written = np.bincount(island[write], minlength=count)
    vertex_of = picked.vertex[firsts]
    laid = np.zeros(count, bool)
    for k, i in enumerate(outcomes):
        if not ok[k]:
            vertex = int(vertex_of[i.at]) if i.at >= 0 else -1
            others = (0, 0)
            if i.status == arcuv.GridLayoutStatus.POLE and vertex >= 0:
                # What else is round the pole: the faces that are not quads, shown or not.
                bm.verts.ensure_lookup_table()
                sizes = [len(f.verts) for f in bm.verts[vertex].link_faces]
                others = (sizes.count(3), sum(n > 4 for n in sizes))
            out.refused.append((i.status, vertex, i.around, others))
        elif spoilt[k]:
            out.refused.append((None, int(vertex_of[i.first]), 0, (0, 0)))
        elif written[k]:
            laid[k] = True
            out.laid += 1
            out.quads += i.quads
            out.uvs += int(written[k])
        else:
            out.unchanged += 1
    if not laid.any():
        return
    # The laid islands that leave the 0-1 square now, inside it before.
    out_of = lambda uv: ~((uv >= 0) & (uv <= 1)).all(axis=1)
    mine = (island >= 0) & laid[np.maximum(island, 0)]
    left_now = np.bincount(island[mine & out_of(np.where(write[:, None], got, original))], minlength=count) > 0
    left_before = np.bincount(island[mine & out_of(original)], minlength=count) > 0
    out.outside += int((left_now & ~left_before).sum())
    of_quad = island[quads[:, 0]]
    faces, islands = picked.face[quad][laid[of_quad]], of_quad[laid[of_quad]]
    order = np.argsort(faces, kind="stable")
    out.laid_faces[bm], out.laid_islands[bm] = faces[order], islands[order]
    _write(picked, uv_layer, ids, write, got, offset)
    if follow:
        picked.after = np.where(write[ids][:, None], got[ids], picked.uv)


def _write(picked, uv_layer, ids, write, got, offset):
    """Writes the UVs that moved into their corners, face by face: the faces all of whose
    corners moved in one run, the others corner by corner."""
    np = mesh.numpy
    corner = write[ids]
    some = np.logical_or.reduceat(corner, offset)
    whole = np.logical_and.reduceat(corner, offset)
    full = np.flatnonzero(whole)
    if len(full):
        # Each corner's new UV a pair made just before it is written, from its u and v
        # as Python floats, a block of faces at a time: a pair made as it is needed is
        # written twice as fast as one from a list of them made beforehand, whose
        # pairs lie scattered in memory.
        faces = iter(picked.faces_at(full))
        corners = ids if len(full) == len(offset) else ids[np.repeat(whole, picked.size)]
        ends = np.cumsum(picked.size[full], dtype=np.int64).tolist()
        loops = operator.attrgetter("loops")
        for a in range(0, len(full), BLOCK):
            b = min(a + BLOCK, len(full))
            block = got[corners[ends[a - 1] if a else 0:ends[b - 1]]]
            for l, uv in zip(itertools.chain.from_iterable(map(loops, itertools.islice(faces, b - a))),
                             zip(block[:, 0].tolist(), block[:, 1].tolist())):
                l[uv_layer].uv = uv
    part = np.flatnonzero(some & ~whole)
    for k, f in zip(part.tolist(), picked.faces_at(part)):
        a = int(offset[k])
        for l, c in zip(f.loops, range(a, a + int(picked.size[k]))):
            if corner[c]:
                l[uv_layer].uv = got[ids[c]].tolist()
