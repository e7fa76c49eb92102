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
import operator

import bpy

from . import measure
from .chains import _shown_test, close
from .selection import Held


class _Found:
    """The UV islands of one edit mesh reached from given faces, found through bmesh and
    nothing else of the mesh: faces joined across an edge whose two ends have the same
    UVs (within LIMIT) on both sides, among the faces the UV editor shows. Per island its
    faces and, as first read (before the layout), their corners' UVs."""

    def __init__(self, bm, uv_layer, sync):
        self.layer = uv_layer
        self.shown = _shown_test(sync)
        self.island = {}  # face: its island's number
        self.faces = []  # per island, its faces
        self.uvs = []  # per island, per face, its corners' UVs

    def of(self, face):
        """The island of a face (shown), found first if new."""
        got = self.island.get(face)
        if got is None:
            got = self._flood(face)
        return got

    def _flood(self, seed):
        layer, shown, island = self.layer, self.shown, self.island
        number = len(self.faces)
        island[seed] = number
        faces, uvs = [seed], []
        k = 0
        while k < len(faces):
            face = faces[k]
            k += 1
            loops = face.loops[:]
            here = [l[layer].uv[:] for l in loops]
            uvs.append(here)
            for i, l in enumerate(loops):
                a, b = here[i], here[(i + 1) % len(loops)]
                for r in l.link_loops:
                    other = r.face
                    if other in island or not shown(other):
                        continue
                    # The other side's corners at this corner's vertex and the next one's.
                    ra, rb = (r, r.link_loop_next) if r.vert == l.vert else (r.link_loop_next, r)
                    if close(a, ra[layer].uv) and close(b, rb[layer].uv):
                        island[other] = number
                        faces.append(other)
        self.faces.append(faces)
        self.uvs.append(uvs)
        return number


def _area(uvs):
    """Twice the signed UV area of a face (the shoelace sum in its corner order), in
    double."""
    area = 0.0
    prev = uvs[-1]
    for cur in uvs:
        area += prev[0] * cur[1] - cur[0] * prev[1]
        prev = cur
    return area


def flipped(areas):
    """Whether any face faces the other way from most of the island's UV area, or lost
    its finite UVs. (The unwrap solves for a map that keeps orientation, so the island as
    a whole cannot come back mirrored.)"""
    total = math.fsum(areas)
    if not math.isfinite(total):
        return True
    sign = 1.0 if total >= 0 else -1.0
    return any(a * sign < 0 for a in areas)


class Islands:
    """The UV islands of one edit mesh that its chains touch, found before the layout
    moved anything, and what following them needs: hold() pins the laid-out chains'
    corners and the user's pinned ones for the unwrap, restore() gives them their exact
    UVs and pin flags back, verify() keeps each island's unwrap or takes it back to the
    layout's UVs. Only the touched islands are read."""

    def __init__(self, obj, bm, uv_layer, sync, chains, found=None):
        self.obj, self.bm, self.layer, self.sync = obj, bm, uv_layer, sync
        self.found = found if found is not None else _Found(bm, uv_layer, sync)
        self.chains = chains
        # The chains' corners (no two chains share a UV, so none is met twice), gathered
        # once, and the island of each.
        self.corners = [loop for chain in chains for loops in chain.loops for loop in loops]
        self.corner_islands = [self.found.of(loop.face) for loop in self.corners]
        self.wanted = set(self.corner_islands)
        self.held = None

    def touched_by(self, chains):
        """The islands holding one of these (laid-out) chains."""
        if len(chains) == len(self.chains):  # every chain was laid out
            return self
        return Islands(self.obj, self.bm, self.layer, self.sync, chains, self.found)

    def __len__(self):
        return len(self.wanted)

    def faces(self):
        return [f for n in sorted(self.wanted) for f in self.found.faces[n]]

    def hold(self):
        """Pins, for the unwrap, the chains' corners (with their UVs and pin flags as the
        layout left them) and the user's pinned corners in the islands. Corners, not their
        UV data, are held: a newer Blender may add a pin layer on the first pin, which
        moves every corner's data."""
        layer = self.layer
        hold = [(loop, loop[layer].uv[:], loop[layer].pin_uv) for loop in self.corners]
        islands = list(self.corner_islands)
        corners = set(self.corners)
        for n in sorted(self.wanted):
            for face in self.found.faces[n]:
                for loop in face.loops:
                    data = loop[layer]
                    if data.pin_uv and loop not in corners:
                        hold.append((loop, data.uv[:], True))
                        islands.append(n)
        # The island of each held corner, for taking an island back.
        self.held_islands = islands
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
        layer, found = self.layer, self.found
        held_in = {}
        for n in self.corner_islands:
            held_in[n] = held_in.get(n, 0) + 1
        followed = not_followed = 0
        for n in sorted(self.wanted):
            faces = found.faces[n]
            loops = [face.loops[:] for face in faces]
            free = sum(map(len, loops)) > held_in.get(n, 0)
            if free and not flipped([_area([l[layer].uv[:] for l in ls]) for ls in loops]):
                followed += 1
                continue
            not_followed += 1
            for ls, uvs in zip(loops, found.uvs[n]):
                for loop, uv in zip(ls, uvs):
                    loop[layer].uv = uv
            for (loop, uv, _), island in zip(self.held, self.held_islands):
                if island == n:
                    loop[layer].uv = uv
        return followed, not_followed


def follow(objects, islands_of, aspects=None):
    """Re-flattens the islands of every object in one unwrap call.

    objects: every edit mesh as (object, bmesh); islands_of[obj]: its Islands touched by
    the laid-out chains; aspects[obj]: the image aspect its chains were laid out in (the
    unwrap measures in the same). Call it after the layout. Returns (followed,
    not_followed)."""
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
        with measure.unwrapping([(i.obj, i.bm, i.layer) for i in todo], aspects or {}):
            bpy.ops.uv.unwrap(method="ANGLE_BASED", margin=0.0, correct_aspect=False)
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
    the islands to follow."""
    for obj, bm in objects:
        islands = islands_of.get(obj)
        if not islands:
            return False
        faces = islands.faces()
        if not all(f.select for f in faces):
            return False
        if sum(map(operator.attrgetter("select"), bm.faces)) != len(faces):
            return False
    return True
