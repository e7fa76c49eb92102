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

from .chains import LIMIT, shown_faces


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


class _Selection:
    """The mesh selection of one edit mesh, to put back exactly after the unwrap (which
    works on the selected faces). Setting a face selects its edges and vertices too, so it
    is restored from vertices up, which gives back Blender's own consistent state."""

    def __init__(self, bm):
        self.bm = bm
        self.verts = [v for v in bm.verts if v.select]
        self.edges = [e for e in bm.edges if e.select]
        self.faces = [f for f in bm.faces if f.select]
        self.history = list(bm.select_history)

    def only(self, faces):
        self.clear()
        for f in faces:
            f.select = True

    def clear(self):
        for seq in (self.bm.faces, self.bm.edges, self.bm.verts):
            for elem in seq:
                elem.select = False

    def restore(self):
        self.clear()
        for seq in (self.verts, self.edges, self.faces):
            for elem in seq:
                elem.select = True
        self.bm.select_history.clear()
        for elem in self.history:
            self.bm.select_history.add(elem)


class Islands(list):
    """The islands of one mesh that the chains touch, and the chains' corners."""

    def __init__(self, islands, chain_corners):
        super().__init__(islands)
        self.chain_corners = chain_corners

    def touched_by(self, chains):
        """Only the islands holding one of these (laid-out) chains, and their corners."""
        corners = {loop for chain in chains for loops in chain.loops for loop in loops}
        faces = {loop.face for loop in corners}
        return Islands([isl for isl in self if any(f in faces for f in isl.faces)], corners)


def shown_set(bm, sync):
    """The faces the UV editor shows, or None when it shows them all."""
    faces = shown_faces(bm, sync)
    return set(faces) if len(faces) != len(bm.faces) else None


def prepare(uv_layer, chains, shown):
    """The islands the chains touch, found before the layout moves anything."""
    seeds = [loops[0].face for chain in chains for loops in chain.loops]
    corners = {loop for chain in chains for loops in chain.loops for loop in loops}
    return Islands([Island(faces) for faces in uv_islands(seeds, uv_layer, shown)], corners)


def follow(objects, uv_layer_of, islands_of):
    """Re-flattens the islands of every object in one unwrap call.

    objects: the edit meshes as (object, bmesh); uv_layer_of[obj]: the UV map laid out;
    islands_of[obj]: its Islands, measured before the layout. Call it after the layout.
    Returns (followed, not_followed) island counts."""
    todo = [(obj, bm) for obj, bm in objects if islands_of.get(obj)]
    if not todo:
        return 0, 0
    saved = []
    for obj, bm in objects:
        saved.append(_Selection(bm))
    held, kept = {}, {}
    for obj, bm in todo:
        layer = uv_layer_of[obj]
        keep = islands_of[obj].chain_corners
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
        for (obj, bm), selection in zip(objects, saved):
            selection.only([f for isl in islands_of.get(obj, ()) for f in isl.faces])
        # Corners, not their UV data, are held across the unwrap: a newer Blender may add
        # a pin layer on the first pin, which moves every corner's data.
        for obj, bm in todo:
            layer = uv_layer_of[obj]
            for loop, _, _ in kept[obj]:
                loop[layer].pin_uv = True
        bpy.ops.uv.unwrap(method="ANGLE_BASED", margin=0.0)
    finally:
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
