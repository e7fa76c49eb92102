"""Lay Quads on Grid: the selected faces of one edit mesh as the grid layout takes them.

The selection is faces: with UV sync off, the shown faces whose UVs are all selected in
the UV editor; with it on, the selected faces (from 5.0 the UV editor's own face selection
while it is valid). A UV is the corners of one mesh vertex, among the selected faces,
holding the very same UV, so that the faces keep together where they met and nothing
outside the selection is written. The quads among them go to the layout in one call (it
finds their islands itself); the other faces are counted and left. UVs are numbered in
the mesh's face order, never from the active element, so another active face gives the
same bits.
"""

from . import chains as _chains
from . import selection

try:
    from . import arcuv
except ImportError:
    import arcuv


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
    """What one mesh's call did: islands laid (moved), their quads, islands already on
    their grids, refusals [(status, mesh vertex, quads round it)], faces that are not
    quads, UVs moved, and whether any face was selected at all; and per edit mesh, the
    face indices of the quads of its islands laid (a sorted NumPy array)."""

    def __init__(self):
        self.laid = self.quads = self.unchanged = self.not_quads = self.uvs = self.faces = 0
        self.refused = []
        self.laid_faces = {}


def refusal_text(status, vertex, around):
    """A refused island in the report's words, at its mesh vertex."""
    if status is None:
        return "no finite layout (at vertex %d)" % vertex
    if status == arcuv.GridLayoutStatus.POLE:
        return "a pole at vertex %d (%d quads around it)" % (vertex, around)
    words = arcuv._grid.MESSAGES[status]
    return words + (" (at vertex %d)" % vertex if vertex >= 0 else "")


def _islands(n, quads):
    """Per UV, the lowest UV index of its island (the layout's GridIsland.first), through
    the quads; -1 for a UV in no quad."""
    parent = list(range(n))

    def find(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x

    for q in quads:
        r = find(q[0])
        for c in q[1:]:
            s = find(c)
            if s != r:
                if s < r:
                    parent[r], r = s, s
                else:
                    parent[s] = r
    root = [-1] * n
    for q in quads:
        for c in q:
            root[c] = find(c)
    return root


def first_face(bm, uv_layer, sync):
    """The first selected face in the mesh's order, or None."""
    shown, picked = _chains._shown_test(sync), _face_test(bm, uv_layer, sync)
    return next((f for f in bm.faces if shown(f) and picked(f)), None)


def lay_out(lib, bm, uv_layer, sync, weight, orient, pixels, out):
    """Lays the selected quads of one edit mesh on grids, adding to out (an Outcome)."""
    np = _chains.numpy
    shown = _chains._shown_test(sync)
    picked = _face_test(bm, uv_layer, sync)
    at, corners, uvs, pins, verts = {}, [], [], [], []
    quads, quad_faces = [], []
    out.laid_faces[bm] = np.empty(0, np.int64)
    for index, f in enumerate(bm.faces):
        if not shown(f) or not picked(f):
            continue
        out.faces += 1
        ids = []
        for l in f.loops:
            data = l[uv_layer]
            uv = data.uv[:]
            key = (l.vert.index, uv)
            i = at.get(key)
            if i is None:
                i = at[key] = len(uvs)
                uvs.append(uv)
                corners.append([])
                pins.append(False)
                verts.append(l.vert)
            corners[i].append(l)
            pins[i] = pins[i] or data.pin_uv
            ids.append(i)
        if len(ids) == 4:
            quads.append(ids)
            quad_faces.append(index)
        else:
            out.not_quads += 1
    if not quads:
        return
    n = len(uvs)
    original = np.array(uvs, np.float32).reshape(n, 2)
    given = pixels.into(original)
    positions = np.array([v.co[:] for v in verts], np.float32) if weight > 0 else None
    outcomes = []
    try:
        got = lib.layout_on_grid(given, np.array(quads, np.int32), positions, weight,
                                 pins if any(pins) else None, orient, islands=outcomes)
    except arcuv.GridLayoutError as e:
        got = e.uvs
    got = np.asarray(got, np.float32).reshape(n, 2)
    finite = np.isfinite(got).all(axis=1)
    if finite.all():
        got = pixels.back(got, given, original)
        finite = np.isfinite(got).all(axis=1)
    moved = (got != original).any(axis=1)
    root = _islands(n, quads)
    members, laid = {}, set()
    for i, r in enumerate(root):
        if r >= 0:
            members.setdefault(r, []).append(i)
    for island in outcomes:
        mine = members[island.first]
        if island.status != arcuv.GridLayoutStatus.OK:
            out.refused.append((island.status, verts[island.at].index if island.at >= 0 else -1, island.around))
            continue
        if not finite[mine].all():
            out.refused.append((None, verts[island.first].index, 0))
            continue
        written = 0
        for i in mine:
            if moved[i]:
                uv = tuple(got[i].tolist())
                for l in corners[i]:
                    l[uv_layer].uv = uv
                written += 1
        if written:
            laid.add(island.first)
            out.laid += 1
            out.quads += island.quads
            out.uvs += written
        else:
            out.unchanged += 1
    out.laid_faces[bm] = np.array([f for f, q in zip(quad_faces, quads) if root[q[0]] in laid], np.int64)
