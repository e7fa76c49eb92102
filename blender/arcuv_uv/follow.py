"""Follow island: after chains are laid out, the rest of each island they touch is
re-flattened around them with Blender's own unwrap, the laid-out chains and the user's
pinned UVs held as pins.

The promises are checked, not assumed: the chain UVs and the user's pinned UVs are
written back to the exact values they had before the unwrap (it may move a pin by a
rounding), every pin flag and the whole selection are given back, and an island whose
re-flattened faces would flip, or hold a non-finite UV, gets its post-layout UVs back
and is reported as not followed.
"""

import math

import bpy

from . import chains as _chains
from .chains import LIMIT
from .selection import Held


def island_labels(arrays):
    """The UV island of every face (the least face index in it), from MeshArrays read
    with edges: faces joined across an edge whose two ends have the same UVs (within
    LIMIT) on both sides, among the faces the UV editor shows."""
    np = _chains.numpy
    loops = np.flatnonzero(arrays.shown)
    loops = loops[np.argsort(arrays.edge[loops], kind="stable")]
    edge = arrays.edge[loops]
    starts = np.flatnonzero(np.r_[True, edge[1:] != edge[:-1]])
    sizes = np.diff(np.r_[starts, len(loops)])
    # The two sides of each edge; an edge with more faces joins each pair of them.
    two = starts[sizes == 2]
    mine, other = [loops[two]], [loops[two + 1]]
    for s, n in zip(starts[sizes > 2].tolist(), sizes[sizes > 2].tolist()):
        group = loops[s:s + n]
        i, j = np.triu_indices(n, 1)
        mine.append(group[i])
        other.append(group[j])
    mine, other = np.concatenate(mine), np.concatenate(other)
    # The differences in double, as Python floats take them.
    uv = arrays.uv.astype(np.float64)
    a, b = uv[mine], uv[arrays.following[mine]]
    oa, ob = uv[other], uv[arrays.following[other]]
    # The other side's corners at this corner's vertex and the next one's.
    turned = (arrays.vertex[other] != arrays.vertex[mine])[:, None]
    oa, ob = np.where(turned, ob, oa), np.where(turned, oa, ob)
    da, db = a - oa, b - ob
    joined = (((-LIMIT < da) & (da < LIMIT)).all(axis=1) & ((-LIMIT < db) & (db < LIMIT)).all(axis=1))
    face = arrays.face()
    return _components(arrays.nf, face[mine[joined]], face[other[joined]])


def _components(n, f, g):
    """A label per node, the least node of its component, for the graph on n nodes with
    the edges f[i]-g[i]: each round hooks every linked root under the least root it meets,
    then jumps pointers until each points at its root, so a round at least halves the
    trees of every component."""
    np = _chains.numpy
    parent = np.arange(n)
    while True:
        pf, pg = parent[f], parent[g]
        lo, hi = np.minimum(pf, pg), np.maximum(pf, pg)
        apart = lo != hi
        if not apart.any():
            return parent
        np.minimum.at(parent, hi[apart], lo[apart])
        while True:
            up = parent[parent]
            if (up == parent).all():
                break
            parent = up


def _areas(arrays, index, uv):
    """Twice the signed UV area of each face in index (the shoelace sum in each face's
    corner order), from every corner's UV."""
    np = _chains.numpy
    start, total = arrays.start[index], arrays.total[index]
    uv = uv.astype(np.float64)
    area = np.zeros(len(index))
    for k in range(int(total.max())):
        on = total > k
        cur = start[on] + k
        prev = start[on] + total[on] - 1 if k == 0 else cur - 1
        area[on] += uv[prev, 0] * uv[cur, 1] - uv[cur, 0] * uv[prev, 1]
    return area


def flipped(areas):
    """Whether any face faces the other way from most of the island's UV area, or lost
    its finite UVs. (The unwrap solves for a map that keeps orientation, so the island as
    a whole cannot come back mirrored.)"""
    total = float(areas.sum())
    if not math.isfinite(total):
        return True
    sign = 1.0 if total >= 0 else -1.0
    return bool((areas * sign < 0).any())


class Islands:
    """The UV islands of one edit mesh that its chains touch, found in the arrays read
    before the layout moved anything, and what following them needs: hold() pins the
    laid-out chains' corners and the user's pinned ones for the unwrap, restore() gives
    them their exact UVs and pin flags back, verify() keeps each island's unwrap or takes
    it back to the layout's UVs."""

    def __init__(self, obj, bm, uv_layer, sync, chains, label=None, arrays=None):
        if arrays is None:
            arrays = _chains.WholeMesh.read(obj, bm, uv_layer, sync)
        self.obj, self.bm, self.layer, self.arrays, self.sync = obj, bm, uv_layer, arrays, sync
        if label is None:
            bm.faces.index_update()
            label = island_labels(arrays)
        self.label = label
        self.chains = chains
        # The chains' corners (no two chains share a UV, so none is met twice), gathered
        # once, and the island of each.
        self.corners = [loop for chain in chains for loops in chain.loops for loop in loops]
        self.corner_islands = label[[loop.face.index for loop in self.corners]]
        self.wanted = set(self.corner_islands.tolist())
        self.held = None

    def touched_by(self, chains):
        """The islands holding one of these (laid-out) chains."""
        if len(chains) == len(self.chains):  # every chain was laid out
            return self
        return Islands(self.obj, self.bm, self.layer, self.sync, chains, self.label, self.arrays)

    def __len__(self):
        return len(self.wanted)

    def face_mask(self):
        return _chains.numpy.isin(self.label, list(self.wanted))

    def faces(self):
        faces = self.bm.faces
        faces.ensure_lookup_table()
        return [faces[i] for i in _chains.numpy.flatnonzero(self.face_mask()).tolist()]

    def hold(self):
        """Pins, for the unwrap, the chains' corners (with their UVs and pin flags as the
        layout left them) and the user's pinned corners in the islands. Corners, not their
        UV data, are held: a newer Blender may add a pin layer on the first pin, which
        moves every corner's data."""
        np = _chains.numpy
        arrays, layer = self.arrays, self.layer
        hold = [(loop, loop[layer].uv[:], loop[layer].pin_uv) for loop in self.corners]
        face = arrays.face()
        pinned = np.flatnonzero(arrays.pin & self.face_mask()[face])
        faces = self.bm.faces
        faces.ensure_lookup_table()
        corners = set(self.corners) if len(pinned) else ()
        islands = [self.corner_islands]
        for f, k in zip(face[pinned].tolist(), (pinned - arrays.start[face[pinned]]).tolist()):
            loop = faces[f].loops[k]
            if loop not in corners:
                hold.append((loop, loop[layer].uv[:], True))
                islands.append(self.label[f:f + 1])
        # The island of each held corner, for taking an island back.
        self.held_islands = np.concatenate(islands)
        self.held = hold
        for loop, _, _ in hold:
            loop[layer].pin_uv = True

    def restore(self):
        """The held corners get their exact UVs back (the unwrap may move a pin by a
        rounding) and every pin flag is what it was."""
        layer = self.layer
        for loop, uv, pinned in self.held or ():
            data = loop[layer]
            data.uv = uv
            data.pin_uv = pinned

    def verify(self):
        """(followed, not followed). An island with nothing but held corners, or whose
        re-flattened faces would flip, gets back its UVs as the layout left them: the
        layout moved only chain corners, so every other corner returns to the UV read
        before it, and the held ones to the UVs held for them."""
        np = _chains.numpy
        arrays, layer, label = self.arrays, self.layer, self.label
        after = _chains.read_uvs(self.obj, layer)
        faces = self.bm.faces
        faces.ensure_lookup_table()
        found, count = np.unique(self.corner_islands, return_counts=True)
        held_in = dict(zip(found.tolist(), count.tolist()))
        followed = not_followed = 0
        for lab in sorted(self.wanted):
            index = np.flatnonzero(label == lab)
            free = int(arrays.total[index].sum()) > held_in.get(lab, 0)
            if free and not flipped(_areas(arrays, index, after)):
                followed += 1
                continue
            not_followed += 1
            for i, first in zip(index.tolist(), arrays.start[index].tolist()):
                for loop, uv in zip(faces[i].loops[:], arrays.uv[first:first + arrays.total[i]].tolist()):
                    loop[layer].uv = uv
            for k in np.flatnonzero(self.held_islands == lab).tolist():
                loop, uv, _ = self.held[k]
                loop[layer].uv = uv
        return followed, not_followed


def follow(objects, islands_of):
    """Re-flattens the islands of every object in one unwrap call.

    objects: every edit mesh as (object, bmesh); islands_of[obj]: its Islands touched by
    the laid-out chains. Call it after the layout. Returns (followed, not_followed)."""
    todo = [islands_of[obj] for obj, _ in objects if islands_of.get(obj)]
    if not todo:
        return 0, 0
    # The unwrap works on the selected faces; where those are already just the islands'
    # faces, the selection is left as it stands instead of being held and given back.
    held = None if _selection_is_islands(objects, islands_of) else [Held(bm) for _, bm in objects]
    try:
        if held is not None:
            _clear_selection()
            for islands in todo:
                for f in islands.faces():
                    f.select = True
        for islands in todo:
            islands.hold()
        bpy.ops.uv.unwrap(method="ANGLE_BASED", margin=0.0)
    finally:
        if held is not None:
            _clear_selection()
            for selection in held:
                selection.restore()
        for islands in todo:
            islands.restore()
    followed = not_followed = 0
    for islands in todo:
        done = islands.verify()
        followed, not_followed = followed + done[0], not_followed + done[1]
    return followed, not_followed


def _clear_selection():
    """Deselects everything in every mesh in edit mode, once their selections are held."""
    bpy.ops.mesh.select_all(action="DESELECT")


def _selection_is_islands(objects, islands_of):
    """Whether, in every mesh in edit mode, the selected faces are exactly the faces of
    the islands to follow (as read from its arrays)."""
    np = _chains.numpy
    for obj, bm in objects:
        islands = islands_of.get(obj)
        if not islands or islands.arrays.face_select is None:
            return False
        if not np.array_equal(islands.face_mask(), islands.arrays.face_select):
            return False
    return True
