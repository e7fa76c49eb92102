"""arcuv UV tools: smooth, straighten, align, lay on an arc or a circle and propagate UV
edge chains, with the arcuv library doing the geometry.

In the UV editor (edit mode, edge select), select one or more chains of UV edges and use
UV > arcuv, the arcuv entry of the right-click menu or the sidebar's arcuv tab. With UV
sync selection on, the chains are what the UV editor shows selected: from Blender 5.0 its
own per-UV selection when made there, else the selected mesh edges. Every selected chain
is laid out on its own, in one undo step; chains that branch, and loops closed in UV where
the operator lays out open chains (or open chains where it lays out loops), are skipped
and counted in the report.

Lay Quads on Grid works on faces instead: each UV island of the selected quads is laid on
a rectangular grid (grid.py). Follow Island re-flattens the faces round what was laid out,
chains or grids alike (follow.py).
"""

bl_info = {
    "name": "arcuv UV tools",
    "author": "The arcuv authors",
    "version": (0, 0, 0),  # set from the project's version when the add-on is packaged
    "blender": (3, 4, 0),
    "location": "UV Editor > UV > arcuv, the right-click menu and the sidebar's arcuv tab",
    "description": "Smooth, straighten, align, lay on an arc or a circle and propagate UV edge chains, and lay "
                   "quads on grids",
    "category": "UV",
}

import gc
import os
import sys

import bmesh
import bpy

# The Python binding: the legacy add-on (Blender 3.4 to 4.1) carries its own copy as a
# subpackage; the extension (4.2 and later) brings it as the wheel listed in its manifest,
# which Blender installs into the extensions' own site-packages as the top-level package
# arcuv.
try:
    from . import arcuv
except ImportError:
    import arcuv
from . import catalog
from . import follow
from . import grid as _grid
from . import measure
from .catalog import skipped_text
from . import chains as _chains
from .chains import MeshArrays, find_chains, pieces

# Past this many UVs, smoothing's single-precision running sums can drift by more than
# one average spacing (bench/smooth_drift.py first sees it at 12 000; see docs/blender.md).
DRIFT_POINTS = 10000

PREFERENCES_FIELD = "Edit > Preferences > Add-ons > arcuv UV tools > arcuv library"

class _Library:
    """The library the add-on uses: the preferences field, else the one bundled for this
    platform. Loaded once per path."""

    path = None
    lib = None

    @classmethod
    def get(cls, context):
        prefs = context.preferences.addons.get(__package__)
        custom = prefs.preferences.library_path if prefs else ""
        path = bpy.path.abspath(custom) if custom else os.path.join(os.path.dirname(arcuv.__file__),
                                                                     arcuv.library_file_name())
        if cls.lib is None or cls.path != path:
            if not os.path.exists(path):
                if custom:
                    raise arcuv.ArcuvError("the arcuv library '%s' set in %s does not exist" % (path, PREFERENCES_FIELD))
                raise arcuv.ArcuvError("this add-on carries no arcuv library for this platform (%s); set one in %s"
                                       % (arcuv.library_file_name(), PREFERENCES_FIELD))
            try:
                cls.lib = arcuv.Library(path)
            except arcuv.ArcuvError as e:
                raise arcuv.ArcuvError("%s; set a working one in %s" % (e, PREFERENCES_FIELD)) from None
            cls.path = path
        return cls.lib


class Tally:
    """What one call did, for its report."""

    def __init__(self, noun=("chain", "chains")):
        self.noun = noun
        self.chains = 0  # laid out, and moved
        self.uvs = 0  # UVs moved
        self.unchanged = 0  # laid out where they already were
        self.skipped = {}
        self.notes = []

    def skip(self, reason, count=1):
        self.skipped[reason] = self.skipped.get(reason, 0) + count


def _count(n, one, many):
    return "%d %s" % (n, one if n == 1 else many)


def summary(verb, tally):
    """The status-bar line: "straightened 3 chains, 412 UVs; skipped 1 closed loop (...)"."""
    one, many = tally.noun
    if tally.chains:
        text = verb.format(chains=_count(tally.chains, one, many), uvs=_count(tally.uvs, "UV", "UVs"))
        if tally.unchanged:
            text += "; %s already laid out" % _count(tally.unchanged, one, many)
    elif tally.unchanged:
        text = "nothing to move: " + ("the %s is" % one if tally.unchanged == 1 else "the %d %s are" % (
            tally.unchanged, many)) + " already laid out"
    else:
        text = "nothing " + verb.replace(" {chains}", "").replace(", {uvs}", "")
    if tally.skipped:
        text += "; skipped " + ", ".join(skipped_text(reason, n) for reason, n in sorted(tally.skipped.items()))
    for note in tally.notes:
        text += "; " + note
    return text


def _write(chain, start, got, uv_layer):
    """Writes a piece of a chain's layout (got, from node start on) to its corners, its
    pinned UVs left; how many of its UVs moved (a UV whose corners all hold its new value
    already is not written)."""
    np = _chains.numpy
    stop = start + len(got)
    corners, pins = chain.loops[start:stop], chain.pins[start:stop]
    kept = np.flatnonzero(~np.asarray(pins, bool)) if any(pins) else None
    if kept is not None:
        corners, got, was = [corners[i] for i in kept.tolist()], got[kept], chain.uvs[start:stop][kept]
    else:
        was = chain.uvs[start:stop]
    # A UV whose value the layout kept may still have corners apart (within Blender's UV
    # limit of it), which writing joins: those are looked at one by one.
    same = (got == was).all(axis=1).tolist()
    moved = 0
    for at in range(0, len(got), _chains.BLOCK):
        for loops, uv, kept_here in zip(corners[at:at + _chains.BLOCK], got[at:at + _chains.BLOCK].tolist(),
                                        same[at:at + _chains.BLOCK]):
            if kept_here:
                uv = tuple(uv)
                loops = [loop for loop in loops if loop[uv_layer].uv[:] != uv]
                if not loops:
                    continue
            for loop in loops:
                loop[uv_layer].uv = uv
            moved += 1
    return moved


class _Operator:
    """What every operator shares: one undo step, edit mode, the library, and the
    collector at rest for the call."""
    bl_options = {"REGISTER", "UNDO"}

    @classmethod
    def poll(cls, context):
        return context.mode == "EDIT_MESH"

    def execute(self, context):
        # A dense selection makes hundreds of thousands of small lists holding bmesh
        # elements; Python's cyclic collector rescans them all as they grow and took a
        # third of the time. Nothing here makes cycles, so it rests for the call.
        collecting = gc.isenabled()
        gc.disable()
        try:
            return self._execute(context)
        finally:
            if collecting:
                gc.enable()

    def library(self, context):
        """The library, or None when there is none to use (reported)."""
        if _chains.numpy is None:
            self.report({"ERROR"}, "arcuv: " + _chains.NO_NUMPY)
            return None
        try:
            return _Library.get(context)
        except arcuv.ArcuvError as e:
            self.report({"ERROR"}, "arcuv: %s" % e)
            return None


class _ChainOperator(_Operator):
    # The report's opening, as "straightened 3 chains, 412 UVs".
    verb = "{chains}, {uvs}"
    # Whether a chain is laid out piece by piece between its pinned UVs; otherwise a chain
    # holding a pinned UV is skipped.
    between_pins = True
    # Whether the layout takes the chain's 3D positions.
    needs_positions = False
    # What it lays out (catalog.takes): open chains, loops closed in UV, or both.
    takes = frozenset({"open"})
    # What its error asks the user to select.
    selecting = "chains"
    # How the report counts what it laid out.
    noun = ("chain", "chains")

    def arrange(self, lib, uvs, chain, start, stop, obj, out):
        """The new UVs of chain nodes start..stop-1 (out, an (n, 2) float32 array, filled),
        or a skip reason. uvs: theirs in the image's pixel proportions (self.pixels), as
        the result is to be."""
        raise NotImplementedError

    def arrange_loop(self, lib, uvs, chain, obj):
        """The new UVs of every node of a closed loop (uvs: in pixel proportions, as the
        result), or a skip reason (for operators that take loops)."""
        raise NotImplementedError

    def lay_out(self, lib, chain, obj, uv_layer, tally):
        """Lays one chain out; True when it moved UVs."""
        if ("closed" if chain.closed else "open") not in self.takes:
            tally.skip("closed loop" if chain.closed else "open chain")
            return False
        if not chain.finite():
            tally.skip("non-finite UV")
            return False
        if not self.between_pins and chain.pinned():
            tally.skip("pinned UV")
            return False
        # A loop is laid out whole (its pins are the layout's to keep); a chain piece by
        # piece between its pins, or whole.
        if chain.closed:
            ranges = [(0, len(chain))]
        else:
            ranges = pieces(chain) if self.between_pins else [(0, len(chain))]
        np = _chains.numpy
        pixels = self.pixels
        uvs = pixels.into(chain.uvs)
        results = []
        for start, stop in ranges:
            if chain.closed:
                got = self.arrange_loop(lib, uvs, chain, obj)
                if not isinstance(got, str):
                    # float32 as the UVs are stored: the same rounding writing them does
                    got = np.asarray(got, np.float32).reshape(-1, 2)
            else:
                got = self.arrange(lib, uvs[start:stop], chain, start, stop, obj,
                                   np.empty((stop - start, 2), np.float32))
            if isinstance(got, str):
                tally.skip(got)
                return False
            if _chains.finite(got):
                got = pixels.back(got, uvs[start:stop], chain.uvs[start:stop])
            if not _chains.finite(got):
                tally.skip("non-finite result")
                return False
            results.append((start, got))
        moved = 0
        for start, got in results:
            moved += _write(chain, start, got, uv_layer)
        if not moved:
            tally.unchanged += 1
            return False
        tally.chains += 1
        tally.uvs += moved
        return True

    def _execute(self, context):
        lib = self.library(context)
        if lib is None:
            return {"CANCELLED"}
        sync = context.scene.tool_settings.use_uv_select_sync
        following = getattr(self, "follow_island", False)
        tally = Tally(self.noun)
        found = loose = 0
        islands, aspects, measured = {}, {}, set()
        meshes, no_uv_map = edit_meshes(context)
        for obj, bm in meshes:
            uv_layer = bm.loops.layers.uv.active
            if uv_layer is None:
                continue
            arrays = MeshArrays.read(obj, bm, uv_layer, sync, positions=self.needs_positions)
            loose += arrays.loose_selected
            chains, skipped = find_chains(bm, uv_layer, arrays, bm.select_history.active,
                                          loops="closed" in self.takes)
            for reason, n in skipped.items():
                tally.skip(reason, n)
            found += len(chains) + sum(skipped.values())
            if not chains:
                continue
            # The chains' faces are read before the layout moves anything.
            before = follow.Seeds(obj, bm, uv_layer, arrays.shown, chains) if following else None
            aspects[obj] = measure.image_aspect(context, obj, bm, chains) if self.correct_aspect else 1.0
            self.pixels = measure.Pixels(aspects[obj])
            laid = [chain for chain in chains if self.lay_out(lib, chain, obj, uv_layer, tally)]
            if laid and (before is not None or self.measures_lengths()):
                measured.add(obj.data)
            if laid and before is not None:
                islands[obj] = follow.Region.of_chains(before, laid)
        if islands:
            tally.notes += follow_notes("chains", *follow.follow(meshes, islands, self.follow_rings, self.follow_whole,
                                                                 aspects))
        for obj, bm in meshes:
            bmesh.update_edit_mesh(obj.data, loop_triangles=False, destructive=False)
        if not found:
            if no_uv_map:
                self.report({"ERROR"}, NO_UV_MAP)
            elif loose:
                self.report({"ERROR"}, "arcuv: the selected edges belong to no face, so they have no UVs; select "
                                       "edges of faces")
            elif sync:
                self.report({"ERROR"}, "arcuv: no mesh edges are selected; with UV sync selection on, select one or "
                                       "more %s of edges" % self.selecting)
            else:
                self.report({"ERROR"}, "arcuv: no UV edges are selected; select one or more %s of UV edges in "
                                       "the UV editor (edge select mode), or turn on UV sync selection to use the "
                                       "mesh's selected edges" % self.selecting)
            return {"CANCELLED"}
        # Lengths are the mesh's own: an object that shows them scaled unevenly is named.
        tally.notes += measure.uneven_scale_notes(context.objects_in_mode, measured)
        self.notes(tally)
        text = "arcuv: " + summary(self.verb, tally)
        if not tally.chains:
            # Nothing moved: no undo step is made.
            self.report({"INFO"} if tally.unchanged and not tally.skipped and not tally.notes else {"WARNING"}, text)
            return {"CANCELLED"}
        self.report({"WARNING"} if tally.skipped or tally.notes else {"INFO"}, text)
        return {"FINISHED"}

    def notes(self, tally):
        """Adds operator-specific remarks to the report."""

    def measures_lengths(self):
        """Whether the layout takes the chains' 3D edge lengths."""
        return self.needs_positions and self.weight > 0


NO_UV_MAP = "arcuv: the mesh has no UV map; add one (UV Maps panel) or unwrap first"


def edit_meshes(context):
    """([(object, its edit mesh)] for every mesh in edit mode, once per mesh; how many of
    them have no UV map)."""
    meshes = [(obj, bmesh.from_edit_mesh(obj.data)) for obj in context.objects_in_mode_unique_data
              if obj.type == "MESH"]
    return meshes, sum(bm.loops.layers.uv.active is None for _, bm in meshes)


def follow_notes(around, whole, bounded, not_followed, rings):
    """What following did, in the report's words: whole islands, or the faces within the
    rings (which doubled where fewer would flip a face) of what was laid out (around:
    "chains", "grids")."""
    notes = []
    if whole:
        notes.append("the rest of %s followed" % _count(whole, "island", "islands"))
    if bounded:
        notes.append("the faces within %s of the %s followed on %s"
                     % (_count(rings, "ring", "rings"), around, _count(bounded, "island", "islands")))
    if not_followed:
        notes.append("%s not followed (re-flattening would flip faces or had nothing to move; left as laid out)"
                     % _count(not_followed, "island", "islands"))
    return notes


# What Follow Island re-flattens round, in each operator's words: what it re-flattens,
# what it holds, what for, and what the rings are round.
AROUND_CHAINS = ("the faces round the laid-out chains", "the chains, your pinned UVs and the region's border",
                 "so that no face flips", "the chains")
AROUND_GRIDS = ("the faces round the grids, the selected faces that are not quads and the rest of the island",
                "the grids' corners, your pinned UVs and the region's border", "joined to the grids again",
                "the grids")


def _follow_island(default, around=AROUND_CHAINS):
    """The Follow Island option of an operator's redo panel."""
    return bpy.props.BoolProperty(
        name="Follow Island", default=default,
        description="Re-flatten %s (Blender's unwrap, with %s held), %s" % around[:3])


def _follow_rings(around=AROUND_CHAINS):
    return bpy.props.IntProperty(
        name="Rings", default=follow.RINGS, min=1, soft_max=64,
        description="With Follow Island, how many rings of faces round %s re-flatten, their outer border "
                    "held; twice as many where fewer would flip a face" % around[3])


def _follow_whole(around=AROUND_CHAINS):
    return bpy.props.BoolProperty(
        name="Whole Island", default=False,
        description="With Follow Island, re-flatten every face of each touched island instead of the rings round "
                    "%s (slow on dense meshes)" % around[3])


def _correct_aspect():
    """The Correct Aspect option of an operator's redo panel, as Unwrap's."""
    return bpy.props.BoolProperty(
        name="Correct Aspect", default=True,
        description="Lay out in the image's pixel proportions, so that a circle is round and spacing even on a "
                    "non-square texture: the image the UV editor shows, else the active image texture of the face's "
                    "material, as Unwrap's Correct Aspect")


SMOOTH_WEIGHT = "0 spaces evenly, 1 follows the 3D edge lengths"
CIRCLE_WEIGHT = "0 spaces the UVs at even angles, 1 by the loop's 3D edge lengths"


def _weight(description):
    return bpy.props.FloatProperty(name="Weight", description=description, default=1.0, min=0.0, max=1.0,
                                   subtype="FACTOR")


def _radius():
    return bpy.props.FloatProperty(name="Radius", description="The circle's radius in UV units (along U, with "
                                   "Correct Aspect), about the fitted centre; 0: the fitted circle's", default=0.0,
                                   min=0.0, soft_max=1.0, step=1, precision=4)


def _coincide(uvs):
    """Whether a chain's two ends are one point, so that laying it out between them would
    collapse it (ends merely close, as Blender's Straighten takes them, are laid out)."""
    return bool((uvs[0] == uvs[-1]).all())


def _steps():
    return bpy.props.IntProperty(name="Steps", default=4, min=1)


def _step():
    return bpy.props.IntProperty(name="Step", default=1)


def _positions(chain, start, stop):
    """The 3D positions of chain nodes start..stop-1 in the object's own space, unscaled,
    as Unwrap measures them: linked duplicates give one layout whichever is active."""
    return chain.co[start:stop]


class UV_OT_arcuv_smooth(_ChainOperator, bpy.types.Operator):
    """Slide each chain's or loop's UVs along its own path, spaced by a blend of even spacing and the 3D edge lengths"""
    bl_idname = "uv.arcuv_smooth"
    bl_label = "Smooth Chain"
    verb = "smoothed {chains}, {uvs}"
    needs_positions = True
    weight: _weight(SMOOTH_WEIGHT)
    follow_island: _follow_island(False)
    follow_rings: _follow_rings()
    follow_whole: _follow_whole()
    correct_aspect: _correct_aspect()

    def arrange(self, lib, uvs, chain, start, stop, obj, out):
        if stop - start > self.longest:
            self.longest = stop - start
        return lib.smooth(uvs, _positions(chain, start, stop), self.weight, out=out)

    def arrange_loop(self, lib, uvs, chain, obj):
        # Cut open at its first UV, which is then both ends and stays put: n + 1 points
        # along the closed path, laid out piece by piece between the pins like a chain.
        np = _chains.numpy
        n = len(chain)
        positions = _positions(chain, 0, n)
        pinned = [i for i in chain.pinned() if i > 0]
        if not pinned:
            self.longest = max(self.longest, n + 1)
            return lib.smooth(uvs, positions, self.weight, closed=True)
        uvs = np.concatenate([uvs, uvs[:1]])
        positions = np.concatenate([positions, positions[:1]])
        cuts = [0] + pinned + [n]
        # As Python pairs, like the layouts' own results: writing them to the corners
        # is several times faster than from NumPy rows.
        out = uvs.tolist()
        for a, b in zip(cuts, cuts[1:]):
            if b - a >= 2:
                self.longest = max(self.longest, b + 1 - a)
                out[a:b + 1] = lib.smooth(uvs[a:b + 1], positions[a:b + 1], self.weight).tolist()
        return out[:n]

    def execute(self, context):
        self.longest = 0
        return super().execute(context)

    def notes(self, tally):
        if self.longest > DRIFT_POINTS:
            tally.notes.append("a chain of %d UVs is longer than %d, past which single-precision smoothing drifts "
                               "by more than one UV spacing: split it with pins for an exact result"
                               % (self.longest, DRIFT_POINTS))


class UV_OT_arcuv_straighten(_ChainOperator, bpy.types.Operator):
    """Lay each chain evenly on the straight line between its ends (and between its pinned UVs)"""
    bl_idname = "uv.arcuv_straighten"
    bl_label = "Straighten Chain"
    verb = "straightened {chains}, {uvs}"
    follow_island: _follow_island(True)
    follow_rings: _follow_rings()
    follow_whole: _follow_whole()
    correct_aspect: _correct_aspect()

    def arrange(self, lib, uvs, chain, start, stop, obj, out):
        if _coincide(uvs):
            return "coinciding ends"
        return lib.straighten(len(uvs), uvs[0], uvs[-1], out=out)


class UV_OT_arcuv_align(_ChainOperator, bpy.types.Operator):
    """Straighten each chain onto the nearer axis (horizontal or vertical) through the midpoint of its ends"""
    bl_idname = "uv.arcuv_align"
    bl_label = "Align Chain to Axis"
    verb = "aligned {chains}, {uvs}"
    follow_island: _follow_island(True)
    follow_rings: _follow_rings()
    follow_whole: _follow_whole()
    correct_aspect: _correct_aspect()
    between_pins = False

    def arrange(self, lib, uvs, chain, start, stop, obj, out):
        if _coincide(uvs):
            return "coinciding ends"
        return lib.auto_align(len(uvs), uvs[0], uvs[-1], out=out)[0]


class UV_OT_arcuv_arc(_ChainOperator, bpy.types.Operator):
    """Lay each chain evenly on the circular arc through its first, middle and last UVs"""
    bl_idname = "uv.arcuv_arc"
    bl_label = "Lay Chain on Arc"
    verb = "laid {chains} on arcs, {uvs}"
    follow_island: _follow_island(True)
    follow_rings: _follow_rings()
    follow_whole: _follow_whole()
    correct_aspect: _correct_aspect()

    def arrange(self, lib, uvs, chain, start, stop, obj, out):
        if len(uvs) < 3:
            return "too short"
        try:
            return lib.layout_on_arc(uvs, out=out)
        except ValueError:
            return "no circle"


class UV_OT_arcuv_circle(_ChainOperator, bpy.types.Operator):
    """Lay each loop closed in UV on the circle fitted to its UVs, spaced by even angles or the 3D edge lengths"""
    bl_idname = "uv.arcuv_circle"
    bl_label = "Lay Loop on Circle"
    verb = "laid {chains} on circles, {uvs}"
    noun = ("loop", "loops")
    selecting = "closed loops"
    needs_positions = True
    weight: _weight(CIRCLE_WEIGHT)
    radius: _radius()
    follow_island: _follow_island(True)
    follow_rings: _follow_rings()
    follow_whole: _follow_whole()
    correct_aspect: _correct_aspect()

    def arrange_loop(self, lib, uvs, chain, obj):
        # Pinned UVs are passed on: the layout keeps them where they are and spreads the
        # UVs between two pins between their angles.
        pinned = chain.pins if any(chain.pins) else None
        positions = _positions(chain, 0, len(chain)) if self.weight > 0 else None
        try:
            return lib.layout_on_circle(uvs, positions, self.weight, self.radius if self.radius > 0 else None,
                                        pinned)
        except arcuv.CircleLayoutError as e:
            return _CIRCLE_REFUSALS[e.status.name]


# The circle layout's refusals (arcuv.CircleLayoutStatus names) as skip reasons. Its
# weight is the operator's, within 0 to 1, and UVs that are not finite are met before.
_CIRCLE_REFUSALS = {"TOO_FEW_POINTS": "loop too short", "NO_CIRCLE": "no circle fit",
                    "NOT_FINITE": "non-finite position", "BAD_RADIUS": "radius too small",
                    "POINT_AT_CENTRE": "UV at the centre", "PINS_OUT_OF_ORDER": "pins out of order"}


class UV_OT_arcuv_propagate(_ChainOperator, bpy.types.Operator):
    """Shift each chain towards a reference point (the 2D cursor) by step/steps of its distance from the chain's chord"""
    bl_idname = "uv.arcuv_propagate"
    bl_label = "Propagate Chain"
    verb = "propagated {chains}, {uvs}"
    follow_island: _follow_island(True)
    follow_rings: _follow_rings()
    follow_whole: _follow_whole()
    correct_aspect: _correct_aspect()
    between_pins = False
    steps: _steps()
    step: _step()
    reference: bpy.props.FloatVectorProperty(name="Reference", size=2, default=(0.5, 0.5),
                                             description="The point to move towards (default: the 2D cursor)")

    def invoke(self, context, event):
        space = context.space_data
        if space is not None and space.type == "IMAGE_EDITOR":
            self.reference = space.cursor_location
        return self.execute(context)

    def arrange(self, lib, uvs, chain, start, stop, obj, out):
        if _coincide(uvs):
            return "coinciding ends"
        return lib.propagate(uvs, self.pixels.point(self.reference), self.steps, self.step, out=out)


GRID_WEIGHT = "0 spaces the rows and columns evenly, 1 by the mean 3D lengths of the edges crossing them"


def _orientation():
    return bpy.props.EnumProperty(
        name="Orientation", default="AXES",
        items=[("AXES", "Axes", "Rows along U, columns along V"),
               ("ISLAND", "Island", "Rows along the island's own mean row direction")],
        description="How each grid is turned")


class UV_OT_arcuv_grid(_Operator, bpy.types.Operator):
    """Lay each UV island of the selected quads on a rectangular grid: every row one straight line, every column \
another, spaced by a blend of even spacing and the 3D edge lengths, the island's UV area kept"""
    bl_idname = "uv.arcuv_grid"
    bl_label = "Lay Quads on Grid"
    weight: _weight(GRID_WEIGHT)
    orientation: _orientation()
    follow_island: _follow_island(False, AROUND_GRIDS)
    follow_rings: _follow_rings(AROUND_GRIDS)
    follow_whole: _follow_whole(AROUND_GRIDS)
    correct_aspect: _correct_aspect()

    def _execute(self, context):
        lib = self.library(context)
        if lib is None:
            return {"CANCELLED"}
        sync = context.scene.tool_settings.use_uv_select_sync
        out = _grid.Outcome()
        measured = set()
        regions, aspects, laid_in = {}, {}, []
        meshes, no_uv_map = edit_meshes(context)
        for obj, bm in meshes:
            uv_layer = bm.loops.layers.uv.active
            if uv_layer is None:
                continue
            aspect = measure.image_aspect(context, obj, bm, [], _grid.first_face(bm, uv_layer, sync)) \
                if self.correct_aspect else 1.0
            aspects[obj] = aspect
            laid = out.laid
            _grid.lay_out(lib, bm, uv_layer, sync, self.weight, self.orientation.lower(), measure.Pixels(aspect), out,
                          self.follow_island)
            read = out.read.pop(bm)  # held no longer than this mesh needs it
            if out.laid > laid:
                if self.weight > 0 or self.follow_island:
                    measured.add(obj.data)
                laid_in.append(obj)
                if self.follow_island:
                    # The selected faces' UVs as the layout read them, before it moved any.
                    before = follow.FaceSeeds(obj, bm, uv_layer, _chains._shown_test(sync), read)
                    regions[obj] = follow.Region.of_faces(before, out.laid_faces[bm], out.laid_islands[bm])
        notes = follow_notes("grids", *follow.follow(meshes, regions, self.follow_rings, self.follow_whole,
                                                     aspects)) if regions else []
        for obj in laid_in:
            bmesh.update_edit_mesh(obj.data, loop_triangles=False, destructive=False)
        if not out.faces:
            if no_uv_map:
                self.report({"ERROR"}, NO_UV_MAP)
            elif sync:
                self.report({"ERROR"}, "arcuv: no faces are selected; select the quads to lay out")
            else:
                self.report({"ERROR"}, "arcuv: no faces are selected in the UV editor; select the quads to lay "
                                       "out (all of a face's UVs), or turn on UV sync selection to use the mesh's "
                                       "selected faces")
            return {"CANCELLED"}
        notes += measure.uneven_scale_notes(context.objects_in_mode, measured)
        text = "arcuv: " + grid_summary(out, notes)
        if not out.laid:
            self.report({"INFO"} if out.unchanged and not out.refused and not out.not_quads and not notes
                        else {"WARNING"}, text)
            return {"CANCELLED"}
        self.report({"WARNING"} if out.refused or out.not_quads or notes else {"INFO"}, text)
        return {"FINISHED"}


def grid_summary(out, notes=()):
    """The status-bar line: "laid 2 islands on grids (480 quads); skipped 1: a pole at
    vertex 57 (5 quads around it)"."""
    if out.laid:
        text = "laid %s on grids (%s)" % (_count(out.laid, "island", "islands"), _count(out.quads, "quad", "quads"))
        if out.unchanged:
            text += "; %s already laid out" % _count(out.unchanged, "island", "islands")
    elif out.unchanged:
        text = "nothing to move: " + ("the island is" if out.unchanged == 1 else "the %d islands are"
                                      % out.unchanged) + " already laid out"
    elif not out.refused and out.not_quads:
        text = "nothing to move: no quads are selected"
    else:
        text = "nothing laid on grids"
    if out.refused:
        text += "; skipped %d: %s" % (len(out.refused), ", ".join(
            _grid.refusal_text(*r) for r in sorted(out.refused, key=lambda r: r[1])))
    if out.not_quads:
        text += "; skipped " + skipped_text("not a quad", out.not_quads)
    for note in notes:
        text += "; " + note
    return text


class ArcuvPreferences(bpy.types.AddonPreferences):
    bl_idname = __package__
    library_path: bpy.props.StringProperty(
        name="arcuv library", subtype="FILE_PATH",
        description="Another libarcuv64.so or arcuv64.dll to use; empty: the one this add-on carries")

    def draw(self, context):
        self.layout.prop(self, "library_path")


class UV_MT_arcuv(bpy.types.Menu):
    bl_idname = "UV_MT_arcuv"
    bl_label = "arcuv"

    def draw(self, context):
        for op in OPERATORS:
            self.layout.operator(op.bl_idname)


def _menu(self, context):
    self.layout.menu(UV_MT_arcuv.bl_idname)


def _context_menu(self, context):
    self.layout.separator()
    self.layout.menu(UV_MT_arcuv.bl_idname)


class ArcuvSettings(bpy.types.PropertyGroup):
    """The sidebar's settings, which its buttons hand to the operators (each operator's
    redo panel still changes them afterwards). Kept by the window manager: they last the
    session and are not written into the user's files."""

    smooth_weight: _weight(SMOOTH_WEIGHT)
    smooth_follow: _follow_island(False)
    layout_follow: _follow_island(True)
    circle_weight: _weight(CIRCLE_WEIGHT)
    circle_radius: _radius()
    propagate_steps: _steps()
    propagate_step: _step()
    grid_weight: _weight(GRID_WEIGHT)
    grid_orientation: _orientation()
    grid_follow: _follow_island(False, AROUND_GRIDS)


def panel_buttons():
    """The sidebar's buttons in order: (operator name, the settings it hands over as
    {operator property: settings property}), one source for the panel and its test."""
    follow = {"follow_island": "layout_follow"}
    return (
        ("smooth", {"weight": "smooth_weight", "follow_island": "smooth_follow"}),
        ("straighten", follow),
        ("align", follow),
        ("arc", follow),
        ("circle", dict(follow, weight="circle_weight", radius="circle_radius")),
        ("propagate", dict(follow, steps="propagate_steps", step="propagate_step")),
        ("grid", {"weight": "grid_weight", "orientation": "grid_orientation", "follow_island": "grid_follow"}),
    )


class UV_PT_arcuv(bpy.types.Panel):
    """The sidebar's arcuv tab in the UV editor: each operator with its main settings."""
    bl_idname = "UV_PT_arcuv"
    bl_label = "arcuv"
    bl_space_type = "IMAGE_EDITOR"
    bl_region_type = "UI"
    bl_category = "arcuv"

    @classmethod
    def poll(cls, context):
        space = context.space_data
        return space is not None and space.mode == "UV" and context.mode == "EDIT_MESH"

    def draw(self, context):
        settings = context.window_manager.arcuv
        # Smooth in a box of its own (its Follow Island is off by default), the chain
        # layouts in another under the Follow Island they share, the grid (of faces) in
        # a third; each setting above the first button that uses it.
        boxes, shown = {}, {"layout_follow"}
        for name, props in panel_buttons():
            group = name if name in ("smooth", "grid") else "layouts"
            if group not in boxes:
                boxes[group] = self.layout.box().column(align=True)
                if group == "layouts":
                    boxes[group].prop(settings, "layout_follow")
            box = boxes[group]
            for key in props.values():
                if key not in shown:
                    box.prop(settings, key)
                    shown.add(key)
            op = box.operator(catalog.idname(name))
            for prop, key in props.items():
                setattr(op, prop, getattr(settings, key))


# The catalog's operators, in its order (the tests hold their names and labels to it),
# each taking the chains the catalog says.
OPERATORS = [globals()["UV_OT_arcuv_" + name] for name, _ in catalog.OPERATORS]
for _op, (_name, _) in zip(OPERATORS, catalog.OPERATORS):
    if _name in catalog.FACES:
        continue
    _op.takes = frozenset(catalog.takes(_name))
CLASSES = OPERATORS + [ArcuvPreferences, UV_MT_arcuv, ArcuvSettings, UV_PT_arcuv]


def register():
    for cls in CLASSES:
        bpy.utils.register_class(cls)
    bpy.types.WindowManager.arcuv = bpy.props.PointerProperty(type=ArcuvSettings)
    bpy.types.IMAGE_MT_uvs.append(_menu)
    bpy.types.IMAGE_MT_uvs_context_menu.append(_context_menu)


def unregister():
    bpy.types.IMAGE_MT_uvs_context_menu.remove(_context_menu)
    bpy.types.IMAGE_MT_uvs.remove(_menu)
    del bpy.types.WindowManager.arcuv
    for cls in reversed(CLASSES):
        bpy.utils.unregister_class(cls)
    # The wheel's package goes with the extension: once Blender removes or updates the
    # wheel, nothing may keep importing the copy already loaded.
    if arcuv.__name__ == "arcuv":
        for name in [n for n in sys.modules if n == "arcuv" or n.startswith("arcuv.")]:
            del sys.modules[name]
