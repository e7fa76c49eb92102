"""The operators: the chain layouts (Smooth, Straighten, Align, Arc, Circle, Propagate),
each over every selected chain of every mesh in edit mode, Lay Quads on Grid over the
selected faces (grid.py) and Relax UVs over the selected UVs; with Follow Island, the
faces round what was laid out are re-flattened (follow.py), as Relax re-flattens. Their names and labels are the catalog's, in its order
(OPERATORS); what each says is report.py's."""

import gc

import bmesh
import bpy

from . import catalog, follow, grid, measure, mesh, properties, report, selection
from .chains import BLOCK, MeshArrays, close, find_chains, finite, pieces
from .library import Library, arcuv
from .properties import CircleShape, FollowChains, GridFollowing, GridShape, SmoothFollowing, SmoothSpacing

# Past this many UVs, smoothing's single-precision running sums can drift by more than
# one average spacing (bench/smooth_drift.py first sees it at 12 000; see docs/blender.md).
DRIFT_POINTS = 10000


def _write(chain, start, got, uv_layer):
    """Writes a piece of a chain's layout (got, from node start on) to its corners, its
    pinned UVs left; how many of its UVs moved (a UV whose corners all hold its new value
    already is not written)."""
    np = mesh.numpy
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
    for at in range(0, len(got), BLOCK):
        for loops, uv, kept_here in zip(corners[at:at + BLOCK], got[at:at + BLOCK].tolist(), same[at:at + BLOCK]):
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
        if mesh.numpy is None:
            self.report({"ERROR"}, "arcuv: " + mesh.NO_NUMPY)
            return None
        try:
            return Library.get(context)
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
    # What it lays out, takes: each operator's class declares it from catalog.takes() (open
    # chains, loops closed in UV, or both).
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
        np = mesh.numpy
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
            if finite(got):
                got = pixels.back(got, uvs[start:stop], chain.uvs[start:stop])
            if not finite(got):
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
        tally = report.Tally(self.noun)
        found = loose = 0
        islands, aspects, measured = {}, {}, set()
        meshes, no_uv_map = mesh.edit_meshes(context)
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
            followed, warned = report.follow_notes("chains", *follow.follow(lib, meshes, islands, self.follow_rings,
                                                                            self.follow_whole, aspects))
            tally.info += followed
            tally.notes += warned
        for obj, bm in meshes:
            bmesh.update_edit_mesh(obj.data, loop_triangles=False, destructive=False)
        if not found:
            self.report({"ERROR"}, report.no_chains(no_uv_map, loose, sync, self.selecting))
            return {"CANCELLED"}
        # Lengths are the mesh's own: an object that shows them scaled unevenly is named.
        tally.notes += measure.uneven_scale_notes(context.objects_in_mode, measured)
        self.notes(tally)
        text = "arcuv: " + report.summary(self.verb, tally)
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


def _coincide(uvs):
    """Whether a chain's two ends are one point, so that laying it out between them would
    collapse it (ends merely close, as Blender's Straighten takes them, are laid out)."""
    return bool((uvs[0] == uvs[-1]).all())


def _positions(chain, start, stop):
    """The 3D positions of chain nodes start..stop-1 in the object's own space, unscaled,
    as Unwrap measures them: linked duplicates give one layout whichever is active."""
    return chain.co[start:stop]


class UV_OT_arcuv_smooth(SmoothFollowing, SmoothSpacing, _ChainOperator, bpy.types.Operator):
    """Slide each chain's or loop's UVs along its own path, spaced by a blend of even spacing and the 3D edge lengths"""
    bl_idname = "uv.arcuv_smooth"
    bl_label = "Smooth Chain"
    verb = "smoothed {chains}, {uvs}"
    takes = frozenset(catalog.takes("smooth"))
    needs_positions = True

    def arrange(self, lib, uvs, chain, start, stop, obj, out):
        if stop - start > self.longest:
            self.longest = stop - start
        return lib.smooth(uvs, _positions(chain, start, stop), self.weight, out=out)

    def arrange_loop(self, lib, uvs, chain, obj):
        # Cut open at its first UV, which is then both ends and stays put: n + 1 points
        # along the closed path, laid out piece by piece between the pins like a chain.
        np = mesh.numpy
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
            tally.notes.append(report.DRIFT_NOTE % (self.longest, DRIFT_POINTS))


class UV_OT_arcuv_straighten(FollowChains, _ChainOperator, bpy.types.Operator):
    """Lay each chain evenly on the straight line between its ends (and between its pinned UVs)"""
    bl_idname = "uv.arcuv_straighten"
    bl_label = "Straighten Chain"
    verb = "straightened {chains}, {uvs}"
    takes = frozenset(catalog.takes("straighten"))

    def arrange(self, lib, uvs, chain, start, stop, obj, out):
        if _coincide(uvs):
            return "coinciding ends"
        return lib.straighten(len(uvs), uvs[0], uvs[-1], out=out)


class UV_OT_arcuv_align(FollowChains, _ChainOperator, bpy.types.Operator):
    """Straighten each chain onto the nearer axis (horizontal or vertical) through the midpoint of its ends"""
    bl_idname = "uv.arcuv_align"
    bl_label = "Align Chain to Axis"
    verb = "aligned {chains}, {uvs}"
    takes = frozenset(catalog.takes("align"))
    between_pins = False

    def arrange(self, lib, uvs, chain, start, stop, obj, out):
        if _coincide(uvs):
            return "coinciding ends"
        return lib.auto_align(len(uvs), uvs[0], uvs[-1], out=out)[0]


class UV_OT_arcuv_arc(FollowChains, _ChainOperator, bpy.types.Operator):
    """Lay each chain evenly on the circular arc through its first, middle and last UVs"""
    bl_idname = "uv.arcuv_arc"
    bl_label = "Lay Chain on Arc"
    verb = "laid {chains} on arcs, {uvs}"
    takes = frozenset(catalog.takes("arc"))

    def arrange(self, lib, uvs, chain, start, stop, obj, out):
        if len(uvs) < 3:
            return "too short"
        try:
            return lib.layout_on_arc(uvs, out=out)
        except ValueError:
            return "no circle"


class UV_OT_arcuv_circle(FollowChains, CircleShape, _ChainOperator, bpy.types.Operator):
    """Lay each loop closed in UV on the circle fitted to its UVs, spaced by even angles or the 3D edge lengths"""
    bl_idname = "uv.arcuv_circle"
    bl_label = "Lay Loop on Circle"
    verb = "laid {chains} on circles, {uvs}"
    noun = ("loop", "loops")
    selecting = "closed loops"
    takes = frozenset(catalog.takes("circle"))
    needs_positions = True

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


class UV_OT_arcuv_propagate(FollowChains, _ChainOperator, bpy.types.Operator):
    """Shift each chain towards a reference point (the 2D cursor) by step/steps of its distance from the chain's chord"""
    bl_idname = "uv.arcuv_propagate"
    bl_label = "Propagate Chain"
    verb = "propagated {chains}, {uvs}"
    takes = frozenset(catalog.takes("propagate"))
    between_pins = False
    steps: properties.StepsProperty()
    step: properties.StepProperty()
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


class UV_OT_arcuv_grid(GridFollowing, GridShape, _Operator, bpy.types.Operator):
    """Lay each UV island of the selected quads on a rectangular grid: every row one straight line, every column \
another, spaced by a blend of even spacing and the 3D edge lengths, the island's UV area kept"""
    bl_idname = "uv.arcuv_grid"
    bl_label = "Lay Quads on Grid"

    def _execute(self, context):
        lib = self.library(context)
        if lib is None:
            return {"CANCELLED"}
        sync = context.scene.tool_settings.use_uv_select_sync
        out = grid.Outcome()
        measured = set()
        regions, aspects, laid_in = {}, {}, []
        meshes, no_uv_map = mesh.edit_meshes(context)
        for obj, bm in meshes:
            uv_layer = bm.loops.layers.uv.active
            if uv_layer is None:
                continue
            aspect = measure.image_aspect(context, obj, bm, [], grid.first_face(bm, uv_layer, sync)) \
                if self.correct_aspect else 1.0
            aspects[obj] = aspect
            laid = out.laid
            grid.lay_out(lib, bm, uv_layer, sync, self.weight, self.orientation.lower(), measure.Pixels(aspect), out,
                         self.follow_island)
            read = out.read.pop(bm)  # held no longer than this mesh needs it
            if out.laid > laid:
                if self.weight > 0 or self.follow_island:
                    measured.add(obj.data)
                laid_in.append(obj)
                if self.follow_island:
                    # The selected faces' UVs as the layout read them, before it moved any.
                    before = follow.FaceSeeds(obj, bm, uv_layer, mesh.shown_test(sync), read)
                    regions[obj] = follow.Region.of_faces(before, out.laid_faces[bm], out.laid_islands[bm])
        followed, notes = report.follow_notes("grids", *follow.follow(lib, meshes, regions, self.follow_rings,
                                                                      self.follow_whole, aspects)) \
            if regions else ([], [])
        for obj in laid_in:
            bmesh.update_edit_mesh(obj.data, loop_triangles=False, destructive=False)
        if not out.faces:
            self.report({"ERROR"}, report.no_faces(no_uv_map, sync))
            return {"CANCELLED"}
        notes += measure.uneven_scale_notes(context.objects_in_mode, measured)
        if out.outside:
            followed.append(report.outside_note(out.outside))
        text = "arcuv: " + report.grid_summary(out, followed + notes)
        if not out.laid:
            self.report({"INFO"} if out.unchanged and not out.refused and not out.not_quads and not notes
                        else {"WARNING"}, text)
            return {"CANCELLED"}
        self.report({"WARNING"} if out.refused or out.not_quads or notes else {"INFO"}, text)
        return {"FINISHED"}


class UV_OT_arcuv_relax(_Operator, bpy.types.Operator):
    """Re-flatten the selected UVs to follow the 3D shape, the unselected ones and the pins held, island by island"""
    bl_idname = "uv.arcuv_relax"
    bl_label = "Relax UVs"
    takes = frozenset(catalog.takes("relax"))
    correct_aspect: properties.CorrectAspectProperty()

    def _execute(self, context):
        lib = self.library(context)
        if lib is None:
            return {"CANCELLED"}
        sync = context.scene.tool_settings.use_uv_select_sync
        tally = report.Tally(("island", "islands"))
        refused = 0
        found = False
        meshes, no_uv_map = mesh.edit_meshes(context)
        for obj, bm in meshes:
            layer = bm.loops.layers.uv.active
            if layer is None:
                continue
            shown, picked = mesh.shown_test(sync), selection.selected_uv_test(bm, layer, sync)
            # The faces round the selected UVs: every face with a corner on one (a corner of
            # its vertex with its UV), whose other corners hold it.
            faces, seen = [], set()
            for face in bm.faces:
                if not shown(face):
                    continue
                for loop in face.loops:
                    if not picked(loop):
                        continue
                    for other in loop.vert.link_loops:
                        f = other.face
                        if f not in seen and shown(f) and close(other[layer].uv, loop[layer].uv):
                            seen.add(f)
                            faces.append(f)
            if not faces:
                continue
            found = True
            faces.sort(key=lambda f: f.index)
            aspect = measure.image_aspect(context, obj, bm, [], faces[0]) if self.correct_aspect else 1.0
            pixels = measure.Pixels(aspect)
            moved_any = False
            for part in follow.uv_parts(faces, layer):
                got = follow.solve_part(lib, part, layer, lambda loop: not picked(loop) or loop[layer].pin_uv, pixels)
                if got is False:
                    refused += 1
                elif got:
                    tally.chains += 1
                    tally.uvs += got
                    moved_any = True
                elif got == 0:
                    tally.unchanged += 1
            if moved_any:
                bmesh.update_edit_mesh(obj.data, loop_triangles=False, destructive=False)
        if not found:
            self.report({"ERROR"}, report.no_uvs(no_uv_map, sync))
            return {"CANCELLED"}
        if refused:
            tally.notes.append(report.not_relaxed(refused))
        text = "arcuv: " + report.summary("relaxed {chains}, {uvs}", tally)
        if not tally.chains:
            self.report({"INFO"} if tally.unchanged and not refused else {"WARNING"}, text)
            return {"CANCELLED"}
        self.report({"WARNING"} if refused else {"INFO"}, text)
        return {"FINISHED"}


# The catalog's operators, in its order (the tests hold their names and labels to it).
OPERATORS = (UV_OT_arcuv_smooth, UV_OT_arcuv_straighten, UV_OT_arcuv_align, UV_OT_arcuv_arc, UV_OT_arcuv_circle,
             UV_OT_arcuv_propagate, UV_OT_arcuv_grid, UV_OT_arcuv_relax)
