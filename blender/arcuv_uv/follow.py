"""Follow island: after chains are laid out, the rest of each island they touch is
re-flattened around them with Blender's own unwrap, the laid-out chains and the user's
pinned UVs held as pins.

The promises are checked, not assumed: the chain UVs and the user's pinned UVs are
written back to the exact values they had before the unwrap (it may move a pin by a
rounding), every pin flag and the face selection are restored, and an island whose
re-flattened faces would flip, or hold a non-finite UV, gets its post-layout UVs back
and is reported as not followed.
"""

import math

import bpy

from . import chains as _chains
from .chains import LIMIT
from .selection import Held, shown_faces


def uv_islands(seeds, uv_layer, shown):
    """The faces of each UV island holding a seed face: faces joined across an edge whose
    two ends have the same UVs (within LIMIT) on both sides."""
    islands, seen = [], set()
    for seed in seeds:
        if seed in seen:
            continue
        seen.add(seed)
        island, stack = [], [seed]
        while stack:
            face = stack.pop()
            island.append(face)
            for loop in face.loops[:]:
                a = None
                for other in loop.edge.link_loops[:]:
                    f = other.face
                    # Most neighbours are met again from their other side: check first.
                    if f in seen or (shown is not None and f not in shown):
                        continue
                    if a is None:
                        a, b = loop[uv_layer].uv[:], loop.link_loop_next[uv_layer].uv[:]
                    oa, ob = other[uv_layer].uv[:], other.link_loop_next[uv_layer].uv[:]
                    # The other side's corners at this corner's vertex and the next one's.
                    if other.vert != loop.vert:
                        oa, ob = ob, oa
                    if (-LIMIT < a[0] - oa[0] < LIMIT and -LIMIT < a[1] - oa[1] < LIMIT and
                            -LIMIT < b[0] - ob[0] < LIMIT and -LIMIT < b[1] - ob[1] < LIMIT):
                        seen.add(f)
                        stack.append(f)
        islands.append(island)
    return islands


def array_islands(arrays, seeds):
    """The same islands as uv_islands, from MeshArrays (with edges): (the island label of
    every face, [(label, face indices)] for the islands holding the seed face indices, in
    the order of the seeds). None where an edge has more than two shown faces; find them
    through bmesh then."""
    np = _chains.numpy
    loops = np.flatnonzero(arrays.shown)
    loops = loops[np.argsort(arrays.edge[loops], kind="stable")]
    edge = arrays.edge[loops]
    pair = edge[1:] == edge[:-1]
    if (pair[1:] & pair[:-1]).any():
        return None
    k = np.flatnonzero(pair)
    mine, other = loops[k], loops[k + 1]
    # The differences in double, as uv_islands takes them from Python floats.
    uv = arrays.uv.astype(np.float64)
    a, b = uv[mine], uv[arrays.following[mine]]
    oa, ob = uv[other], uv[arrays.following[other]]
    # The other side's corners at this corner's vertex and the next one's.
    turned = (arrays.vertex[other] != arrays.vertex[mine])[:, None]
    oa, ob = np.where(turned, ob, oa), np.where(turned, oa, ob)
    da, db = a - oa, b - ob
    joined = (((-LIMIT < da) & (da < LIMIT)).all(axis=1) & ((-LIMIT < db) & (db < LIMIT)).all(axis=1))
    face = arrays.face()
    label = _components(arrays.nf, face[mine[joined]], face[other[joined]])
    seeds = np.asarray(seeds, np.int64)
    wanted = label[seeds]
    _, first = np.unique(wanted, return_index=True)
    wanted = wanted[np.sort(first)]
    faces = np.flatnonzero(np.isin(label, wanted))
    faces = faces[np.argsort(label[faces], kind="stable")]
    cuts = np.flatnonzero(np.diff(label[faces])) + 1
    by_label = dict(zip(label[faces[np.r_[0, cuts]]].tolist(), np.split(faces, cuts)))
    return label, [(lab, by_label[lab]) for lab in wanted.tolist()]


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


def signed_area(face, uv_layer):
    """Twice the signed UV area of a face (the shoelace sum)."""
    uvs = [loop[uv_layer].uv[:] for loop in face.loops[:]]
    qx, qy = uvs[-1]
    total = 0.0
    for px, py in uvs:
        total += qx * py - px * qy
        qx, qy = px, py
    return total


class Island:
    """One island to follow: its faces."""

    def __init__(self, faces):
        self.faces = faces

    def flipped(self, uv_layer):
        """Whether any face faces the other way from most of the island's UV area, or
        lost its finite UVs. (The unwrap solves for a map that keeps orientation, so the
        island as a whole cannot come back mirrored.)"""
        areas = [signed_area(f, uv_layer) for f in self.faces]
        total = sum(areas)
        if not math.isfinite(total):
            return True
        sign = 1.0 if total >= 0 else -1.0
        return any(a * sign < 0 for a in areas)


class ArrayIsland:
    """One island to follow, found in the arrays: its label and face indices."""

    def __init__(self, label, index, bm):
        self.label, self.index, self.bm = label, index, bm

    @property
    def faces(self):
        faces = self.bm.faces
        faces.ensure_lookup_table()
        return [faces[i] for i in self.index.tolist()]

    def areas(self, arrays, uv):
        """Twice the signed UV area of each face, summed in each face's corner order as
        signed_area does."""
        np = _chains.numpy
        start, total = arrays.start[self.index], arrays.total[self.index]
        uv = uv.astype(np.float64)
        area = np.zeros(len(self.index))
        for k in range(int(total.max())):
            on = total > k
            cur = start[on] + k
            prev = start[on] + total[on] - 1 if k == 0 else cur - 1
            area[on] += uv[prev, 0] * uv[cur, 1] - uv[cur, 0] * uv[prev, 1]
        return area

    def flipped(self, arrays, uv):
        """As Island.flipped, from the UVs of every corner."""
        areas = self.areas(arrays, uv)
        total = float(areas.sum())
        if not math.isfinite(total):
            return True
        sign = 1.0 if total >= 0 else -1.0
        return bool((areas * sign < 0).any())


def _clear_selection():
    """Deselects everything in every mesh in edit mode, once their selections are held."""
    bpy.ops.mesh.select_all(action="DESELECT")


class Islands(list):
    """The islands of one mesh that the chains touch, and the chains' corners; with
    arrays, ArrayIslands and the island label of every face."""

    def __init__(self, islands, chain_corners, arrays=None, label=None):
        super().__init__(islands)
        self.chain_corners = chain_corners
        self.arrays, self.label = arrays, label

    def touched_by(self, chains):
        """Only the islands holding one of these (laid-out) chains, and their corners."""
        corners = {loop for chain in chains for loops in chain.loops for loop in loops}
        if self.arrays is not None:
            label = self.label
            labels = {label[i] for i in {loop.face.index for loop in corners}}
            return Islands([isl for isl in self if isl.label in labels], corners, self.arrays, label)
        faces = {loop.face for loop in corners}
        return Islands([isl for isl in self if any(f in faces for f in isl.faces)], corners)


def shown_set(bm, sync):
    """The faces the UV editor shows, or None when it shows them all."""
    faces = shown_faces(bm, sync)
    return set(faces) if len(faces) != len(bm.faces) else None


def prepare(bm, uv_layer, chains, sync, arrays=None):
    """The islands the chains touch, found before the layout moves anything; from the
    mesh's MeshArrays (read with edges) where they serve."""
    for chain in chains:
        if not isinstance(chain.loops, list):
            chain.loops = list(chain.loops)  # gathered once: following reads them thrice
    bm.faces.index_update()
    if arrays is not None and arrays.edge is not None:
        found = array_islands(arrays, [loops[0].face.index for chain in chains for loops in chain.loops])
        if found is not None:
            label, islands = found
            return Islands([ArrayIsland(lab, index, bm) for lab, index in islands], None, arrays, label)
    seeds = [loops[0].face for chain in chains for loops in chain.loops]
    return Islands([Island(faces) for faces in uv_islands(seeds, uv_layer, shown_set(bm, sync))], None)


def follow(objects, uv_layer_of, islands_of):
    """Re-flattens the islands of every object in one unwrap call.

    objects: the edit meshes as (object, bmesh); uv_layer_of[obj]: the UV map laid out;
    islands_of[obj]: its Islands, measured before the layout. Call it after the layout.
    Returns (followed, not_followed) island counts."""
    todo = [(obj, bm) for obj, bm in objects if islands_of.get(obj)]
    if not todo:
        return 0, 0
    # The unwrap works on the selected faces; where those are already just the islands'
    # faces, the selection is left as it stands instead of being taken and put back.
    saved = None if _selection_is_islands(objects, islands_of) else [Held(bm) for _, bm in objects]
    held, kept = {}, {}
    for obj, bm in todo:
        layer = uv_layer_of[obj]
        keep = islands_of[obj].chain_corners
        if islands_of[obj].arrays is not None:
            # What an island taken back returns to comes from the arrays read before the
            # layout and from the held chain corners; see _check_from_arrays.
            kept[obj] = _hold_from_arrays(bm, layer, islands_of[obj])
            continue
        # Every corner's UV as the layout left them, to take back an island that would
        # flip; and the corners to hold exactly: the chains' (with their pin flags, which
        # are set for the unwrap) and the user's pinned ones. The unwrap changes no other
        # pin flag.
        rows, hold = [], []
        for isl in islands_of[obj]:
            for f in isl.faces:
                for loop in f.loops[:]:
                    data = loop[layer]
                    uv = data.uv[:]
                    rows.append((loop, uv))
                    if loop in keep:
                        hold.append((loop, uv, data.pin_uv))
                    elif data.pin_uv:
                        hold.append((loop, uv, True))
        held[obj], kept[obj] = rows, hold
    try:
        if saved is not None:
            _clear_selection()
            for obj, bm in objects:
                for isl in islands_of.get(obj, ()):
                    for f in isl.faces:
                        f.select = True
        # Corners, not their UV data, are held across the unwrap: a newer Blender may add
        # a pin layer on the first pin, which moves every corner's data.
        for obj, bm in todo:
            layer = uv_layer_of[obj]
            for loop, _, _ in kept[obj]:
                loop[layer].pin_uv = True
        bpy.ops.uv.unwrap(method="ANGLE_BASED", margin=0.0)
    finally:
        if saved is not None:
            _clear_selection()
            for selection in saved:
                selection.restore()
        for obj, bm in todo:
            # The chains and the user's pins keep their exact UVs (the unwrap may move a
            # pin by a rounding); every pin flag is what it was.
            layer = uv_layer_of[obj]
            for loop, uv, pinned in kept[obj]:
                data = loop[layer]
                data.uv = uv
                data.pin_uv = pinned
    followed = not_followed = 0
    for obj, bm in todo:
        layer = uv_layer_of[obj]
        keep = islands_of[obj].chain_corners
        if islands_of[obj].arrays is not None:
            done = _check_from_arrays(obj, bm, layer, islands_of[obj], kept[obj])
            followed, not_followed = followed + done[0], not_followed + done[1]
            continue
        for isl in islands_of[obj]:
            free = any(loop not in keep for f in isl.faces for loop in f.loops[:])
            if free and not isl.flipped(layer):
                followed += 1
                continue
            not_followed += 1
            back = dict(held[obj])
            for f in isl.faces:
                for loop in f.loops[:]:
                    loop[layer].uv = back[loop]
    return followed, not_followed


def _selection_is_islands(objects, islands_of):
    """Whether, in every mesh in edit mode, the selected faces are exactly the faces of
    the islands to follow (as read from its arrays; a mesh read otherwise says no)."""
    np = _chains.numpy
    for obj, bm in objects:
        islands = islands_of.get(obj)
        if not islands or islands.arrays is None or islands.arrays.face_select is None:
            return False
        wanted = np.isin(islands.label, [isl.label for isl in islands])
        if not np.array_equal(wanted, islands.arrays.face_select):
            return False
    return True


def _hold_from_arrays(bm, layer, islands):
    """As follow's hold list, for ArrayIslands: the chains' corners in the islands with
    their UVs and pin flags, then the user's pinned corners there. Counts each island's
    chain corners in islands.held_per_island."""
    np = _chains.numpy
    arrays, keep = islands.arrays, islands.chain_corners
    wanted = {isl.label for isl in islands}
    listed = list(keep)
    labels = islands.label[[loop.face.index for loop in listed]]
    inside = np.isin(labels, list(wanted))
    hold = [(loop, loop[layer].uv[:], loop[layer].pin_uv) for loop, ok in zip(listed, inside.tolist()) if ok]
    found, count = np.unique(labels[inside], return_counts=True)
    islands.held_per_island = dict(zip(found.tolist(), count.tolist()))
    face = arrays.face()
    pinned = np.flatnonzero(arrays.pin & np.isin(islands.label, list(wanted))[face])
    faces = bm.faces
    faces.ensure_lookup_table()
    for f, k in zip(face[pinned].tolist(), (pinned - arrays.start[face[pinned]]).tolist()):
        loop = faces[f].loops[k]
        if loop not in keep:
            hold.append((loop, loop[layer].uv[:], True))
    return hold


def _check_from_arrays(obj, bm, layer, islands, kept):
    """As follow's check, for ArrayIslands: (followed, not followed). An island that is
    not followed gets back its UVs as the layout left them: the layout moved only chain
    corners, so every other corner returns to the UV read before it, and the held corners
    (the chains' and the user's pins) to the UVs held for them."""
    arrays = islands.arrays
    after = _chains.read_uvs(obj, layer)
    faces = bm.faces
    faces.ensure_lookup_table()
    followed = not_followed = 0
    for isl in islands:
        free = int(arrays.total[isl.index].sum()) > islands.held_per_island.get(isl.label, 0)
        if free and not isl.flipped(arrays, after):
            followed += 1
            continue
        not_followed += 1
        for i, first in zip(isl.index.tolist(), arrays.start[isl.index].tolist()):
            for loop, uv in zip(faces[i].loops[:], arrays.uv[first:first + arrays.total[i]].tolist()):
                loop[layer].uv = uv
        label = islands.label
        for loop, uv, _ in kept:
            if label[loop.face.index] == isl.label:
                loop[layer].uv = uv
    return followed, not_followed
