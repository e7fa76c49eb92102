"""The arcuv UV tools add-on in a factory-settings Blender, installed from its zip:

    BLENDER_USER_SCRIPTS=$(mktemp -d) blender -b --factory-startup --python-exit-code 1 \\
        --python blender/tests/test_addon.py -- ZIP [PICTURES_DIR]

Installs the zip as Preferences > Add-ons > Install does, with no library set, and runs
every operator on real meshes (a UV sphere, a cylinder, a grid split into two islands),
measuring what the artist sees in the UV editor: ends fixed, lines straight, arcs round,
nothing torn, nothing else moved, no NaN. With PICTURES_DIR, writes before/after UV
layouts there with uv.export_layout.
"""
import importlib
import math
import os
import platform
import re
import runpy
import sys
import tempfile
import unittest

import bmesh
import bpy
import mathutils

ARGS = sys.argv[sys.argv.index("--") + 1:]
ZIP = ARGS[0]
PICTURES = ARGS[1] if len(ARGS) > 1 else None
LIMIT = 0.0001  # Blender's UV connection limit
# The installed add-on (set by main): its module name (arcuv_uv, or bl_ext.user_default.arcuv_uv
# as an extension) and its folder.
HERE = os.path.dirname(os.path.abspath(__file__))
Installed = runpy.run_path(os.path.join(HERE, "install.py"))["Installed"]
MESHES = runpy.run_path(os.path.join(HERE, "meshes.py"))
FOLLOW = runpy.run_path(os.path.join(HERE, "follow_cases.py"))
captured = runpy.run_path(os.path.join(HERE, "steps.py"))["captured"]
ADDON = None


# Meshes. Each replaces whatever is in the scene and leaves one object in edit mode with
# every face shown in the UV editor and nothing selected in UV.

clear_scene = MESHES["clear_scene"]


def enter_edit(obj):
    MESHES["enter_edit"](obj)
    deselect_uv(obj)
    return obj


def uv_sphere():
    clear_scene()
    bpy.ops.mesh.primitive_uv_sphere_add(segments=16, ring_count=8)
    return enter_edit(bpy.context.active_object)


def cylinder():
    clear_scene()
    bpy.ops.mesh.primitive_cylinder_add(vertices=12)
    return enter_edit(bpy.context.active_object)


def cylinder_ring():
    """A cylinder, its edit mesh (whose elements live only as long as it does), its side
    faces and the vertices of its bottom ring."""
    obj = cylinder()
    bm = edit_bm(obj)
    return obj, bm, {f for f in bm.faces if len(f.verts) == 4}, {v for v in bm.verts if v.co.z < 0}


def grid(nx, ny, split=None, maps=("UVMap",), z=lambda x, y: 0.0, xs=None):
    """A grid of nx x ny quads with UVs (x/nx, y/ny); with split, the faces right of
    column `split` are moved by +0.2 in u, a second island."""
    clear_scene()
    bm = bmesh.new()
    xs = xs or [float(i) for i in range(nx + 1)]
    verts = [[bm.verts.new((xs[i], float(j), z(xs[i], j))) for i in range(nx + 1)] for j in range(ny + 1)]
    layers = [bm.loops.layers.uv.new(name) for name in maps]
    for j in range(ny):
        for i in range(nx):
            face = bm.faces.new((verts[j][i], verts[j][i + 1], verts[j + 1][i + 1], verts[j + 1][i]))
            shift = 0.2 if split is not None and i >= split else 0.0
            for loop in face.loops:
                x, y = loop.vert.co.x, loop.vert.co.y
                for k, layer in enumerate(layers):
                    loop[layer].uv = (x / xs[-1] + shift + 0.3 * k, y / ny)
    obj, _ = MESHES["new_object"]("grid", bm)
    deselect_uv(obj)
    return obj


def edit_bm(obj):
    return bmesh.from_edit_mesh(obj.data)


PER_CORNER = MESHES["PER_CORNER"]


deselect_uv = FOLLOW["deselect_uv"]


def select_uv_edges(obj, pick):
    """Selects, in the UV editor, the UV edges whose corner satisfies pick(loop, uv_layer)."""
    deselect_uv(obj)
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active
    for f in bm.faces:
        for loop in f.loops:
            if pick(loop, layer):
                MESHES["set_uv_edge"](loop, layer, True)
                if not PER_CORNER:  # the UV map's vertex flags too, as the UV editor sets them
                    loop[layer].select = loop.link_loop_next[layer].select = True
    bmesh.update_edit_mesh(obj.data)


select_mesh_edges = MESHES["select_mesh_edges"]


def lift(obj, by):
    """Moves every corner's UV up by by(loop) (0 leaves it), in the active UV map."""
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active
    for f in bm.faces:
        for l in f.loops:
            dv = by(l)
            if dv:
                l[layer].uv.y += dv
    bmesh.update_edit_mesh(obj.data)
    return obj


def uv_of(loop, layer):
    return tuple(loop[layer].uv)


def snapshot(obj):
    """Every corner's UV in every UV map, and its pin, by (face, corner, map)."""
    bm = edit_bm(obj)
    bm.faces.index_update()  # an operator may leave them dirty
    out = {}
    for name, layer in bm.loops.layers.uv.items():
        for f in bm.faces:
            for k, loop in enumerate(f.loops):
                out[(f.index, k, name)] = (tuple(loop[layer].uv), loop[layer].pin_uv)
    return out


def put_back(obj, snap):
    """Gives every corner the UV and pin snapshot() took."""
    bm = edit_bm(obj)
    bm.faces.index_update()
    for name, layer in bm.loops.layers.uv.items():
        for f in bm.faces:
            for k, loop in enumerate(f.loops):
                loop[layer].uv, loop[layer].pin_uv = snap[(f.index, k, name)]
    bmesh.update_edit_mesh(obj.data)


def corners_of(obj, vert_index, layer_name=None):
    bm = edit_bm(obj)
    bm.verts.ensure_lookup_table()
    layer = bm.loops.layers.uv[layer_name] if layer_name else bm.loops.layers.uv.active
    return [tuple(loop[layer].uv) for loop in bm.verts[vert_index].link_loops]


def addon():
    """The add-on's package as Blender imported it: arcuv_uv, or bl_ext.<repository>.arcuv_uv
    for an extension."""
    return importlib.import_module(ADDON.module)


def run(op, **props):
    """Runs an operator; returns (result, what it reported; steps.captured). Follow
    Island is off unless asked for: most cases measure the chains alone."""
    if "follow_island" in op.get_rna_type().properties.keys():
        props.setdefault("follow_island", False)
    return captured(lambda: op(**props))


def collinear(points, tol=1e-5):
    (u0, v0), (u1, v1) = points[0], points[-1]
    length = math.hypot(u1 - u0, v1 - v0)
    return all(abs((u1 - u0) * (v - v0) - (v1 - v0) * (u - u0)) / length < tol for u, v in points)


class Case(unittest.TestCase):
    def changed(self, before, after):
        return {k for k in before if before[k] != after[k]}

    def assert_not_torn(self, obj, before, after):
        """Corners that were one UV before are one UV after."""
        bm = edit_bm(obj)
        for name, layer in bm.loops.layers.uv.items():
            for v in bm.verts:
                keys = [(l.face.index, list(l.face.loops).index(l), name) for l in v.link_loops]
                groups = []
                for k in keys:
                    for g in groups:
                        u0, v0 = before[g[0]][0]
                        if abs(before[k][0][0] - u0) < LIMIT and abs(before[k][0][1] - v0) < LIMIT:
                            g.append(k)
                            break
                    else:
                        groups.append([k])
                for g in groups:
                    if any(after[k][0] != before[k][0] for k in g):
                        self.assertEqual(len({after[k][0] for k in g}), 1,
                                         "vertex %d's UV tore: %s" % (v.index, [after[k][0] for k in g]))

    def assert_finite(self, after):
        self.assertTrue(all(math.isfinite(c) for uv, _ in after.values() for c in uv), "a UV is not finite")


class Installing(Case):
    def test_the_zip_installs_enables_and_carries_its_libraries(self):
        import addon_utils
        self.assertTrue(os.path.isdir(ADDON.folder))
        self.assertIn(ADDON.module, {m.__name__ for m in addon_utils.modules()})
        self.assertTrue(ADDON.enabled(), "the add-on is enabled")
        package = addon()
        if ADDON.extension:
            # The binding is the wheel's package, which Blender installed into the
            # extensions' site-packages; the add-on's folder holds no copy of it and no
            # library, and of the wheels only this platform's.
            binding = os.path.join(ADDON.site_packages, "arcuv")
            libraries = {"libarcuv64.so", "libarcuvbatch64.so"}
            inside = [os.path.join(d, f) for d, _, files in os.walk(ADDON.folder) for f in files]
            self.assertEqual([f for f in inside if f.endswith((".so", ".dll", ".py"))
                              and os.path.basename(os.path.dirname(f)) == "arcuv"], [], "no copy of the binding")
            self.assertEqual([f for f in inside if f.endswith((".so", ".dll"))], [], "no library in the add-on")
            wheels = sorted(os.listdir(os.path.join(ADDON.folder, "wheels")))
            self.assertEqual(len(wheels), 1, wheels)
            self.assertRegex(wheels[0], r"^arcuv-[0-9.]+-py3-none-manylinux_2_17_x86_64\.manylinux2014_x86_64\.whl$")
            self.assertEqual(os.path.realpath(os.path.dirname(package.library.arcuv.__file__)), os.path.realpath(binding))
            self.assertIs(sys.modules["arcuv"], package.library.arcuv, "the binding is the top-level package arcuv")
            self.assertTrue(any(f.startswith("arcuv-") and f.endswith(".dist-info") for f in os.listdir(ADDON.site_packages)),
                            "installed as pip installs a wheel, with its metadata")
        else:
            binding = os.path.join(ADDON.folder, "arcuv")
            libraries = {"libarcuv64.so", "libarcuvbatch64.so", "arcuv64.dll", "arcuvbatch64.dll"}
            if os.environ.get("ARCUV_ADDON_ARM64"):  # a legacy zip packed with the arm64 library too
                libraries |= {"libarcuv64-arm64.so", "libarcuvbatch64-arm64.so"}
            self.assertEqual(os.path.realpath(package.library.arcuv.__file__), os.path.realpath(os.path.join(binding, "__init__.py")))
            self.assertNotIn("arcuv", sys.modules, "the binding is a subpackage, not a second top-level module")
        carried = {f for f in os.listdir(binding) if f.endswith((".so", ".dll"))}
        self.assertEqual(carried, libraries)
        # The bundled library of this machine (the suite runs on x86-64 and arm64 Linux),
        # with the whole-chain helper beside it in use.
        lib = package.library.Library.get(bpy.context)
        mine = {"x86_64": ("libarcuv64.so", "libarcuvbatch64.so"),
                "aarch64": ("libarcuv64-arm64.so", "libarcuvbatch64-arm64.so")}[platform.machine()]
        self.assertEqual(os.path.realpath(lib.path), os.path.realpath(os.path.join(binding, mine[0])))
        self.assertEqual(os.path.realpath(lib.batch), os.path.realpath(os.path.join(binding, mine[1])))
        # The version Blender shows: an extension's from its manifest (Blender drops its
        # bl_info), the legacy add-on's from bl_info.
        if ADDON.extension:
            import tomllib
            with open(os.path.join(ADDON.folder, "blender_manifest.toml"), "rb") as f:
                self.assertEqual(tomllib.load(f)["version"], package.library.arcuv.__version__)
        else:
            self.assertEqual(package.bl_info["version"], tuple(int(x) for x in package.library.arcuv.__version__.split(".")))
        # The add-on adds no sys.path entry of its own. Blender adds its own on installing:
        # its add-ons folders (legacy), its site-packages for wheels (extension).
        added = [p for p in sys.path if p not in ADDON.path_before]
        allowed = list(addon_utils.paths()) + ([ADDON.site_packages] if ADDON.extension else [])
        self.assertEqual([p for p in added if p not in allowed], [], "sys.path entries added")
        folder = os.path.realpath(ADDON.folder)
        self.assertEqual([p for p in sys.path if os.path.realpath(p) == folder or os.path.realpath(p).startswith(folder + os.sep)],
                         [], "no sys.path entry inside the add-on")

    def test_the_preferences_library_field_loads_that_library(self):
        prefs = bpy.context.preferences.addons[ADDON.module].preferences
        package = addon()
        shipped = package.library.Library.get(bpy.context).path
        with tempfile.TemporaryDirectory() as d:
            mine = os.path.join(d, "my " + os.path.basename(shipped))
            with open(shipped, "rb") as src, open(mine, "wb") as dst:
                dst.write(src.read())
            obj = lift(grid(3, 1), lambda l: 0.02 if l.vert.co.y == 0 and 0 < l.vert.co.x < 3 else 0)
            select_uv_edges(obj, lambda l, layer: l.vert.co.y == 0 and l.link_loop_next.vert.co.y == 0)
            prefs.library_path = mine
            try:
                result, text = run(bpy.ops.uv.arcuv_straighten)
                used = package.library.Library.get(bpy.context).path
            finally:
                prefs.library_path = ""
        self.assertEqual(result, {"FINISHED"}, text)
        self.assertEqual(used, mine)
        self.assertEqual(package.library.Library.get(bpy.context).path, shipped, "emptied, the field gives the bundled one back")

    def test_the_menu_and_the_operator_names(self):
        # The names users' key maps and scripts call: they stay.
        names = ["uv.arcuv_smooth", "uv.arcuv_straighten", "uv.arcuv_align", "uv.arcuv_arc", "uv.arcuv_circle",
                 "uv.arcuv_propagate", "uv.arcuv_grid", "uv.arcuv_relax"]
        catalog = addon().catalog
        self.assertEqual([catalog.idname(name) for name, _ in catalog.OPERATORS], names)
        self.assertEqual(len(addon().operators.OPERATORS), len(catalog.OPERATORS))
        for (name, label), op in zip(catalog.OPERATORS, addon().operators.OPERATORS):
            self.assertEqual((op.bl_idname, op.bl_label), (catalog.idname(name), label))
            if name not in catalog.FACES:
                self.assertEqual(op.takes, frozenset(catalog.takes(name)), name)
            self.assertIn("UNDO", getattr(bpy.types, "UV_OT_arcuv_" + name).bl_options)
            self.assertTrue(hasattr(bpy.ops.uv, "arcuv_" + name), name)
        self.assertTrue(hasattr(bpy.types, "UV_MT_arcuv"))

    def test_the_redo_panels_show_their_settings_in_order(self):
        # The layout's own leading settings, then Follow Island's and Correct Aspect, then
        # the operator's own: the order the mixins' properties are registered in.
        follow = ["follow_island", "follow_rings", "follow_whole", "correct_aspect"]
        want = {"smooth": ["weight"] + follow, "straighten": follow, "align": follow, "arc": follow,
                "circle": ["weight", "radius"] + follow, "propagate": follow + ["steps", "step", "reference"],
                "grid": ["weight", "orientation"] + follow, "relax": ["correct_aspect"]}
        for name, _ in addon().catalog.OPERATORS:
            got = [k for k in getattr(bpy.ops.uv, "arcuv_" + name).get_rna_type().properties.keys() if k != "rna_type"]
            self.assertEqual(got, want[name], name)

    def test_the_add_on_registers_what_it_lists_and_unregister_leaves_nothing(self):
        package = addon()
        classes = package.classes
        ops = package.operators.OPERATORS
        ui = package.ui
        self.assertEqual(classes, (*ops, package.preferences.ArcuvPreferences, ui.UV_MT_arcuv, ui.ArcuvSettings,
                                   ui.UV_PT_arcuv))
        # Every Blender class the add-on's modules define is listed, and registered.
        defined = {c for m in list(sys.modules.values()) if getattr(m, "__name__", "").startswith(package.__name__ + ".")
                   for c in vars(m).values() if isinstance(c, type) and issubclass(c, bpy.types.bpy_struct)
                   and c.__module__.startswith(package.__name__)}
        self.assertEqual(defined, set(classes))
        self.assertTrue(all(c.is_registered for c in classes), [c for c in classes if not c.is_registered])
        binding = {n: m for n, m in sys.modules.items() if n == "arcuv" or n.startswith("arcuv.")}
        package.unregister()
        try:
            self.assertEqual([c for c in classes if c.is_registered], [])
            self.assertEqual([c.__name__ for c in classes if getattr(bpy.types, c.__name__, None) is not None], [])
            self.assertNotIn("arcuv", bpy.types.WindowManager.bl_rna.properties.keys())
            for menu, drawn in (("IMAGE_MT_uvs", ui.menu), ("IMAGE_MT_uvs_context_menu", ui.context_menu)):
                self.assertNotIn(drawn, getattr(bpy.types, menu)._dyn_ui_initialize(), menu)
            self.assertEqual([n for n in sys.modules if n == "arcuv" or n.startswith("arcuv.")], [],
                             "the wheel's package is forgotten")
        finally:
            sys.modules.update(binding)
            package.register()
        self.assertTrue(all(c.is_registered for c in classes))
        self.assertIn(ui.menu, bpy.types.IMAGE_MT_uvs._dyn_ui_initialize())

    def test_a_missing_library_names_the_preferences_field(self):
        prefs = bpy.context.preferences.addons[ADDON.module].preferences
        obj = grid(3, 1)
        select_uv_edges(obj, lambda l, layer: l.vert.co.y == 0 and l.link_loop_next.vert.co.y == 0)
        prefs.library_path = "/no/such/libarcuv64.so"
        try:
            before = snapshot(obj)
            result, text = run(bpy.ops.uv.arcuv_straighten)
        finally:
            prefs.library_path = ""
        self.assertEqual(result, {"ERROR"})
        self.assertIn("Edit > Preferences > Add-ons > arcuv UV tools > arcuv library", text)
        self.assertEqual(snapshot(obj), before)


class Seams(Case):
    def test_a_chain_crossing_the_sphere_seam_is_two_chains(self):
        obj = uv_sphere()
        bm = edit_bm(obj)
        layer = bm.loops.layers.uv.active
        # Four equator edges centred on the seam meridian: UVs 0.125, 0.0625, 0|1, 0.9375, 0.875.
        ring = [v for v in bm.verts if abs(v.co.z) < 1e-6]
        near = {v for v in ring if any(min(abs(l[layer].uv.x - t) for t in (0.125, 0.0625, 0.0, 1.0, 0.9375, 0.875))
                                       < 1e-4 for l in v.link_loops) and
                all(l[layer].uv.x <= 0.125 + 1e-4 or l[layer].uv.x >= 0.875 - 1e-4 for l in v.link_loops)}
        self.assertEqual(len(near), 5)
        for v in near:  # lift the interior UVs so that straightening has something to do
            if all(abs(l[layer].uv.x - 0.0625) < 1e-4 or abs(l[layer].uv.x - 0.9375) < 1e-4 for l in v.link_loops):
                for l in v.link_loops:
                    l[layer].uv.y += 0.03
        bmesh.update_edit_mesh(obj.data)
        select_uv_edges(obj, lambda l, lay: l.vert in near and l.link_loop_next.vert in near)
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_straighten)
        after = snapshot(obj)
        self.assertEqual(result, {"FINISHED"})
        self.assertIn("straightened 2 chains, 2 UVs", text)  # the lifted ones
        moved = [after[k][0] for k in self.changed(before, after)]
        self.assertTrue(moved)
        for u, v in moved:
            self.assertTrue(u <= 0.125 + 1e-6 or u >= 0.875 - 1e-6, "a UV crossed the texture to u = %g" % u)
            self.assertAlmostEqual(v, 0.5, places=6)
        self.assert_not_torn(obj, before, after)

    def test_a_chain_along_the_seam_moves_only_its_own_side(self):
        obj = cylinder()
        bm = edit_bm(obj)
        layer = bm.loops.layers.uv.active
        side = [f for f in bm.faces if len(f.verts) == 4]
        seam_col = {l.vert for f in side for l in f.loops if l[layer].uv.x > 1 - 1e-4}
        self.assertEqual(len(seam_col), 2)
        # Bend the seam column on the u = 1 side so that the layouts move it.
        for f in side:
            for l in f.loops:
                if l.vert in seam_col and l[layer].uv.x > 1 - 1e-4:
                    l[layer].uv.x -= 0.01 if l.vert.co.z > 0 else 0.0
        bmesh.update_edit_mesh(obj.data)
        select_uv_edges(obj, lambda l, lay: l.face in side and l.vert in seam_col and l.link_loop_next.vert in seam_col
                        and l[lay].uv.x > 0.5)
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_align)
        after = snapshot(obj)
        self.assertEqual(result, {"FINISHED"}, text)
        changed = self.changed(before, after)
        self.assertTrue(changed)
        self.assertTrue(all(before[k][0][0] > 0.5 for k in changed), "only the u = 1 side of the seam moves")
        self.assertEqual(len({after[k][0][0] for k in changed}), 1, "aligned onto one vertical line")
        self.assert_not_torn(obj, before, after)

    def test_a_ring_cut_by_the_seam_is_an_open_chain(self):
        obj, bm, side, bottom = cylinder_ring()
        select_uv_edges(obj, lambda l, lay: l.face in side and l.vert in bottom and l.link_loop_next.vert in bottom)
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_arc)
        self.assertNotIn("closed loop", text)
        # 13 UVs in a row: the arc through its first, middle and last points is refused as
        # collinear, which shows the ring was taken as one open chain of 13 UVs.
        self.assertIn("no circle", text)
        result, text = run(bpy.ops.uv.arcuv_straighten)
        after = snapshot(obj)
        # Counted as they moved: the ring's UVs are one each, so as the distinct UVs changed.
        self.assertIn("straightened 1 chain, %d UVs" % len({before[k][0] for k in self.changed(before, after)}), text)
        self.assert_not_torn(obj, before, after)
        self.assert_finite(after)

    def test_a_grid_split_into_two_islands(self):
        obj = grid(6, 2, split=3, z=lambda x, y: 0.1 * x * x)
        select_uv_edges(obj, lambda l, lay: l.vert.co.y == 1 and l.link_loop_next.vert.co.y == 1)
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_smooth, weight=1.0)
        after = snapshot(obj)
        self.assertIn("smoothed 2 chains, 4 UVs", text)  # each one's two inner UVs; the ends stay
        for k in self.changed(before, after):
            self.assertEqual(before[k][0][0] >= 0.5 + 0.2 - 1e-6, after[k][0][0] >= 0.5 + 0.2 - 1e-6,
                             "a UV left its island")
        self.assert_not_torn(obj, before, after)


class Selection(Case):
    def test_several_chains_in_one_call(self):
        obj = grid(5, 3)
        bm = edit_bm(obj)
        layer = bm.loops.layers.uv.active
        for f in bm.faces:
            for l in f.loops:
                if l.vert.co.y in (1.0, 2.0) and 0 < l.vert.co.x < 5:
                    l[layer].uv.y += 0.02 * l.vert.co.x
        bmesh.update_edit_mesh(obj.data)
        select_uv_edges(obj, lambda l, lay: row_of(1)(l, lay) or row_of(2)(l, lay))
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_straighten)
        self.assertEqual(result, {"FINISHED"})
        self.assertIn("straightened 2 chains, 8 UVs", text)  # the lifted ones
        after = snapshot(obj)
        bm = edit_bm(obj)
        bm.verts.ensure_lookup_table()
        for y in (1, 2):
            row = [corners_of(obj, y * 6 + i)[0] for i in range(6)]
            self.assertTrue(collinear(row), row)
        self.assert_not_torn(obj, before, after)

    def test_a_branch_is_skipped_and_the_rest_laid_out(self):
        obj = lift(grid(4, 3), lambda l: 0.02 if l.vert.co.y == 3 and 0 < l.vert.co.x < 4 else 0)
        branch = lambda l, lay: (row_of(1)(l, lay) or (l.vert.co.x == 2 and l.link_loop_next.vert.co.x == 2
                                                           and max(l.vert.co.y, l.link_loop_next.vert.co.y) <= 1))
        select_uv_edges(obj, lambda l, lay: branch(l, lay) or row_of(3)(l, lay))
        result, text = run(bpy.ops.uv.arcuv_straighten)
        self.assertEqual(result, {"FINISHED"})
        self.assertIn("straightened 1 chain, 3 UVs; skipped 1 branching selection", text)

    def test_a_loop_closed_in_uv_is_skipped_with_advice(self):
        catalog = addon().catalog
        obj = grid(2, 2)
        square = lambda l, lay: l.face.index == 0
        select_uv_edges(obj, square)
        before = snapshot(obj)
        for name, _ in catalog.CHAIN_OPERATORS:
            if "closed" in catalog.takes(name):
                continue
            with self.subTest(name):
                props = {"reference": (0.5, 0.9)} if name == "propagate" else {}
                result, text = run(getattr(bpy.ops.uv, "arcuv_" + name), **props)
                self.assertEqual(result, {"CANCELLED"})
                self.assertIn("skipped 1 closed loop (use Lay Loop on Circle, or select all but one of a loop's edges "
                              "to lay it out as an open chain)", text)
                self.assertEqual(snapshot(obj), before)

    def test_an_open_chain_is_skipped_by_the_circle_and_named_for_the_arc(self):
        obj = grid(3, 1)
        select_uv_edges(obj, row_of(0))
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_circle)
        self.assertEqual(result, {"CANCELLED"})
        self.assertIn("arcuv: nothing laid on circles; skipped 1 open chain (Lay Loop on Circle lays out loops "
                      "closed in UV; use Lay Chain on Arc for open chains)", text)
        self.assertEqual(snapshot(obj), before)

    def test_nothing_selected_says_what_to_select(self):
        obj = grid(2, 1)
        for sync, words in ((False, "select one or more chains of UV edges in the UV editor (edge select mode)"),
                            (True, "with UV sync selection on, select one or more chains of edges")):
            with self.subTest(sync=sync):
                bpy.context.scene.tool_settings.use_uv_select_sync = sync
                bpy.ops.mesh.select_all(action="DESELECT")
                if not sync:
                    bm = edit_bm(obj)
                    for f in bm.faces:
                        f.select = True
                    bmesh.update_edit_mesh(obj.data)
                result, text = run(bpy.ops.uv.arcuv_straighten)
                self.assertEqual(result, {"ERROR"})
                self.assertIn(words, text)
        bpy.context.scene.tool_settings.use_uv_select_sync = False

    def test_loose_edges_are_said_to_have_no_uvs(self):
        obj = grid(2, 1)
        bm = edit_bm(obj)
        a, b = bm.verts.new((0.0, 3.0, 0.0)), bm.verts.new((1.0, 3.0, 0.0))
        bm.edges.new((a, b))
        bmesh.update_edit_mesh(obj.data)
        try:
            bpy.context.scene.tool_settings.use_uv_select_sync = True
            select_mesh_edges(obj, lambda e: not e.link_faces)
            result, text = run(bpy.ops.uv.arcuv_straighten)
        finally:
            bpy.context.scene.tool_settings.use_uv_select_sync = False
        self.assertEqual(result, {"ERROR"})
        self.assertIn("the selected edges belong to no face, so they have no UVs; select edges of faces", text)

    def test_uv_sync_on_takes_the_mesh_selection_and_off_the_uv_selection(self):
        obj = grid(4, 2, z=lambda x, y: 0.2 * x * x)
        select_uv_edges(obj, row_of(0))  # UV selection: the bottom row
        for sync, moved_row in ((False, 0), (True, 2)):
            with self.subTest(sync=sync):
                if sync:  # mesh selection: the top row, made in the 3D viewport
                    select_mesh_edges(obj, lambda e: all(v.co.y == 2 for v in e.verts))
                bpy.context.scene.tool_settings.use_uv_select_sync = sync
                before = snapshot(obj)
                result, text = run(bpy.ops.uv.arcuv_smooth, weight=1.0)
                self.assertIn("smoothed 1 chain", text)
                changed = self.changed(before, snapshot(obj))
                rows = {round(before[k][0][1] * 2) for k in changed}
                self.assertEqual(rows, {moved_row})
                bpy.ops.ed.undo_push(message="next")
        bpy.context.scene.tool_settings.use_uv_select_sync = False

    def test_the_chain_starts_at_the_active_end(self):
        chains = addon().chains
        obj = grid(4, 1)
        select_uv_edges(obj, row_of(0))
        bm = edit_bm(obj)
        bm.verts.ensure_lookup_table()
        layer = bm.loops.layers.uv.active
        arrays = chains.MeshArrays.read(obj, bm, layer, False)
        found, _ = chains.find_chains(bm, layer, arrays)
        self.assertEqual([v.index for v in found[0].verts], [0, 1, 2, 3, 4], "from the lower vertex index")
        found, _ = chains.find_chains(bm, layer, arrays, bm.verts[4])
        self.assertEqual([v.index for v in found[0].verts], [4, 3, 2, 1, 0], "from the active vertex")
        bm.edges.ensure_lookup_table()
        end_edge = next(e for e in bm.edges if {v.index for v in e.verts} == {3, 4})
        found, _ = chains.find_chains(bm, layer, arrays, end_edge)
        self.assertEqual(found[0].verts[0].index, 4, "from the end the active edge touches")


class Safety(Case):
    def test_corners_within_blenders_uv_limit_move_together(self):
        obj = grid(4, 2, z=lambda x, y: 0.3 * x * x)
        bm = edit_bm(obj)
        layer = bm.loops.layers.uv.active
        bm.verts.ensure_lookup_table()
        bm.verts[7].link_loops[0][layer].uv.x += 5e-6  # one corner of an interior vertex of the middle row
        bmesh.update_edit_mesh(obj.data)
        select_uv_edges(obj, lambda l, lay: l.vert.co.y == 1 and l.link_loop_next.vert.co.y == 1)
        before = snapshot(obj)
        was = corners_of(obj, 7)
        self.assertEqual(len(set(was)), 2)
        run(bpy.ops.uv.arcuv_smooth, weight=1.0)
        now = corners_of(obj, 7)
        self.assertEqual(len(set(now)), 1, "every corner of the vertex moved to one UV")
        self.assertNotIn(now[0], was)
        self.assert_not_torn(obj, before, snapshot(obj))

    def test_layouts_that_would_collapse_or_give_nan_change_nothing(self):
        for op, props in ((bpy.ops.uv.arcuv_straighten, {}), (bpy.ops.uv.arcuv_align, {}),
                          (bpy.ops.uv.arcuv_propagate, {"reference": (0.5, 2.0)})):
            with self.subTest(op.idname()):
                obj = grid(4, 2)
                bm = edit_bm(obj)
                layer = bm.loops.layers.uv.active
                bm.verts.ensure_lookup_table()
                for l in bm.verts[9].link_loops:  # the middle row's last UV onto its first
                    l[layer].uv = bm.verts[5].link_loops[0][layer].uv
                bmesh.update_edit_mesh(obj.data)
                select_uv_edges(obj, lambda l, lay: l.vert.co.y == 1 and l.link_loop_next.vert.co.y == 1)
                before = snapshot(obj)
                result, text = run(op, **props)
                self.assertEqual(result, {"CANCELLED"})
                self.assertIn("skipped 1 chain whose ends coincide (the layout would collapse it to a point)", text)
                self.assertEqual(snapshot(obj), before)

    def test_a_uv_that_is_not_a_number_skips_its_chain_once(self):
        catalog = addon().catalog
        for name, _ in catalog.CHAIN_OPERATORS:
            with self.subTest(name):
                # An open row through the vertex, or for an operator of closed loops the
                # loop round a face beside it.
                pick = row_of(1) if "open" in catalog.takes(name) else lambda l, lay: l.face.index == 1
                obj = select_uv_edges_and(not_a_number(grid(4, 2, z=lambda x, y: 0.1 * x * x)), pick)
                before = repr(sorted(snapshot(obj).items()))  # repr: NaN equals nothing, its text does
                props = {"reference": (0.5, 0.9)} if name == "propagate" else {}
                result, text = run(getattr(bpy.ops.uv, "arcuv_" + name), **props)
                self.assertEqual(result, {"CANCELLED"}, text)
                self.assertIn("arcuv: nothing", text)
                self.assertIn("; skipped 1 chain holding a UV that is not a number (give those UVs finite values, "
                              "or unwrap again)", text)
                self.assertEqual(repr(sorted(snapshot(obj).items())), before)

    def test_no_numpy_says_what_to_install(self):
        mesh = addon().mesh
        obj = select_uv_edges_and(grid(3, 1), row_of(0))
        before = snapshot(obj)
        saved, mesh.numpy = mesh.numpy, None
        try:
            result, text = run(bpy.ops.uv.arcuv_straighten)
        finally:
            mesh.numpy = saved
        self.assertEqual(result, {"ERROR"})
        self.assertIn("the add-on needs NumPy", text)
        self.assertIn("sudo apt install python3-numpy", text)
        self.assertEqual(snapshot(obj), before)

    def test_other_uv_maps_never_move(self):
        obj = grid(4, 2, maps=("UVMap", "Lightmap"), z=lambda x, y: x * x * 0.1)
        bm = edit_bm(obj)
        layer = bm.loops.layers.uv.active
        for f in bm.faces:
            for l in f.loops:
                l[layer].uv.y += 0.01 * l.vert.co.x * l.vert.co.x
        bmesh.update_edit_mesh(obj.data)
        select_uv_edges(obj, lambda l, lay: l.vert.co.y == 1 and l.link_loop_next.vert.co.y == 1)
        for op, props in ((bpy.ops.uv.arcuv_smooth, {}), (bpy.ops.uv.arcuv_arc, {}), (bpy.ops.uv.arcuv_straighten, {}),
                          (bpy.ops.uv.arcuv_propagate, {"reference": (0.5, 0.9)}), (bpy.ops.uv.arcuv_align, {})):
            with self.subTest(op.idname()):
                before = snapshot(obj)
                result, text = run(op, **props)
                self.assertEqual(result, {"FINISHED"}, text)
                self.assertEqual({k[2] for k in self.changed(before, snapshot(obj))}, {"UVMap"})


    def test_smoothing_a_very_long_chain_warns_of_drift(self):
        obj = grid(10001, 1)
        select_uv_edges(obj, lambda l, lay: l.vert.co.y == 0 and l.link_loop_next.vert.co.y == 0)
        result, text = run(bpy.ops.uv.arcuv_smooth)
        self.assertEqual(result, {"FINISHED"})
        self.assertIn("a chain of 10002 UVs is longer than 10000, past which single-precision smoothing drifts", text)
        obj = grid(9999, 1)
        select_uv_edges(obj, lambda l, lay: l.vert.co.y == 0 and l.link_loop_next.vert.co.y == 0)
        result, text = run(bpy.ops.uv.arcuv_smooth)
        self.assertNotIn("drifts", text)


class Pins(Case):
    def setUp(self):
        self.obj = grid(6, 1, z=lambda x, y: 0.3 * x * x)
        bm = edit_bm(self.obj)
        layer = bm.loops.layers.uv.active
        for f in bm.faces:
            for l in f.loops:
                if l.vert.co.y == 0 and 0 < l.vert.co.x < 6:
                    l[layer].uv.y += 0.05 * (1 if int(l.vert.co.x) % 2 else -1)
                if l.vert.co.y == 0 and l.vert.co.x == 3:
                    l[layer].pin_uv = True
        bmesh.update_edit_mesh(self.obj.data)
        select_uv_edges(self.obj, lambda l, lay: l.vert.co.y == 0 and l.link_loop_next.vert.co.y == 0)
        self.before = snapshot(self.obj)

    def test_pinned_uvs_never_move_and_pieces_keep_their_ends(self):
        pinned = corners_of(self.obj, 3)
        result, text = run(bpy.ops.uv.arcuv_straighten)
        self.assertEqual(result, {"FINISHED"})
        self.assertEqual(corners_of(self.obj, 3), pinned)
        row = [corners_of(self.obj, i)[0] for i in range(7)]
        self.assertTrue(collinear(row[:4]) and collinear(row[3:]), row)
        self.assertFalse(collinear(row), "the pinned UV stays off the line through the ends")
        self.assertEqual(row[0], self.before[(0, 0, "UVMap")][0])

    def test_align_and_propagate_skip_a_chain_with_a_pin(self):
        for op in (bpy.ops.uv.arcuv_align, bpy.ops.uv.arcuv_propagate):
            with self.subTest(op.idname()):
                result, text = run(op)
                self.assertEqual(result, {"CANCELLED"})
                self.assertIn("skipped 1 chain with pinned UVs (unpin them to move the chain)", text)
                self.assertEqual(snapshot(self.obj), self.before)


class Results(Case):
    """What each operator gives, measured as the artist sees it."""

    def setUp(self):
        # A bent middle row on a grid whose 3D spacing is uneven.
        self.xs = [0.0, 0.3, 1.2, 1.5, 2.7, 3.0, 4.0]
        self.obj = grid(6, 2, xs=self.xs)
        bm = edit_bm(self.obj)
        layer = bm.loops.layers.uv.active
        for f in bm.faces:
            for l in f.loops:
                if l.vert.co.y == 1:
                    l[layer].uv.y += 0.1 * math.sin(l.vert.co.x)
        bmesh.update_edit_mesh(self.obj.data)
        select_uv_edges(self.obj, lambda l, lay: l.vert.co.y == 1 and l.link_loop_next.vert.co.y == 1)
        self.before = snapshot(self.obj)
        self.row_before = self.row()

    def row(self):
        return [corners_of(self.obj, 7 + i)[0] for i in range(7)]

    def finish(self, op, **props):
        result, text = run(op, **props)
        self.assertEqual(result, {"FINISHED"}, text)
        after = snapshot(self.obj)
        self.assert_finite(after)
        self.assert_not_torn(self.obj, self.before, after)
        moved_rows = {round(self.before[k][0][1] * 2) for k in self.changed(self.before, after)}
        self.assertEqual(moved_rows, {1}, "the selected row moves, and only it")
        return self.row()

    def test_smooth_follows_the_3d_edge_lengths_at_weight_1(self):
        row = self.finish(bpy.ops.uv.arcuv_smooth, weight=1.0)
        self.assertEqual((row[0], row[-1]), (self.row_before[0], self.row_before[-1]), "ends fixed")
        path = [0.0]
        for p, q in zip(self.row_before, self.row_before[1:]):
            path.append(path[-1] + math.dist(p, q))
        for i in range(1, 6):  # each point at its 3D share of the UV path's length
            share = self.xs[i] / self.xs[-1] * path[-1]
            k = max(j for j in range(6) if path[j] <= share + 1e-9)
            t = (share - path[k]) / (path[k + 1] - path[k])
            want = [a + (b - a) * t for a, b in zip(self.row_before[k], self.row_before[k + 1])]
            self.assertAlmostEqual(row[i][0], want[0], places=5)
            self.assertAlmostEqual(row[i][1], want[1], places=5)

    def test_straighten_lays_the_chain_on_the_line_between_its_ends(self):
        row = self.finish(bpy.ops.uv.arcuv_straighten)
        self.assertEqual(row[0], self.row_before[0])
        self.assertTrue(collinear(row))
        steps = [math.dist(p, q) for p, q in zip(row, row[1:])]
        self.assertLess(max(steps) - min(steps), 1e-6)

    def test_align_puts_the_chain_on_one_axis(self):
        row = self.finish(bpy.ops.uv.arcuv_align)
        self.assertEqual(len({v for _, v in row}), 1)

    def test_arc_puts_the_chain_on_one_circle(self):
        row = self.finish(bpy.ops.uv.arcuv_arc)
        (a, b), (c, d), (e, f) = row[0], row[3], row[6]
        # Circumcentre of the first, middle and last points.
        den = 2 * (a * (d - f) + c * (f - b) + e * (b - d))
        cx = ((a * a + b * b) * (d - f) + (c * c + d * d) * (f - b) + (e * e + f * f) * (b - d)) / den
        cy = ((a * a + b * b) * (e - c) + (c * c + d * d) * (a - e) + (e * e + f * f) * (c - a)) / den
        radii = [math.hypot(u - cx, v - cy) for u, v in row]
        self.assertLess(max(radii) - min(radii), 1e-4 * max(radii))

    def test_propagate_shifts_the_chain_towards_the_reference(self):
        row = self.finish(bpy.ops.uv.arcuv_propagate, steps=1, step=1, reference=(0.5, 0.9))
        shifts = {(round(p[0] - q[0], 5), round(p[1] - q[1], 5)) for p, q in zip(row, self.row_before)}
        self.assertEqual(len(shifts), 1, "a rigid shift")


def signed_area(face, layer):
    uvs = [loop[layer].uv for loop in face.loops]
    return sum(uvs[k - 1].x * p.y - p.x * uvs[k - 1].y for k, p in enumerate(uvs)) / 2


def flips(obj, faces=None):
    """Faces whose UVs face the other way from most of the mesh's UV area."""
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active
    faces = faces if faces is not None else list(bm.faces)
    areas = [signed_area(f, layer) for f in faces]
    sign = 1 if sum(areas) >= 0 else -1
    return sum(1 for a in areas if a * sign < 0 or not math.isfinite(a))


def middle_row_bent(n=12, lift=0.25):
    """An n x n grid island with its middle row's middle UV raised by `lift`, the row then
    a bent line through it, selected as one UV chain."""
    obj = grid(n, n)
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active
    mid = n // 2
    for f in bm.faces:
        for l in f.loops:
            if l.vert.co.y == mid:
                x = l.vert.co.x
                l[layer].uv.y += lift * (1 - abs(x - mid) / mid)
    bmesh.update_edit_mesh(obj.data)
    select_uv_edges(obj, lambda l, lay: l.vert.co.y == mid and l.link_loop_next.vert.co.y == mid)
    return obj


def keys_where(obj, pick):
    """The (face, corner) keys of snapshot() whose corner satisfies pick(loop)."""
    bm = edit_bm(obj)
    return {(f.index, k) for f in bm.faces for k, l in enumerate(f.loops) if pick(l)}


def chain_corner_uvs(obj, pick):
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active
    return [tuple(l[layer].uv) for f in bm.faces for l in f.loops if pick(l)]


def select_uv_edges_synced(obj, pick):
    """With UV sync selection on, selects in the UV editor the UV edges whose corner
    satisfies pick(loop, uv_layer), as Blender 5.0 and later keep it: per UV, so one side
    of a seam alone, with the mesh's edges following and the UV selection valid."""
    bpy.context.scene.tool_settings.use_uv_select_sync = True
    bm = edit_bm(obj)
    for elems in (bm.verts, bm.edges, bm.faces):
        for e in elems:
            e.select = False
    deselect_uv(obj)
    bm = edit_bm(obj)
    bm.uv_select_sync_valid = True  # nothing selected in either: they agree
    layer = bm.loops.layers.uv.active
    bm.uv_select_foreach_set(True, loop_edges=[l for f in bm.faces for l in f.loops if pick(l, layer)])
    bm.uv_select_flush_mode()
    bm.uv_select_sync_to_mesh()
    bmesh.update_edit_mesh(obj.data)
    return obj


selection_state = FOLLOW["selection"]


def seam_sides_bent(obj):
    """A cylinder's seam column, each side's top UV moved in u (by -0.01 on the u = 1 side
    and +0.01 on the u = 0 side), so that aligning either side moves it."""
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active
    side = [f for f in bm.faces if len(f.verts) == 4]
    seam = {l.vert for f in side for l in f.loops if l[layer].uv.x > 1 - 1e-4}
    for f in side:
        for l in f.loops:
            if l.vert in seam and l.vert.co.z > 0:
                l[layer].uv.x += -0.01 if l[layer].uv.x > 0.5 else 0.01
    bmesh.update_edit_mesh(obj.data)
    return obj


def on_seam(l, lay):
    return len(l.face.verts) == 4 and all(min(c[lay].uv.x, 1 - c[lay].uv.x) < 0.02 for c in (l, l.link_loop_next)) \
        and abs(l[lay].uv.x - l.link_loop_next[lay].uv.x) < 0.02


@unittest.skipUnless(PER_CORNER, "Blender 5.0's per-UV sync selection")
class SyncSelection(Case):
    """Blender 5.0 and later with UV sync selection on: the UV selection, per UV, where it
    is valid (made in the UV editor), the mesh's edges where it is not (made in the 3D
    viewport)."""

    def test_a_uv_selection_on_one_side_of_a_seam_moves_only_that_side(self):
        obj = seam_sides_bent(cylinder())
        select_uv_edges_synced(obj, lambda l, lay: on_seam(l, lay) and l[lay].uv.x > 0.5)
        bm = edit_bm(obj)
        self.assertTrue(bm.uv_select_sync_valid)
        self.assertEqual(sum(e.select for e in bm.edges), 1, "the seam's mesh edge follows the UV selection")
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_align)
        self.assertEqual(result, {"FINISHED"}, text)
        self.assertIn("aligned 1 chain, 2 UVs", text)
        changed = self.changed(before, snapshot(obj))
        self.assertTrue(changed)
        self.assertEqual({before[k][0][0] > 0.5 for k in changed}, {True}, "only the selected side of the seam moves")
        self.assert_not_torn(obj, before, snapshot(obj))

    def test_a_selection_made_in_the_3d_viewport_takes_the_mesh_edges(self):
        obj = seam_sides_bent(cylinder())
        select_uv_edges_synced(obj, lambda l, lay: on_seam(l, lay) and l[lay].uv.x > 0.5)
        # Then the seam's edge selected in the 3D viewport: the UV flags of one side stay,
        # but the UV selection is no longer valid, and the mesh's edge is both sides.
        bm = edit_bm(obj)
        seam_edge = next(e for e in bm.edges if e.select)
        select_mesh_edges(obj, lambda e: e.index == seam_edge.index)
        self.assertFalse(edit_bm(obj).uv_select_sync_valid)
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_align)
        self.assertEqual(result, {"FINISHED"}, text)
        self.assertIn("aligned 2 chains, 4 UVs", text)
        changed = self.changed(before, snapshot(obj))
        self.assertEqual({before[k][0][0] > 0.5 for k in changed}, {True, False}, "both sides of the seam move")

    def tearDown(self):
        bpy.context.scene.tool_settings.use_uv_select_sync = False


class SelectionKept(Case):
    """After any operator, with or without Follow Island, the selection is as it was:
    the mesh's, its history, and the UV editor's own flags."""

    def test_every_operator_gives_the_selection_back(self):
        def left_island_row(how, split):
            # With split, two islands and the chain on the left one, so that following it
            # must select other faces than the user's for the unwrap; without, one island
            # whose faces are all the UV editor shows.
            obj = lift(grid(8, 4, split=split), lambda l: 0.1 if l.vert.co.y == 2 and 0 < l.vert.co.x < 4 else 0)
            pick = lambda l, lay: row_of(2)(l, lay) and max(l.vert.co.x, l.link_loop_next.vert.co.x) <= 4 \
                and l[lay].uv.x < 0.6
            if how == "sync off":
                select_uv_edges(obj, pick)
            elif how == "sync on, made in the UV editor":
                select_uv_edges_synced(obj, pick)
            else:
                select_mesh_edges(obj, lambda e: all(v.co.y == 2 and v.co.x <= 4 for v in e.verts))
                bpy.context.scene.tool_settings.use_uv_select_sync = True
            bm = edit_bm(obj)
            bm.edges.ensure_lookup_table()
            bm.select_history.add(next(e for e in bm.edges if e.select))
            bmesh.update_edit_mesh(obj.data)
            return obj

        ways = ["sync off", "sync on, made in the 3D viewport"]
        if PER_CORNER:
            ways.append("sync on, made in the UV editor")
        try:
            for how, split in [(how, split) for how in ways for split in (4, None)]:
                for name, _ in addon().catalog.OPERATORS:
                    if "open" not in addon().catalog.takes(name):
                        continue  # Loops: test_the_circle_gives_the_selection_back
                    op = getattr(bpy.ops.uv, "arcuv_" + name)
                    for follow in (False, True):
                        with self.subTest(how=how, islands=2 if split else 1, op=name, follow=follow):
                            obj = left_island_row(how, split)
                            want = selection_state(obj)
                            props = {"reference": (0.3, 0.9)} if name == "propagate" else {}
                            result, text = run(op, follow_island=follow, **props)
                            self.assertEqual(result, {"FINISHED"}, text)
                            if follow and name != "smooth":
                                self.assertIn("followed", text)
                            self.assertEqual(selection_state(obj), want)
                            bpy.context.scene.tool_settings.use_uv_select_sync = False
        finally:
            bpy.context.scene.tool_settings.use_uv_select_sync = False


class FollowIsland(Case):
    def test_defaults(self):
        for name, default in (("smooth", False), ("straighten", True), ("align", True), ("arc", True),
                              ("circle", True), ("propagate", True), ("grid", False)):
            prop = getattr(bpy.ops.uv, "arcuv_" + name).get_rna_type().properties["follow_island"]
            self.assertEqual(prop.default, default, name)

    def test_a_bent_row_laid_on_its_arc_flips_faces_unless_the_island_follows(self):
        on_row = lambda l: l.vert.co.y == 6
        obj = middle_row_bent()
        result, text = run(bpy.ops.uv.arcuv_arc, follow_island=False)
        self.assertEqual(result, {"FINISHED"})
        self.assertGreaterEqual(flips(obj), 1, "the case is real: without following, faces flip")
        alone = chain_corner_uvs(obj, on_row)
        obj = middle_row_bent()
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_arc, follow_island=True)
        self.assertEqual(result, {"FINISHED"}, text)
        self.assertIn("the rest of 1 island followed", text)
        self.assertEqual(flips(obj), 0)
        self.assertEqual(chain_corner_uvs(obj, on_row), alone, "the chain stays where the layout put it, bit for bit")
        after = snapshot(obj)
        row = keys_where(obj, on_row)
        self.assertTrue(any(before[k] != after[k] for k in before if k[:2] not in row), "the rest of the island moved")
        self.assertEqual([p for _, p in after.values()], [p for _, p in before.values()], "no pin left behind")
        self.assert_not_torn(obj, before, after)
        self.assert_finite(after)

    def test_a_straightened_border_row_of_a_cylinder(self):
        obj, bm, side, bottom = cylinder_ring()
        layer = bm.loops.layers.uv.active
        for f in side:
            for l in f.loops:
                if l.vert in bottom and 0.01 < l[layer].uv.x < 0.99:
                    l[layer].uv.y += 0.15 * math.sin(l[layer].uv.x * 6.28)
        bmesh.update_edit_mesh(obj.data)
        select_uv_edges(obj, lambda l, lay: l.face in side and l.vert in bottom and l.link_loop_next.vert in bottom)
        faces = [f for f in edit_bm(obj).faces if len(f.verts) == 4]
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_straighten, follow_island=True)
        self.assertIn("straightened 1 chain, 11 UVs", text)  # its ends stay
        self.assertIn("followed", text)
        self.assertEqual(flips(obj, faces), 0)
        after = snapshot(obj)
        cap_corners = keys_where(obj, lambda l: len(l.face.verts) != 4)
        caps = [k for k in before if k[:2] in cap_corners]
        self.assertEqual([after[k] for k in caps], [before[k] for k in caps], "the caps are other islands")
        self.assert_finite(after)

    def test_two_chains_on_two_islands_in_one_call(self):
        obj = lift(grid(8, 4, split=4), lambda l: 0.2 if l.vert.co.y == 2 and l.vert.co.x not in (0, 4, 8) else 0)
        select_uv_edges(obj, lambda l, lay: l.vert.co.y == 2 and l.link_loop_next.vert.co.y == 2)
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_straighten, follow_island=True)
        self.assertIn("straightened 2 chains", text)
        self.assertIn("the rest of 2 islands followed", text)
        self.assertEqual(flips(obj), 0)
        self.assert_not_torn(obj, before, snapshot(obj))

    def test_only_the_islands_of_chains_laid_out_follow(self):
        # Two islands, a chain on each; the right one's ends coincide, so it is skipped,
        # and its island is not re-flattened.
        obj = lift(grid(8, 4, split=4), lambda l: 0.2 if l.vert.co.y == 2 and l.vert.co.x not in (0, 4, 8) else 0)
        bm = edit_bm(obj)
        layer = bm.loops.layers.uv.active
        bm.verts.ensure_lookup_table()
        right_end = bm.verts[2 * 9 + 8].link_loops[0][layer].uv.copy()
        for l in bm.verts[2 * 9 + 4].link_loops:  # the right chain's first UV onto its last
            if l[layer].uv.x > 0.6:
                l[layer].uv = right_end
        bmesh.update_edit_mesh(obj.data)
        select_uv_edges(obj, lambda l, lay: l.vert.co.y == 2 and l.link_loop_next.vert.co.y == 2)
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_straighten, follow_island=True)
        self.assertEqual(result, {"FINISHED"}, text)
        self.assertIn("straightened 1 chain", text)
        self.assertIn("skipped 1 chain whose ends coincide", text)
        self.assertIn("the rest of 1 island followed", text)
        self.assertNotIn("not followed", text, "the skipped chain's island is not touched at all")
        after = snapshot(obj)
        right = [k for k in before if before[k][0][0] > 0.6]
        self.assertTrue(right)
        self.assertEqual([after[k] for k in right], [before[k] for k in right], "the skipped chain's island stays")
        self.assertTrue(any(before[k] != after[k] for k in before if before[k][0][0] < 0.6))

    def test_user_pins_and_other_maps_and_other_islands_stay(self):
        obj = grid(8, 6, split=4, maps=("UVMap", "Lightmap"))
        bm = edit_bm(obj)
        layer = bm.loops.layers.uv.active
        for f in bm.faces:
            for l in f.loops:
                if l.vert.co.y == 3 and 0 < l.vert.co.x < 4:
                    l[layer].uv.y += 0.1
                if l.vert.co.x == 1 and l.vert.co.y == 5:
                    l[layer].pin_uv = True
        bmesh.update_edit_mesh(obj.data)
        select_uv_edges(obj, lambda l, lay: l.vert.co.y == 3 and l.link_loop_next.vert.co.y == 3
                        and max(l.vert.co.x, l.link_loop_next.vert.co.x) <= 4 and l.face.verts[1].co.x <= 4)
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_straighten, follow_island=True)
        self.assertIn("the rest of 1 island followed", text)
        after = snapshot(obj)
        pinned = [k for k in before if before[k][1]]
        self.assertTrue(pinned)
        self.assertEqual([after[k] for k in pinned], [before[k] for k in pinned], "pinned UVs and pins stay")
        self.assertEqual({k[2] for k in self.changed(before, after)}, {"UVMap"})
        right = [k for k in before if k[2] == "UVMap" and before[k][0][0] >= 0.7 - 1e-6]
        self.assertEqual([after[k] for k in right], [before[k] for k in right], "the other island stays")

    def test_the_mesh_selection_and_its_history_come_back(self):
        def selection(obj):
            bm = edit_bm(obj)
            return ([v.index for v in bm.verts if v.select], [e.index for e in bm.edges if e.select],
                    [f.index for f in bm.faces if f.select],
                    [(type(e).__name__, e.index) for e in bm.select_history[:]])  # 4.3 cannot iterate it

        # One island that is the whole selection; a second island selected beside it; and
        # the one island with a second mesh in edit mode, its faces selected too.
        for case in ("one island, all selected", "another island selected too", "two meshes"):
            obj = grid(8, 4, split=4 if case == "another island selected too" else None)
            if case == "two meshes":
                other = bpy.data.objects.new("other", obj.data.copy())
                bpy.context.collection.objects.link(other)
                bpy.ops.object.mode_set(mode="OBJECT")
                other.select_set(True)
                bpy.ops.object.mode_set(mode="EDIT")
                for f in edit_bm(other).faces:  # shown in the UV editor, so an unwrap would take it
                    f.select = True
                bmesh.update_edit_mesh(other.data)
            lift(obj, lambda l: 0.1 if l.vert.co.y == 2 and 0 < l.vert.co.x < 4 else 0)
            bm = edit_bm(obj)
            bm.faces.ensure_lookup_table()
            bm.select_history.add(bm.faces[3])
            bmesh.update_edit_mesh(obj.data)
            select_uv_edges(obj, lambda l, lay: l.vert.co.y == 2 and l.link_loop_next.vert.co.y == 2
                            and max(l.vert.co.x, l.link_loop_next.vert.co.x) <= 4 and l.face.verts[1].co.x <= 4)
            want = selection(obj)
            others = snapshot(other) if case == "two meshes" else None
            result, text = run(bpy.ops.uv.arcuv_straighten, follow_island=True)
            self.assertIn("the rest of 1 island followed", text, case)
            self.assertEqual(selection(obj), want, case)
            self.assertEqual(flips(obj), 0, case)
            if others is not None:
                self.assertEqual(snapshot(other), others, "the other mesh, with no chain, is not unwrapped")

    def test_an_island_with_nothing_beside_the_chains_has_nothing_to_follow(self):
        # Both rows of a one-quad-high strip are the chains: nothing is left to follow
        # them, which is no fault, so the report is what was laid, as Info.
        def both_rows():
            obj = lift(grid(4, 1), lambda l: 0.1 if l.vert.co.x == 2 else 0)
            select_uv_edges(obj, lambda l, lay: l.vert.co.y == l.link_loop_next.vert.co.y)
            return obj
        obj = both_rows()
        run(bpy.ops.uv.arcuv_straighten, follow_island=False)
        laid = snapshot(obj)
        obj = both_rows()
        result, text = run(bpy.ops.uv.arcuv_straighten, follow_island=True)
        self.assertEqual(result, {"FINISHED"})
        self.assertTrue(text.startswith("Info: arcuv: straightened 2 chains"), text)
        self.assertNotIn("followed", text)
        self.assertEqual(flips(obj), 0)
        self.assertEqual(snapshot(obj), laid, "taken back to the UVs the layout gave, bit for bit, pins as they were")


class RelaxUVs(Case):
    """Relax UVs: the selected UVs re-flattened to the 3D shape, the rest and the pins held
    bit for bit; the report counts what moved; a second call has nothing to move; an
    island it cannot relax is left as it was and said so; nothing selected says what to
    select."""

    def relaxed(self, obj, **props):
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_relax, **props)
        after = snapshot(obj)
        return result, text, before, after

    def test_the_selected_uvs_follow_the_3d_shape_round_the_rest(self):
        # The middle row of a flat 8 x 8 grid bent up in UV, its UVs selected: relaxed, it
        # lies straight again, and every other UV keeps its bits. With sync on, the mesh's
        # selected vertices are the selection.
        for sync in (False, True):
            with self.subTest(sync=sync):
                obj = bent_row_grid(8, 0.06)
                if sync:
                    bpy.context.scene.tool_settings.use_uv_select_sync = True
                    select_mesh_edges(obj, lambda e: all(v.co.y == 4 for v in e.verts))
                try:
                    result, text, before, after = self.relaxed(obj)
                    again = self.relaxed(obj)
                finally:
                    bpy.context.scene.tool_settings.use_uv_select_sync = False
                self.assertEqual(result, {"FINISHED"}, text)
                bm = edit_bm(obj)
                bm.faces.ensure_lookup_table()
                row = {k for k in before if bm.faces[k[0]].loops[k[1]].vert.co.y == 4}
                moved = self.changed(before, after)
                self.assertTrue(moved and moved <= row, "only the selected row moves")
                # The report counts UVs: a vertex's corners with one UV are one.
                uvs = {(bm.faces[k[0]].loops[k[1]].vert.index) for k in moved}
                self.assertIn("arcuv: relaxed 1 island, %d UVs" % len(uvs), text)
                self.assertTrue(text.startswith("Info:"), text)
                bent = max(abs(before[k][0][1] - 0.5) for k in row)
                left = max(abs(after[k][0][1] - 0.5) for k in row)
                self.assertLess(left, bent / 50, "the row lies straight again")
                self.assertEqual(flips(obj), 0)
                self.assertEqual((again[0], again[3]), ({"CANCELLED"}, after), again[1])
                self.assertIn("nothing to move", again[1])

    def test_an_island_selected_whole_needs_two_pins(self):
        obj = lift(grid(4, 3, z=lambda x, y: 0.2 * x * x), lambda l: 0.02 * math.sin(3 * l.vert.co.x + l.vert.co.y))
        select_uv_edges(obj, lambda l, lay: True)
        result, text, before, after = self.relaxed(obj)
        self.assertEqual(result, {"CANCELLED"}, text)
        self.assertIn("1 island not relaxed", text)
        self.assertTrue(text.startswith("Warning:"), text)
        self.assertEqual(after, before, "left as it was")
        pin(obj, {0, 4})
        select_uv_edges(obj, lambda l, lay: True)
        result, text, before, after = self.relaxed(obj)
        self.assertEqual(result, {"FINISHED"}, text)
        bm = edit_bm(obj)
        bm.faces.ensure_lookup_table()
        for k in self.changed(before, after):
            self.assertNotIn(bm.faces[k[0]].loops[k[1]].vert.index, (0, 4), "a pin moved")
        self.assertEqual(flips(obj), 0)

    def test_nothing_selected_says_what_to_select(self):
        obj = grid(3, 3)
        for sync, words in ((False, "no UVs are selected in the UV editor"), (True, "no vertices are selected")):
            with self.subTest(sync=sync):
                bpy.context.scene.tool_settings.use_uv_select_sync = sync
                try:
                    if sync:
                        select_mesh_edges(obj, lambda e: False)
                    result, text, before, after = self.relaxed(obj)
                finally:
                    bpy.context.scene.tool_settings.use_uv_select_sync = False
                self.assertEqual(result, {"ERROR"})  # Blender raises for an error report
                self.assertIn(words, text)
                self.assertEqual(after, before)


def bent_row_grid(n, bend, mid=None):
    """An n x n grid island whose row `mid` (default the middle one) is bent up by `bend`
    in v at its middle, falling to nothing at its ends, selected as one UV chain."""
    mid = n // 2 if mid is None else mid
    obj = lift(grid(n, n), lambda l: bend * (1 - abs(l.vert.co.x - n / 2) / (n / 2)) if l.vert.co.y == mid else 0)
    select_uv_edges(obj, row_of(mid))
    return obj


def face_rows(obj):
    """Per face's index, its row (the lower y of its vertices)."""
    bm = edit_bm(obj)
    bm.faces.index_update()
    return {f.index: min(v.co.y for v in f.verts) for f in bm.faces}


def folded_faces(obj):
    """The faces whose UV polygon folds: two of its edges that share no corner cross, or
    (a quad) a corner turns against the face's own turn in UV where it does not in 3D."""
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active

    def turn(a, b, c):
        t = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
        return (t > 0) - (t < 0)

    def cross(p, q, r, s):
        return turn(p, q, r) * turn(p, q, s) < 0 and turn(r, s, p) * turn(r, s, q) < 0
    bad = 0
    for f in bm.faces:
        uv = [tuple(l[layer].uv) for l in f.loops]
        k = len(uv)
        area = sum(uv[i][0] * uv[(i + 1) % k][1] - uv[(i + 1) % k][0] * uv[i][1] for i in range(k))
        way = (area > 0) - (area < 0)
        folds = any(cross(uv[i], uv[i + 1], uv[j], uv[(j + 1) % k])
                    for i in range(k) for j in range(i + 2, k) if not (i == 0 and j == k - 1))
        if k == 4 and not folds:
            for i, l in enumerate(f.loops):
                if turn(uv[i - 1], uv[i], uv[(i + 1) % 4]) * way < 0:
                    e1, e2 = l.vert.co - l.link_loop_prev.vert.co, l.link_loop_next.vert.co - l.vert.co
                    if e1.cross(e2).dot(f.normal) > 0:
                        folds = True
        bad += folds
    return bad


class SphereRing(Case):
    """A ring of a UV sphere (64 x 32, subdivided once, cut along one meridian,
    unwrapped), straightened and aligned with Follow Island as it comes by default: no
    face flips or folds near the poles or the seam. (Subdivided twice, the faces beside
    the straightened ring still fold as the island follows, and it is reported as not
    followed: an open fault.)"""

    def test_no_face_flips_or_folds(self):
        for cuts in (1,):
            for op in (bpy.ops.uv.arcuv_straighten, bpy.ops.uv.arcuv_align):
                with self.subTest(cuts=cuts, op=op.idname_py()):
                    clear_scene()
                    bpy.ops.mesh.primitive_uv_sphere_add(segments=64, ring_count=32)
                    obj = enter_edit(bpy.context.active_object)
                    bpy.ops.mesh.select_all(action="SELECT")
                    for _ in range(cuts):
                        bpy.ops.mesh.subdivide()
                    bm = edit_bm(obj)
                    for e in bm.edges:
                        a, b = e.verts
                        if abs(a.co.y) < 1e-6 and abs(b.co.y) < 1e-6 and a.co.x >= -1e-6 and b.co.x >= -1e-6:
                            e.seam = True
                    bmesh.update_edit_mesh(obj.data)
                    bpy.ops.mesh.select_all(action="SELECT")
                    bpy.ops.uv.unwrap(method="ANGLE_BASED", margin=0.0)
                    heights = sorted({round(v.co.z, 5) for v in edit_bm(obj).verts})
                    ring_z = heights[len(heights) // 3]  # a third of the way up, at each level
                    select_uv_edges(obj, lambda l, lay: abs(l.vert.co.z - ring_z) < 1e-5 and
                                    abs(l.link_loop_next.vert.co.z - ring_z) < 1e-5)
                    result, text = captured(lambda: op(follow_island=True))
                    self.assertEqual(result, {"FINISHED"}, text)
                    self.assertIn("followed", text)
                    self.assertEqual((flips(obj), folded_faces(obj)), (0, 0), text)


def bulged_row_grid(n, bend):
    """An n x n grid island bulged up in v at its middle, most on its middle row (bent by
    bend, falling to nothing at its ends), less on each row further out, to nothing at
    the border: straightening the middle row leaves every row round it to follow. The
    middle row selected as one UV chain."""
    mid = n // 2
    obj = lift(grid(n, n), lambda l: bend * (1 - abs(l.vert.co.x - n / 2) / (n / 2)) * (1 - abs(l.vert.co.y - mid) / mid))
    select_uv_edges(obj, row_of(mid))
    return obj


class FollowRegion(Case):
    """Follow Island re-flattens the faces within its rings of the chains (8 by default),
    their border held, so that the rest of a large island stays bit for bit; twice the
    rings where fewer would flip a face; and the whole island on request."""

    N = 30  # a 30 x 30 grid: its middle row's 8 rings leave six rows of faces above and below

    def follow(self, obj, **props):
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_straighten, follow_island=True, **props)
        self.assertEqual(result, {"FINISHED"}, text)
        after = snapshot(obj)
        self.assertEqual(flips(obj), 0, "no face flips")
        self.assert_not_torn(obj, before, after)
        self.assert_finite(after)
        self.assertEqual([p for _, p in after.values()], [p for _, p in before.values()], "no pin left behind")
        return before, after, text

    def moved_rows(self, obj, before, after):
        rows = face_rows(obj)
        return {rows[k[0]] for k in before if before[k] != after[k]}

    def test_only_the_faces_within_the_rings_move(self):
        mid = self.N // 2
        for rings in (8, 3):
            with self.subTest(rings=rings):
                obj = bulged_row_grid(self.N, 0.4 / self.N)
                before, after, text = self.follow(obj, follow_rings=rings)
                # The row's two end UVs are where the line puts them: 29 of its 31 move.
                self.assertIn("straightened 1 chain, 29 UVs; the faces within %d rings of the chains followed on 1 "
                              "island" % rings, text)
                # Ring 0 is the faces either side of the row (rows mid - 1 and mid), ring r
                # the rows r further out.
                self.assertEqual(self.moved_rows(obj, before, after),
                                 set(float(y) for y in range(mid - 1 - rings, mid + rings + 1)),
                                 "the faces within the rings move, and none beyond")

    def test_the_whole_island_on_request(self):
        obj = bulged_row_grid(self.N, 0.4 / self.N)
        before, after, text = self.follow(obj, follow_whole=True)
        self.assertIn("the rest of 1 island followed", text)
        self.assertIn(0.0, self.moved_rows(obj, before, after), "the faces farthest from the row move too")
        # A small island is whole within the default rings, and said to be.
        obj = bent_row_grid(8, 0.05)
        before, after, text = self.follow(obj)
        self.assertIn("the rest of 1 island followed", text)

    def test_the_rings_double_where_fewer_would_flip(self):
        # The island's middle bulges five rows up, fading over eight rows either side of
        # the row, so that no face is flipped: the row straightened drops below the rows
        # two and three under it, so that within one or two rings faces must flip.
        n, mid = self.N, self.N // 2

        def bulged():
            obj = lift(grid(n, n), lambda l: 5.0 / n * max(0.0, 1 - abs(l.vert.co.y - mid) / 8)
                       * (1 - abs(l.vert.co.x - n / 2) / (n / 2)))
            select_uv_edges(obj, row_of(mid))
            return obj
        obj = bulged()
        self.assertEqual(flips(obj), 0)
        run(bpy.ops.uv.arcuv_straighten, follow_island=False)
        self.assertGreaterEqual(flips(obj), 1, "the case is real: laid out alone, faces flip")
        obj = bulged()
        before, after, text = self.follow(obj, follow_rings=1)
        rings = int(text.split("the faces within ")[1].split(" ring")[0])
        self.assertGreaterEqual(rings, 4, text)
        mid = self.N // 2
        self.assertEqual(self.moved_rows(obj, before, after), set(float(y) for y in range(mid - 1 - rings, mid + rings + 1)))

    def test_seams_and_faces_not_shown_hold_the_region(self):
        # A seam across the rings (its UVs still joined), which the region reaches round
        # and holds both sides of, and with UV sync off faces left unselected (not shown
        # in the UV editor) within them: nothing tears along the seam (follow() checks),
        # the faces not shown stay, and the UVs they share with the region stay joined.
        n, mid = self.N, self.N // 2
        obj = bulged_row_grid(n, 0.4 / n)
        bm = edit_bm(obj)
        for e in bm.edges:
            if all(v.co.x == 20 for v in e.verts) and min(v.co.y for v in e.verts) >= mid + 2:
                e.seam = True
        hidden = lambda f: all(v.co.x <= 6 for v in f.verts) and min(v.co.y for v in f.verts) >= mid + 3
        for f in bm.faces:
            if hidden(f):
                f.select = False
        bmesh.update_edit_mesh(obj.data)
        before, after, text = self.follow(obj)
        self.assertIn("followed", text)
        bm = edit_bm(obj)
        bm.faces.index_update()
        beyond = {f.index for f in bm.faces if hidden(f)}
        self.assertTrue(beyond)
        self.assertEqual({k for k in self.changed(before, after) if k[0] in beyond}, set(), "the faces not shown stay")
        inside = {f.index for f in bm.faces if 6 < min(v.co.x for v in f.verts) < 19 and
                  mid + 2 <= min(v.co.y for v in f.verts) <= mid + 4}
        self.assertTrue({k for k in self.changed(before, after) if k[0] in inside}, "the region beside them moves")


# Loops closed in UV: the circle layout and smoothing along the loop.

HOLE_XS = (0.0, 0.4, 1.3, 2.0, 3.1, 3.5, 4.6)  # uneven columns: the hole's 3D edges differ in length


def holed_grid():
    """A 6 x 6 grid, its 3D columns unevenly spaced, with its middle 2 x 2 faces deleted:
    a hole whose border is one loop closed in UV of eight UVs, wobbled (each vertex's UV
    alike in all its corners) so that any layout moves it. Nothing selected in UV."""
    obj = grid(6, 6, xs=list(HOLE_XS))
    bm = edit_bm(obj)
    hole = [f for f in bm.faces if all(in_hole(v) for v in f.verts)]
    bmesh.ops.delete(bm, geom=hole, context="FACES")
    bm.verts.index_update()
    layer = bm.loops.layers.uv.active
    for v in bm.verts:
        if on_hole(v):
            for l in v.link_loops:
                l[layer].uv += mathutils.Vector((0.02 * math.sin(3 * v.index), 0.02 * math.cos(5 * v.index)))
    bmesh.update_edit_mesh(obj.data)
    return obj


def in_hole(v):
    # The positions are float32: 1.3 is stored as 1.2999999523.
    return HOLE_XS[2] - 1e-6 <= v.co.x <= HOLE_XS[4] + 1e-6 and 2 <= v.co.y <= 4


def on_hole(v):
    return in_hole(v) and v.is_boundary


def hole_border(l, lay):
    return on_hole(l.vert) and on_hole(l.link_loop_next.vert) and l.edge.is_boundary


def capped_cylinder():
    """A 12-sided cylinder whose two caps' UVs (each cap an island of its own) are
    stretched and wobbled, so that laying them on circles moves them."""
    obj = cylinder()
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active
    MESHES["squash_caps"](bm, layer, 1.3, 1.0, lambda v: 0.01 * math.sin(2 * v.index))
    bmesh.update_edit_mesh(obj.data)
    return obj


def cap_border(top=None):
    """The UV edges round a cylinder's caps (top True or False: one of them)."""
    return lambda l, lay: len(l.face.verts) > 4 and (top is None or (l.face.normal.z > 0) == top)


def flat_ring(n, numbered, extra):
    """A flat ring of n quads, its inner border (radius 1, wobbling in 3D height) a loop
    closed in UV on a squashed circle and selected; numbered, its vertices made first, in
    order along it, else last, every other one first. With extra, a separate strip beside it with an
    open chain and a branch selected too."""
    clear_scene()
    bm = bmesh.new()
    turn = [2 * math.pi * i / n for i in range(n)]
    outer = [bm.verts.new((2 * math.cos(t), 2 * math.sin(t), 0.0)) for t in turn]
    inner = [bm.verts.new((math.cos(t), math.sin(t), 0.1 * math.sin(3 * t))) for t in turn]
    layer = bm.loops.layers.uv.new("UVMap")
    for i in range(n):
        j = (i + 1) % n
        face = bm.faces.new((inner[i], inner[j], outer[j], outer[i]))
        for loop in face.loops:
            k = inner.index(loop.vert) if loop.vert in inner else outer.index(loop.vert)
            r = 0.2 if loop.vert in inner else 0.4
            loop[layer].uv = (0.5 + 1.2 * r * math.cos(turn[k]), 0.5 + 0.8 * r * math.sin(turn[k]))
    if extra:
        strip = [[bm.verts.new((5.0 + x, float(y), 0.0)) for x in range(4)] for y in range(3)]
        for y in range(2):
            for x in range(3):
                face = bm.faces.new((strip[y][x], strip[y][x + 1], strip[y + 1][x + 1], strip[y + 1][x]))
                for loop in face.loops:
                    loop[layer].uv = (0.9 + 0.02 * (loop.vert.co.x - 5.0), 0.1 * loop.vert.co.y)
    # Renumbered with the inner border first, in order, or last, out of order.
    order = (inner if numbered else []) + outer + [v for v in bm.verts if v not in inner and v not in outer] \
        + ([] if numbered else inner[::2] + inner[1::2])
    for k, v in enumerate(order):
        v.index = k
    bm.verts.sort()
    obj, _ = MESHES["new_object"]("ring", bm)
    deselect_uv(obj)
    beside = lambda l: l.vert.co.x >= 5.0 and (
        (l.vert.co.y == 0 and l.link_loop_next.vert.co.y == 0)  # an open chain
        or (l.vert.co.y == 2 and l.link_loop_next.vert.co.y == 2)
        or (l.vert.co.x == 6.0 and l.link_loop_next.vert.co.x == 6.0 and l.vert.co.y >= 1
            and l.link_loop_next.vert.co.y >= 1))  # with the top row: a branch
    select_uv_edges(obj, lambda l, lay: (on_inner_ring(l.vert) and on_inner_ring(l.link_loop_next.vert))
                    or (extra and beside(l)))
    return obj


def on_inner_ring(v):
    return v.co.x * v.co.x + v.co.y * v.co.y < 2.0


def reference_loops(obj, pick, active=None):
    """The loops closed in UV made of the UV edges whose corner satisfies pick(loop,
    uv_layer), found plainly through bmesh apart from the add-on (for meshes with one UV
    per vertex on each loop): per loop, its vertices in the documented order of travel
    (from the active vertex when it is on the loop, else from the lowest index, towards
    the neighbour of lower index), their UVs, their 3D positions in the object's own space
    (as Unwrap takes them), their pins, and the (face, corner) keys of the corners holding each UV."""
    bm = edit_bm(obj)
    for elems in (bm.verts, bm.faces):
        elems.index_update()
    layer = bm.loops.layers.uv.active
    links, uv_at = {}, {}
    for f in bm.faces:
        for l in f.loops:
            if pick(l, layer):
                a, b = l.vert, l.link_loop_next.vert
                links.setdefault(a, set()).add(b)
                links.setdefault(b, set()).add(a)
                uv_at[a], uv_at[b] = tuple(l[layer].uv), tuple(l.link_loop_next[layer].uv)
    loops, seen = [], set()
    for v in sorted(links, key=lambda v: v.index):
        if v in seen:
            continue
        piece, stack = {v}, [v]
        while stack:
            for m in links[stack.pop()] - piece:
                piece.add(m)
                stack.append(m)
        seen |= piece
        assert all(len(links[m]) == 2 for m in piece), "the fixture's selection is one loop per piece"
        start = active if active in piece else min(piece, key=lambda m: m.index)
        order = [start, min(links[start], key=lambda m: m.index)]
        while True:
            nxt = (links[order[-1]] - {order[-2]}).pop()
            if nxt is start:
                break
            order.append(nxt)
        keys, pins = [], []
        for m in order:
            mine = [l for l in m.link_loops if abs(l[layer].uv.x - uv_at[m][0]) < LIMIT
                    and abs(l[layer].uv.y - uv_at[m][1]) < LIMIT]
            keys.append([(l.face.index, list(l.face.loops).index(l)) for l in mine])
            pins.append(any(l[layer].pin_uv for l in mine))
        loops.append(([m.index for m in order], [uv_at[m] for m in order], [m.co[:] for m in order],
                      pins, keys))
    return loops


def fitted_circle(points):
    """The least-squares circle through points, in double: (cx, cy, r). Solves for the
    centre minimising the squared differences of squared distances (the algebraic fit),
    about the points' mean."""
    n = len(points)
    mx, my = sum(p[0] for p in points) / n, sum(p[1] for p in points) / n
    us, vs = [p[0] - mx for p in points], [p[1] - my for p in points]
    suu, svv, suv = sum(u * u for u in us), sum(v * v for v in vs), sum(u * v for u, v in zip(us, vs))
    r2 = [u * u + v * v for u, v in zip(us, vs)]
    bu, bv = sum(u * q for u, q in zip(us, r2)) / 2, sum(v * q for v, q in zip(vs, r2)) / 2
    det = suu * svv - suv * suv
    cu, cv = (bu * svv - bv * suv) / det, (bv * suu - bu * suv) / det
    return mx + cu, my + cv, math.sqrt(cu * cu + cv * cv + (suu + svv) / n)


def signed_area_of(points):
    return sum(points[k - 1][0] * p[1] - p[0] * points[k - 1][1] for k, p in enumerate(points)) / 2


class Loops(Case):
    """Lay Loop on Circle and Smooth Chain on loops closed in UV, on real meshes: each
    loop's UVs on one circle (fitted, or of the radius asked), its first UV at its own
    angle, the loop's direction kept, spaced as asked; every other corner untouched; the
    layout the binding's, bit for bit."""

    def expected_circle(self, loop, weight, radius):
        import numpy
        lib = addon().library.Library.get(bpy.context)
        _, uvs, positions, pins, _ = loop
        return lib.layout_on_circle(numpy.array(uvs, numpy.float32), positions if weight > 0 else None, weight,
                                    radius or None, pins if any(pins) else None)

    def assert_on_circle(self, loop, after, weight, radius):
        """after: the loop's UVs after the layout, in its order of travel."""
        _, before, positions, pins, _ = loop
        n = len(before)
        cx, cy, r = fitted_circle(before)
        free = [p for p, pinned in zip(after, pins) if not pinned]
        fx, fy, fr = fitted_circle(free)
        self.assertLess(max(abs(math.hypot(u - fx, v - fy) - fr) for u, v in free), 2e-6 * max(1.0, fr),
                        "the UVs lie on one circle")
        if any(pins):
            return
        self.assertLess(math.hypot(fx - cx, fy - cy), 1e-5, "about the circle fitted to the loop's UVs")
        self.assertLess(abs(fr - (radius or r)), 1e-5, "of the radius asked, or the fitted one")
        angle = lambda p: math.atan2(p[1] - cy, p[0] - cx)
        self.assertLess(abs(math.remainder(angle(after[0]) - angle(before[0]), math.tau)), 1e-5,
                        "the first UV keeps its angle about the centre")
        turn = 1 if signed_area_of(before) > 0 else -1
        self.assertEqual(signed_area_of(after) > 0, turn > 0, "the loop keeps its direction of travel")
        lengths = [math.dist(positions[i], positions[(i + 1) % n]) for i in range(n)]
        for i in range(n):
            step = (turn * (angle(after[(i + 1) % n]) - angle(after[i]))) % math.tau
            want = math.tau * (weight * lengths[i] / sum(lengths) + (1 - weight) / n)
            self.assertLess(abs(step - want), 1e-4, "step %d of the loop: %g, not %g" % (i, step, want))

    def lay(self, obj, pick, op=None, loops=None, weight=1.0, radius=0.0, active=None, **props):
        """Runs the circle (or op) on the loops pick selects, as they are selected now;
        checks them against the binding and the geometry; returns the report."""
        loops = loops if loops is not None else reference_loops(obj, pick, active)
        self.assertTrue(loops)
        before = snapshot(obj)
        circle = op is None
        if circle:
            result, text = run(bpy.ops.uv.arcuv_circle, weight=weight, radius=radius, **props)
        else:
            result, text = run(op, weight=weight, **props)
        after = snapshot(obj)
        self.assertEqual(result, {"FINISHED"}, text)
        layer = edit_bm(obj).loops.layers.uv.active.name
        mine = set()
        for loop in loops:
            keys = loop[4]
            got = [after[(f, k, layer)][0] for f, k in [ks[0] for ks in keys]]
            for ks, uv in zip(keys, got):
                self.assertEqual({after[(f, k, layer)][0] for f, k in ks}, {uv}, "the UV's corners stay one UV")
                mine |= {(f, k, layer) for f, k in ks}
            want = self.expected_circle(loop, weight, radius) if circle else self.expected_smooth(loop, weight)
            self.assertEqual(got, [tuple(float(c) for c in p) for p in want], "the binding's layout, bit for bit")
            for uv, was, pinned in zip(got, loop[1], loop[3]):
                if pinned:
                    self.assertEqual(uv, was, "a pinned UV stays")
            if circle:
                self.assert_on_circle(loop, got, weight, radius)
        if not props.get("follow_island"):
            self.assertEqual({k for k in before if k not in mine and before[k] != after[k]}, set(),
                             "nothing but the loops moved")
        self.assertEqual([p for _, p in after.values()], [p for _, p in before.values()], "every pin flag stays")
        self.assert_finite(after)
        return text

    def expected_smooth(self, loop, weight):
        """The loop cut open at its first UV (then both ends), smoothed piece by piece
        between its pins."""
        import numpy
        lib = addon().library.Library.get(bpy.context)
        _, uvs, positions, pins, _ = loop
        n = len(uvs)
        uvs, positions = numpy.array(uvs + uvs[:1], numpy.float32), positions + positions[:1]
        cuts = [0] + [i for i in range(1, n) if pins[i]] + [n]
        out = [tuple(p) for p in uvs.tolist()]
        for a, b in zip(cuts, cuts[1:]):
            if b - a >= 2:
                out[a:b + 1] = [tuple(p) for p in lib.smooth(uvs[a:b + 1], positions[a:b + 1], weight)]
        return out[:n]

    def test_a_hole_in_a_grid(self):
        for weight, radius in ((0.0, 0.0), (1.0, 0.0), (0.5, 0.12)):
            with self.subTest(weight=weight, radius=radius):
                obj = select_uv_edges_and(holed_grid(), hole_border)
                text = self.lay(obj, hole_border, weight=weight, radius=radius, follow_island=False)
                self.assertIn("laid 1 loop on circles, 8 UVs", text)

    def test_a_cylinders_cap_and_two_caps_in_one_call(self):
        for top, count in ((True, "1 loop"), (None, "2 loops")):
            with self.subTest(count):
                obj = select_uv_edges_and(capped_cylinder(), cap_border(top))
                text = self.lay(obj, cap_border(top), follow_island=False)
                self.assertIn("laid %s on circles, %d UVs" % (count, 12 if top else 24), text)

    def test_a_ring_numbered_along_itself_and_one_walked(self):
        """A flat ring's inner border, its vertices numbered along it (the loop is taken
        in order as it stands) or not (it is walked), and the same loop beside an open
        chain and a branch: the same layout either way."""
        chains = addon().chains
        for numbered, extra in ((True, False), (False, False), (True, True)):
            with self.subTest(numbered=numbered, beside=extra):
                obj = flat_ring(12, numbered, extra)
                bm = edit_bm(obj)
                layer = bm.loops.layers.uv.active
                arrays = chains.MeshArrays.read(obj, bm, layer, False)
                graph = chains.ChainGraph(bm, arrays, layer)
                self.assertEqual(graph.ring_in_order, numbered and not extra)
                found, skipped = chains.find_chains(bm, layer, arrays, loops=True)
                self.assertEqual([c.closed for c in found], [False, True] if extra else [True])
                self.assertEqual(skipped, {"branching": 1} if extra else {})
                loops = reference_loops(obj, lambda l, lay: on_inner_ring(l.vert) and on_inner_ring(l.link_loop_next.vert))
                text = self.lay(obj, None, loops=loops, weight=1.0, follow_island=False)
                self.assertIn("laid 1 loop on circles, 12 UVs", text)

    def test_the_first_uv_is_the_active_vertexs(self):
        for on_loop in (True, False):
            with self.subTest(on_the_loop=on_loop):
                obj = select_uv_edges_and(holed_grid(), hole_border)
                bm = edit_bm(obj)
                ring = sorted((v for v in bm.verts if on_hole(v)), key=lambda v: v.index)
                active = ring[5] if on_loop else next(v for v in bm.verts if not on_hole(v))
                bm.select_history.clear()
                bm.select_history.add(active)
                bmesh.update_edit_mesh(obj.data)
                loops = reference_loops(obj, hole_border, active)
                self.assertEqual(loops[0][0][0], (ring[5] if on_loop else ring[0]).index)
                self.lay(obj, hole_border, loops=loops, weight=0.0, follow_island=False)

    def test_pinned_uvs_stay_and_the_rest_go_on_the_circle(self):
        obj = holed_grid()
        bm = edit_bm(obj)
        layer = bm.loops.layers.uv.active
        ring = sorted((v for v in bm.verts if on_hole(v)), key=lambda v: v.index)
        for v in (ring[1], ring[4]):
            for l in v.link_loops:
                l[layer].pin_uv = True
        bmesh.update_edit_mesh(obj.data)
        select_uv_edges(obj, hole_border)
        # Both keep the two pins; smoothing keeps the loop's first UV too.
        for op, moved in ((None, 6), (bpy.ops.uv.arcuv_smooth, 5)):
            with self.subTest("circle" if op is None else "smooth"):
                before = snapshot(obj)
                text = self.lay(obj, hole_border, op=op, weight=1.0, follow_island=False)
                self.assertIn(" %d UVs" % moved, text)
                put_back(obj, before)

    def test_smooth_slides_a_loop_along_itself(self):
        for weight in (0.0, 1.0):
            with self.subTest(weight=weight):
                obj = select_uv_edges_and(holed_grid(), hole_border)
                loop = reference_loops(obj, hole_border)[0]
                text = self.lay(obj, hole_border, op=bpy.ops.uv.arcuv_smooth, weight=weight)
                self.assertIn("smoothed 1 chain, 7 UVs", text)  # all but its first
                got = reference_loops(obj, hole_border)[0][1]
                was = loop[1]
                self.assertEqual(got[0], was[0], "the loop's first UV stays put")
                # Every UV on the loop's own closed path.
                for p in got:
                    self.assertLess(min(distance_to_segment(p, was[i - 1], was[i]) for i in range(len(was))), 1e-6)

    def test_a_ring_closed_in_3d_but_cut_by_a_seam_is_an_open_chain(self):
        obj, bm, side, bottom = cylinder_ring()
        select_uv_edges(obj, lambda l, lay: l.face in side and l.vert in bottom and l.link_loop_next.vert in bottom)
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_circle)
        self.assertEqual(result, {"CANCELLED"})
        self.assertIn("skipped 1 open chain (Lay Loop on Circle lays out loops closed in UV; use Lay Chain on Arc", text)
        self.assertEqual(snapshot(obj), before)

    def test_every_selection_model(self):
        """UV sync off; on with the mesh's edges (a cap's border is then both its loop and
        the side's top row, an open chain, skipped); from 5.0 on with the UV selection."""
        ways = ["sync on, made in the 3D viewport"] + (["sync on, made in the UV editor"] if PER_CORNER else [])
        try:
            for how in ways:
                with self.subTest(how):
                    obj = capped_cylinder()
                    loops = reference_loops(obj, cap_border(True))
                    if how == "sync on, made in the UV editor":
                        select_uv_edges_synced(obj, cap_border(True))
                        text = self.lay(obj, None, loops=loops, follow_island=False)
                        self.assertNotIn("skipped", text)
                    else:
                        bm = edit_bm(obj)
                        cap = {e for f in bm.faces if len(f.verts) > 4 and f.normal.z > 0 for e in f.edges}
                        select_mesh_edges(obj, lambda e: e in cap)
                        bpy.context.scene.tool_settings.use_uv_select_sync = True
                        text = self.lay(obj, None, loops=loops, follow_island=False)
                        self.assertIn("skipped 1 open chain", text)
                    self.assertIn("laid 1 loop on circles, 12 UVs", text)
                    bpy.context.scene.tool_settings.use_uv_select_sync = False
        finally:
            bpy.context.scene.tool_settings.use_uv_select_sync = False

    def test_follow_island_keeps_the_loop_and_flips_nothing(self):
        obj = select_uv_edges_and(holed_grid(), hole_border)
        loop = reference_loops(obj, hole_border)[0]
        text = self.lay(obj, hole_border, loops=[loop], weight=1.0, follow_island=True)
        self.assertIn("the rest of 1 island followed", text)
        self.assertEqual(flips(obj), 0)

    def test_the_circle_gives_the_selection_back(self):
        ways = ["sync off", "sync on, made in the 3D viewport"] + (["sync on, made in the UV editor"] if PER_CORNER
                                                                  else [])
        try:
            for how in ways:
                for follow in (False, True):
                    with self.subTest(how=how, follow=follow):
                        obj = holed_grid()
                        if how == "sync off":
                            select_uv_edges(obj, hole_border)
                        elif how == "sync on, made in the UV editor":
                            select_uv_edges_synced(obj, hole_border)
                        else:
                            select_mesh_edges(obj, lambda e: e.is_boundary and all(on_hole(v) for v in e.verts))
                            bpy.context.scene.tool_settings.use_uv_select_sync = True
                        want = selection_state(obj)
                        result, text = run(bpy.ops.uv.arcuv_circle, follow_island=follow)
                        self.assertEqual(result, {"FINISHED"}, text)
                        self.assertIn("laid 1 loop on circles", text)
                        self.assertEqual(selection_state(obj), want)
                        bpy.context.scene.tool_settings.use_uv_select_sync = False
        finally:
            bpy.context.scene.tool_settings.use_uv_select_sync = False

    def test_refusals(self):
        """A loop whose UVs lie on one line, or coincide, has no circle: skipped, and
        nothing moves."""
        for name, squash in (("on one line", lambda uv: (uv[0], 0.5)), ("coinciding", lambda uv: (0.5, 0.5))):
            with self.subTest(name):
                obj = holed_grid()
                bm = edit_bm(obj)
                layer = bm.loops.layers.uv.active
                for v in bm.verts:
                    if on_hole(v):
                        for l in v.link_loops:
                            l[layer].uv = squash(tuple(l[layer].uv))
                bmesh.update_edit_mesh(obj.data)
                select_uv_edges(obj, hole_border)
                before = snapshot(obj)
                result, text = run(bpy.ops.uv.arcuv_circle, follow_island=False)
                self.assertEqual(result, {"CANCELLED"}, text)
                self.assertIn("skipped 1 loop with no circle through its UVs (they coincide or lie on one line)", text)
                self.assertEqual(snapshot(obj), before)

    def test_refusals_of_pins_and_radius(self):
        """Three pinned UVs that do not go round the circle in the loop's direction (two
        of them swapped), and a radius too small for the library: skipped, and said why."""
        def swapped_pins():
            obj = holed_grid()
            loop = reference_loops(select_uv_edges_and(obj, hole_border), hole_border)[0]
            bm = edit_bm(obj)
            bm.verts.ensure_lookup_table()
            layer = bm.loops.layers.uv.active
            at = [bm.verts[i] for i in loop[0]]
            uvs = {v: tuple(v.link_loops[0][layer].uv) for v in at}
            for v, uv in ((at[2], uvs[at[5]]), (at[5], uvs[at[2]])):
                for l in v.link_loops:
                    l[layer].uv = uv
            for v in (at[0], at[2], at[5]):
                for l in v.link_loops:
                    l[layer].pin_uv = True
            bmesh.update_edit_mesh(obj.data)
            return select_uv_edges_and(obj, hole_border)

        for name, make, props, words in (
                ("pins out of order", swapped_pins, {},
                 "skipped 1 loop whose pinned UVs do not go once round its circle in its direction (unpin those out "
                 "of order)"),
                ("a radius too small", lambda: select_uv_edges_and(holed_grid(), hole_border), {"radius": 1e-30},
                 "skipped 1 loop for a radius too small (give 0 for the fitted circle, or a radius of at least "
                 "2^-64)")):
            with self.subTest(name):
                obj = make()
                before = snapshot(obj)
                result, text = run(bpy.ops.uv.arcuv_circle, follow_island=False, **props)
                self.assertEqual(result, {"CANCELLED"}, text)
                self.assertIn(words, text)
                self.assertEqual(snapshot(obj), before)


def distance_to_segment(p, a, b):
    (px, py), (ax, ay), (bx, by) = p, a, b
    dx, dy = bx - ax, by - ay
    t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def hide_faces(obj, pick):
    bm = edit_bm(obj)
    for f in bm.faces:
        if pick(f):
            f.hide_set(True)
    bmesh.update_edit_mesh(obj.data)
    return obj


def row_of(y):
    return lambda l, lay: l.vert.co.y == y and l.link_loop_next.vert.co.y == y


def seam_top_nudged(obj):
    """A cylinder's seam column on its u = 1 side, its top UV moved by -5e-5 in u (still
    within 1e-4 of the seam), so that aligning the column moves it."""
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active
    for f in bm.faces:
        for l in f.loops:
            if len(f.verts) == 4 and l[layer].uv.x > 1 - 1e-4 and l.vert.co.z > 0:
                l[layer].uv.x -= 5e-5
    bmesh.update_edit_mesh(obj.data)
    return obj


def whole_equator(obj):
    select_uv_edges(obj, lambda l, lay: abs(l.vert.co.z) < 1e-6 and abs(l.link_loop_next.vert.co.z) < 1e-6)
    return obj


def seam_column(obj):
    select_uv_edges(obj, lambda l, lay: l[lay].uv.x > 1 - 1e-4 and l.link_loop_next[lay].uv.x > 1 - 1e-4)
    return obj


def nudged(obj):
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active
    bm.verts.ensure_lookup_table()
    bm.verts[7].link_loops[0][layer].uv.x += 5e-6
    bm.verts[8].link_loops[1][layer].pin_uv = True
    bmesh.update_edit_mesh(obj.data)
    select_uv_edges(obj, row_of(1))
    return obj


def not_a_number(obj, corners=None):
    """An interior vertex of the middle row whose UV is not a number: in every corner, or
    in the first few."""
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active
    bm.verts.ensure_lookup_table()
    for loop in bm.verts[7].link_loops[:corners]:
        loop[layer].uv = (float("nan"), 0.5)
    bmesh.update_edit_mesh(obj.data)
    return obj


def wobbly(obj):
    """Every UV moved a little up or down, by its vertex, so that any layout moves it."""
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active
    for f in bm.faces:
        for l in f.loops:
            l[layer].uv.y += 0.01 * math.sin(3 * l.vert.co.x + l.vert.co.y)
    bmesh.update_edit_mesh(obj.data)
    return obj


def sync_rows(obj):
    """UV sync on, two rows of mesh edges selected, and one face beside them hidden."""
    bpy.context.scene.tool_settings.use_uv_select_sync = True
    select_mesh_edges(obj, lambda e: all(v.co.y in (1, 2) for v in e.verts) and e.verts[0].co.y == e.verts[1].co.y)
    return hide_faces(obj, lambda f: f.index == 5)


def mixed(obj):
    """A branch, a closed loop and an open chain at once."""
    select_uv_edges(obj, lambda l, lay: row_of(1)(l, lay) or l.face.index == 10 or row_of(3)(l, lay)
                    or (l.vert.co.x == 2 and l.link_loop_next.vert.co.x == 2 and
                        max(l.vert.co.y, l.link_loop_next.vert.co.y) <= 1))
    return obj


def reference_chains(obj):
    """The chains the UV editor shows selected, found plainly through bmesh, apart from the
    add-on's bulk read: (chains as (mesh vertices, UVs, corners as (face, vertex) keys,
    pins), sorted; skipped pieces per reason). Each chain runs from the end with the lower
    (vertex index, UV)."""
    bm = edit_bm(obj)
    for elems in (bm.verts, bm.faces):
        elems.index_update()
    layer = bm.loops.layers.uv.active
    sync = bpy.context.scene.tool_settings.use_uv_select_sync
    shown = {f for f in bm.faces if not f.hide and (sync or f.select)}
    if not sync or (PER_CORNER and bm.uv_select_sync_valid):
        picked = [l for f in shown for l in f.loops if (l.uv_select_edge if PER_CORNER else l[layer].select_edge)]
    else:
        picked = [l for f in shown for l in f.loops if l.edge.select and not l.edge.hide]

    def same(p, q):
        if not all(map(math.isfinite, p + q)):
            return not all(map(math.isfinite, p)) and not all(map(math.isfinite, q))
        return abs(p[0] - q[0]) < LIMIT and abs(p[1] - q[1]) < LIMIT

    node_of, nodes = {}, []  # corner -> node; node: [vertex, first UV, corners, pin]
    for v in {l.vert for c in picked for l in (c, c.link_loop_next)}:
        groups = []
        for c in v.link_loops:
            if c.face not in shown:
                continue
            uv = tuple(c[layer].uv)
            g = next((g for g in groups if same(uv, nodes[g][1])), None)
            if g is None:
                g = len(nodes)
                groups.append(g)
                nodes.append([v, uv, [], False])
            nodes[g][2].append(c)
            nodes[g][3] |= c[layer].pin_uv
            node_of[c] = g
    links = {}
    for c in picked:
        a, b = node_of[c], node_of[c.link_loop_next]
        links.setdefault(a, set()).add(b)
        links.setdefault(b, set()).add(a)
    seen, chains, skipped = set(), [], {}
    for start in links:
        if start in seen:
            continue
        piece, stack = {start}, [start]
        while stack:
            for m in links[stack.pop()] - piece:
                piece.add(m)
                stack.append(m)
        seen |= piece
        ends = [n for n in piece if len(links[n]) == 1]
        if any(len(links[n]) > 2 for n in piece) or not ends:
            reason = "branching" if any(len(links[n]) > 2 for n in piece) else "closed loop"
            skipped[reason] = skipped.get(reason, 0) + 1
            continue
        start = min(ends, key=lambda n: (nodes[n][0].index, nodes[n][1]))
        path, prev = [start], None
        while len(path) < len(piece):
            nxt = next(m for m in links[path[-1]] if m != prev)
            prev = path[-1]
            path.append(nxt)
        chains.append((tuple(nodes[n][0].index for n in path), tuple(nodes[n][1] for n in path),
                       tuple(tuple(sorted((l.face.index, l.vert.index) for l in nodes[n][2])) for n in path),
                       tuple(nodes[n][3] for n in path)))
    return sorted(chains), skipped


def described(found):
    """The add-on's find_chains() result in reference_chains()' terms."""
    chains, skipped = found
    key = lambda l: (l.face.index, l.vert.index)
    return sorted((tuple(v.index for v in c.verts), tuple((float(u), float(v)) for u, v in c.uvs.tolist()),
                   tuple(tuple(sorted(map(key, ls))) for ls in c.loops), tuple(c.pins)) for c in chains), skipped


class BulkRead(Case):
    maxDiff = None
    """The add-on reads the mesh in bulk, through its arrays. What it finds must be what
    the UV editor shows, as a plain walk through bmesh finds it: the same UV vertices in
    the same order, with the same UVs, corners and pins, and the same skipped pieces; and
    what each operator lays out must be the binding's layout of those chains, bit for bit."""

    CASES = (
        ("a sphere's equator, cut by the seam", lambda: whole_equator(uv_sphere())),
        ("a cylinder's seam column, one side", lambda: seam_column(cylinder())),
        ("a grid split into two islands", lambda: select_uv_edges_and(grid(6, 2, split=3), row_of(1))),
        ("a corner nudged within the limit, a pin", lambda: nudged(grid(4, 2))),
        ("faces not shown in the UV editor", lambda: select_uv_edges_and(
            hide_faces(grid(5, 3), lambda f: f.index in (1, 7)), lambda l, lay: row_of(1)(l, lay) or row_of(2)(l, lay))),
        ("UV sync on, a hidden face", lambda: sync_rows(grid(5, 3))),
        # From 5.0, with sync on, a selection made in the UV editor is its own, per UV:
        # here the seam column's left side alone, where the mesh's edges are both sides.
        *((("UV sync on, one side of a seam selected in the UV editor", lambda: select_uv_edges_synced(
            grid(5, 3, split=2), lambda l, lay: l.vert.co.x == 2 and l.link_loop_next.vert.co.x == 2
            and l.face.calc_center_median().x < 2)),) if PER_CORNER else ()),
        ("a branch, a closed loop and an open chain", lambda: mixed(grid(4, 4))),
        ("a closed loop and two open chains", lambda: select_uv_edges_and(
            grid(4, 4), lambda l, lay: l.face.index == 0 or row_of(3)(l, lay) or row_of(4)(l, lay))),
        ("a UV that is not a number", lambda: select_uv_edges_and(not_a_number(grid(4, 2)), row_of(1))),
        ("a corner that is not a number", lambda: select_uv_edges_and(not_a_number(grid(4, 2), 1), row_of(1))),
        ("one row of a grid", lambda: select_uv_edges_and(grid(4, 2), row_of(1))),
        # Down the first column, then along a row: one open chain whose vertex indices do not
        # rise along it, so it cannot be taken in order as it stands.
        ("a chain turning back on its vertex order", lambda: select_uv_edges_and(grid(4, 4), lambda l, lay: row_of(1)(
            l, lay) or (l.vert.co.x == 0 and l.link_loop_next.vert.co.x == 0 and l.vert.co.y >= 1
                        and l.link_loop_next.vert.co.y >= 1))),
    )

    def test_the_bulk_read_finds_the_chains_the_editor_shows(self):
        chains = addon().chains
        reading = chains.BMESH_READ_LEAST, chains.SCAN_UV_SELECTION
        in_order = set()  # whether each case's graph was in order as it stands, or walked
        try:
            for name, make in self.CASES:
                with self.subTest(name):
                    obj = make()
                    bm = edit_bm(obj)
                    bm.faces.index_update()
                    sync = bpy.context.scene.tool_settings.use_uv_select_sync
                    layer = bm.loops.layers.uv.active
                    want = reference_chains(obj)
                    self.assertTrue(want[0] or want[1], "the case selects something")
                    # A small selection is read through bmesh (a UV editor's scanned for
                    # there where its generation reads that cheaper), any other from the
                    # written mesh: each reading, on every generation, held to the plain
                    # walk.
                    for least, scan in ((reading[0], True), (0, False)):
                        chains.BMESH_READ_LEAST, chains.SCAN_UV_SELECTION = least, scan
                        arrays = chains.MeshArrays.read(obj, bm, layer, sync)
                        got = chains.find_chains(bm, layer, arrays)
                        self.assertEqual(repr(described(got)), repr(want))  # repr: NaN equals nothing, its text does
                        in_order.add(chains.ChainGraph(bm, arrays, layer).in_order)
                        chains.BMESH_READ_LEAST, chains.SCAN_UV_SELECTION = reading
            self.assertEqual(in_order, {True, False}, "the cases reach both the walk and a chain in order")
        finally:
            chains.BMESH_READ_LEAST, chains.SCAN_UV_SELECTION = reading
            bpy.context.scene.tool_settings.use_uv_select_sync = False

    def test_every_operator_lays_the_chains_out_as_the_binding_does(self):
        import numpy
        lib = addon().library.Library.get(bpy.context)

        def user_pins():
            obj = grid(8, 6, split=4, z=lambda x, y: 0.1 * x * x)
            bm = edit_bm(obj)
            layer = bm.loops.layers.uv.active
            for f in bm.faces:
                for l in f.loops:
                    if l.vert.co.y == 3 and 0 < l.vert.co.x < 8:
                        l[layer].uv.y += 0.05 * math.sin(l.vert.co.x)
                    l[layer].pin_uv = l.vert.co.x == 1 and l.vert.co.y == 5
            bmesh.update_edit_mesh(obj.data)
            return select_uv_edges_and(obj, row_of(3))

        def nothing_beside():
            obj = wobbly(grid(4, 1))
            return select_uv_edges_and(obj, lambda l, lay: l.vert.co.y == l.link_loop_next.vert.co.y)

        def turned():
            """Smoothing takes object-space positions, as Unwrap: the object's matrix must not reach them."""
            obj = wobbly(grid(6, 2, z=lambda x, y: 0.3 * x * x))
            obj.matrix_world = mathutils.Matrix.LocRotScale((0.3, -2.0, 7.0), mathutils.Euler((0.4, -1.1, 2.5)),
                                                            (1.7, 0.35, 2.9))
            # The matrix as evaluated (from location, rotation and scale), as the
            # operator will see it.
            bpy.context.view_layer.update()
            return select_uv_edges_and(obj, row_of(1))

        def rings():
            obj = uv_sphere()
            bm = edit_bm(obj)
            layer = bm.loops.layers.uv.active
            for v in bm.verts:
                for l in v.link_loops:
                    l[layer].uv.y += 0.02 * math.sin(7 * l[layer].uv.x)
            bmesh.update_edit_mesh(obj.data)
            return select_uv_edges_and(obj, lambda l, lay: abs(l.vert.co.z) < 0.75 and
                                       abs(l.vert.co.z - l.link_loop_next.vert.co.z) < 1e-6)

        def pinned_row():
            """A pin inside a chain with no seam, its vertices numbered along it."""
            obj = wobbly(grid(5, 2, z=lambda x, y: 0.2 * x * x))
            bm = edit_bm(obj)
            layer = bm.loops.layers.uv.active
            for v in bm.verts:
                for l in v.link_loops:
                    l[layer].pin_uv = v.co.x == 2 and v.co.y == 1
            bmesh.update_edit_mesh(obj.data)
            return select_uv_edges_and(obj, row_of(1))

        def layout(name, uvs, verts, obj, props):
            uvs = numpy.array(uvs, numpy.float32)
            if name == "smooth":
                bm = edit_bm(obj)
                bm.verts.ensure_lookup_table()
                positions = [bm.verts[i].co[:] for i in verts]
                return lib.smooth(uvs, positions, props.get("weight", 1.0))
            if name == "straighten":
                return lib.straighten(len(uvs), uvs[0], uvs[-1])
            if name == "align":
                return lib.auto_align(len(uvs), uvs[0], uvs[-1])[0]
            if name == "arc":
                return lib.layout_on_arc(uvs)
            return lib.propagate(uvs, tuple(props["reference"]), props.get("steps", 4), props.get("step", 1))

        def expected(name, chain, obj, props):
            """Every chain corner's UV after the layout, as the Blender guide says: piece by piece
            between pins for smooth, straighten and arc, pinned UVs where they were."""
            verts, uvs, corners, pins = chain
            new = list(uvs)
            cuts = [0] + [i for i, p in enumerate(pins) if p and 0 < i < len(uvs) - 1] + [len(uvs) - 1]
            ranges = [(a, b + 1) for a, b in zip(cuts, cuts[1:]) if b - a >= 2]
            if name in ("align", "propagate"):
                self.assertFalse(any(pins), "a case for align or propagate holds no pin")
                ranges = [(0, len(uvs))]
            for a, b in ranges:
                for i, uv in zip(range(a, b), layout(name, uvs[a:b], verts[a:b], obj, props)):
                    if not pins[i]:
                        new[i] = tuple(float(c) for c in uv)
            return {key: uv for keys, uv in zip(corners, new) for key in keys}

        cases = (
            ("a bent row on its arc", middle_row_bent, "arc", {"follow_island": True}),
            ("a sphere's rings", rings, "straighten", {"follow_island": True}),
            ("a cylinder's seam column", lambda: seam_column(seam_top_nudged(cylinder())), "align",
             {"follow_island": True}),
            ("two islands, user pins", user_pins, "smooth", {"follow_island": True, "weight": 1.0}),
            ("two islands, user pins, propagate", user_pins, "propagate",
             {"follow_island": True, "reference": (0.3, 0.9)}),
            ("nothing beside the chains", nothing_beside, "straighten", {"follow_island": True}),
            ("UV sync on, a hidden face", lambda: sync_rows(wobbly(grid(5, 3, z=lambda x, y: 0.1 * x * x))),
             "smooth", {"weight": 0.5}),
            ("an object turned and stretched", turned, "smooth", {"weight": 1.0}),
            ("a chain with a pin", lambda: nudged(wobbly(grid(4, 2))), "straighten", {}),
            ("a pin in a chain in vertex order", pinned_row, "smooth", {"weight": 1.0}),
        )
        try:
            for case, make, name, props in cases:
                with self.subTest(case):
                    obj = make()
                    chains, skipped = reference_chains(obj)
                    self.assertTrue(chains)
                    want = {}
                    for chain in chains:
                        want.update(expected(name, chain, obj, props))
                    before = snapshot(obj)
                    result, text = run(getattr(bpy.ops.uv, "arcuv_" + name), **props)
                    after = snapshot(obj)
                    self.assertEqual(result, {"FINISHED"}, text)
                    self.assertNotEqual(after, before, "the case moves something")
                    bm = edit_bm(obj)
                    got = {(f.index, l.vert.index): tuple(l[bm.loops.layers.uv.active].uv)
                           for f in bm.faces for l in f.loops if (f.index, l.vert.index) in want}
                    self.assertEqual(got, want)
                    bpy.context.scene.tool_settings.use_uv_select_sync = False
        finally:
            bpy.context.scene.tool_settings.use_uv_select_sync = False

    def test_the_bulk_read_leaves_shape_keys_and_data_blocks_as_they_were(self):
        def edited(run_operator):
            """A grid with a shape key, a vertex of the basis moved in edit mode, the
            middle row smoothed or not; then back in object mode: every key's positions."""
            obj = grid(4, 2, z=lambda x, y: 0.2 * x * x)
            bpy.ops.object.mode_set(mode="OBJECT")
            obj.shape_key_add(name="Basis")
            key = obj.shape_key_add(name="Raised")
            for point in key.data:
                point.co.z += 0.5
            obj.active_shape_key_index = 0
            enter_edit(obj)
            bm = edit_bm(obj)
            bm.verts.ensure_lookup_table()
            bm.verts[2].co.x += 0.25
            bmesh.update_edit_mesh(obj.data)
            select_uv_edges(obj, row_of(1))
            blocks = (len(bpy.data.meshes), len(bpy.data.shape_keys))
            if run_operator:
                result, text = run(bpy.ops.uv.arcuv_smooth, weight=1.0)
                self.assertEqual(result, {"FINISHED"}, text)
            self.assertEqual((len(bpy.data.meshes), len(bpy.data.shape_keys)), blocks, "a data block was left")
            bpy.ops.object.mode_set(mode="OBJECT")
            keys = {k.name: [tuple(p.co) for p in k.data] for k in obj.data.shape_keys.key_blocks}
            return keys, [tuple(v.co) for v in obj.data.vertices]

        self.assertEqual(edited(True), edited(False))


def select_uv_edges_and(obj, pick):
    select_uv_edges(obj, pick)
    return obj


# Measuring as Unwrap does: the image's aspect, object-space lengths, and reports that
# say what moved.

textured = MESHES["textured"]


def uv_vertices_moved(obj, before, after):
    """How many UV vertices (a mesh vertex's corners that held one UV) changed in the
    active UV map."""
    bm = edit_bm(obj)
    bm.faces.index_update()
    layer = bm.loops.layers.uv.active
    name = layer.name
    return len({(l.vert.index, before[(f.index, k, name)][0]) for f in bm.faces for k, l in enumerate(f.loops)
                if before[(f.index, k, name)] != after[(f.index, k, name)]})


def reported_uvs(text):
    found = re.findall(r", (\d+) UVs?\b", text)
    return int(found[0]) if found else 0


def in_pixels(points, aspect):
    return [(u * aspect, v) for u, v in points]


def octagon_ring():
    """meshes.octagon_ring's ring alone in the scene, its inner border selected in UV."""
    clear_scene()
    obj, _ = MESHES["octagon_ring"]()
    deselect_uv(obj)
    select_uv_edges(obj, lambda l, lay: on_inner_ring(l.vert) and on_inner_ring(l.link_loop_next.vert))
    return obj


def ring_uvs(obj):
    """The octagon's inner UVs in the order of its vertices."""
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active
    return [tuple(v.link_loops[0][layer].uv) for v in sorted(bm.verts, key=lambda v: v.index)
            if on_inner_ring(v)]


def steps_in_degrees(points):
    cx, cy, _ = fitted_circle(points)
    angles = [math.atan2(v - cy, u - cx) for u, v in points]
    return [abs(math.degrees(math.remainder(b - a, math.tau))) for a, b in zip(angles, angles[1:] + angles[:1])]


class Measuring(Case):
    """Layouts measure as Blender's Unwrap does: in the pixels of the image the UVs are
    for (the image the UV editor shows, else the active image texture of the face's
    material, else square), and in the object's own space; and a report counts what
    moved."""

    WIDE = 2.0  # 2048 x 1024

    def loop_on_circle(self, make, **props):
        obj = make()
        result, text = run(bpy.ops.uv.arcuv_circle, weight=0.0, **props)
        self.assertEqual(result, {"FINISHED"}, text)
        return obj, ring_uvs(obj), text

    def roundness(self, points, aspect):
        """The loop's width over its height, in pixels."""
        px = in_pixels(points, aspect)
        us, vs = [p[0] for p in px], [p[1] for p in px]
        return (max(us) - min(us)) / (max(vs) - min(vs))

    def test_a_wide_image_gives_a_circle_in_pixels(self):
        for source, make in (("the active image node", lambda: textured(octagon_ring(), 2048, 1024)),
                             ("the first image node, none active", lambda: textured(octagon_ring(), 2048, 1024,
                                                                                    active=False))):
            with self.subTest(source):
                obj, got, text = self.loop_on_circle(make)
                cx, cy, r = fitted_circle(in_pixels(got, self.WIDE))
                px = in_pixels(got, self.WIDE)
                self.assertLess(max(abs(math.hypot(u - cx, v - cy) - r) for u, v in px), 1e-5, "round in pixels")
                self.assertLess(abs(self.roundness(got, self.WIDE) - 1.0), 1e-3)
                self.assertLess(max(abs(s - 45.0) for s in steps_in_degrees(px)), 1e-3, "even angles in pixels")
                obj, plain, _ = self.loop_on_circle(make, correct_aspect=False)
                self.assertLess(abs(self.roundness(plain, self.WIDE) - 2.0), 1e-3, "without it, round in UV")

    def test_every_operator_offers_correct_aspect_on_by_default(self):
        for name, _ in addon().catalog.OPERATORS:
            prop = getattr(bpy.ops.uv, "arcuv_" + name).get_rna_type().properties["correct_aspect"]
            self.assertEqual((prop.name, prop.default), ("Correct Aspect", True), name)

    def test_square_or_no_image_or_correction_off_give_the_uncorrected_bits(self):
        obj, want, _ = self.loop_on_circle(octagon_ring, correct_aspect=False)
        for name, make, props in (("no image", octagon_ring, {}),
                                  ("a square image", lambda: textured(octagon_ring(), 512, 512), {}),
                                  ("a wide image, Correct Aspect off", lambda: textured(octagon_ring(), 2048, 1024),
                                   {"correct_aspect": False})):
            with self.subTest(name):
                self.assertEqual(self.loop_on_circle(make, **props)[1], want)

    def test_every_layout_is_the_binding_s_in_pixel_proportions(self):
        """On a 2048 x 1024 image each operator's result is the binding's layout of the
        UVs in pixels (v halved: exact in float), taken back; ends and pins stay."""
        import numpy
        lib = addon().library.Library.get(bpy.context)
        catalog = addon().catalog
        layouts = {
            "smooth": lambda uvs, co: lib.smooth(uvs, co, 1.0),
            "straighten": lambda uvs, co: lib.straighten(len(uvs), uvs[0], uvs[-1]),
            "align": lambda uvs, co: lib.auto_align(len(uvs), uvs[0], uvs[-1])[0],
            "arc": lambda uvs, co: lib.layout_on_arc(uvs),
            "propagate": lambda uvs, co: lib.propagate(uvs, (0.3, 0.9 / self.WIDE), 4, 1),
        }
        self.assertEqual(set(layouts), {n for n, _ in catalog.OPERATORS if "open" in catalog.takes(n)})
        for name, layout in layouts.items():
            with self.subTest(name):
                # A bent row whose chord is nearer the vertical in UV (1 across, 1.5 up) and
                # the horizontal in pixels (2048 across, 1536 up): the nearer axis differs.
                obj = textured(wobbly(grid(6, 2, z=lambda x, y: 0.2 * x * x)), 2048, 1024)
                lift(obj, lambda l: 0.0 if l.vert.co.y != 1 else 0.25 * l.vert.co.x + 0.05 * math.sin(l.vert.co.x))
                select_uv_edges(obj, row_of(1))
                (chain,), _ = reference_chains(obj)
                verts, uvs, corners, _ = chain
                bm = edit_bm(obj)
                bm.verts.ensure_lookup_table()
                co = numpy.array([bm.verts[i].co[:] for i in verts], numpy.float32)
                scaled = numpy.array(uvs, numpy.float32) * numpy.float32([1, 1 / self.WIDE])
                want = (numpy.array(layout(scaled, co), numpy.float32) * numpy.float32([1, self.WIDE])).tolist()
                before = snapshot(obj)
                result, text = run(getattr(bpy.ops.uv, "arcuv_" + name),
                                   **({"reference": (0.3, 0.9)} if name == "propagate" else {}))
                self.assertEqual(result, {"FINISHED"}, text)
                bm = edit_bm(obj)
                layer = bm.loops.layers.uv.active
                got = [tuple(l[layer].uv) for l in (bm.verts[i].link_loops[0] for i in verts)]
                self.assertEqual(got, [tuple(p) for p in want])
                plain = [tuple(float(c) for c in p) for p in layout(numpy.array(uvs, numpy.float32), co)]
                if name != "straighten":  # an affine map keeps a straight line's even spacing
                    self.assertNotEqual(got, plain, "the correction changes the result")
                self.assertEqual(reported_uvs(text), uv_vertices_moved(obj, before, snapshot(obj)), text)

    def test_an_uneven_aspect_moves_no_uv_that_stays(self):
        """1920 x 1080: scaling v there and back is not exact, yet the ends, a pinned UV and
        every UV off the chain keep their exact bits."""
        obj = textured(wobbly(grid(6, 2, z=lambda x, y: 0.1 * x * x)), 1920, 1080)
        bm = edit_bm(obj)
        layer = bm.loops.layers.uv.active
        for v in bm.verts:
            for l in v.link_loops:
                l[layer].uv = (l[layer].uv.x * 0.987 + 0.00123, l[layer].uv.y * 0.991 + 0.00037)
                l[layer].pin_uv = v.co.x == 3 and v.co.y == 1
        bmesh.update_edit_mesh(obj.data)
        select_uv_edges(obj, row_of(1))
        stay = keys_where(obj, lambda l: not (l.vert.co.y == 1 and l.vert.co.x not in (0, 3, 6)))
        for name in ("straighten", "smooth", "arc"):
            with self.subTest(name):
                before = snapshot(obj)
                result, text = run(getattr(bpy.ops.uv, "arcuv_" + name))
                self.assertEqual(result, {"FINISHED"}, text)
                after = snapshot(obj)
                self.assertEqual({k for k in self.changed(before, after) if k[:2] in stay}, set())
                self.assertEqual(reported_uvs(text), uv_vertices_moved(obj, before, after), text)
                put_back(obj, before)

    def test_follow_island_unwraps_in_the_same_pixels(self):
        """The island round a loop laid on a circle comes out in the image's proportions
        as the loop does: its quads, square in 3D, square in pixels."""
        for correct, want in ((True, 1.0), (False, self.WIDE)):
            with self.subTest(correct_aspect=correct):
                obj = textured(select_uv_edges_and(holed_grid(), hole_border), 2048, 1024)
                result, text = run(bpy.ops.uv.arcuv_circle, follow_island=True, correct_aspect=correct)
                self.assertIn("the rest of 1 island followed", text)
                self.assertEqual(flips(obj), 0)
                bm = edit_bm(obj)
                layer = bm.loops.layers.uv.active
                ratios = []
                for f in bm.faces:
                    us = [l[layer].uv.x * self.WIDE for l in f.loops]
                    vs = [l[layer].uv.y for l in f.loops]
                    xs, ys = [l.vert.co.x for l in f.loops], [l.vert.co.y for l in f.loops]
                    pixels = (max(us) - min(us)) / (max(vs) - min(vs))
                    ratios.append(pixels / ((max(xs) - min(xs)) / (max(ys) - min(ys))))
                ratios.sort()
                self.assertLess(abs(ratios[len(ratios) // 2] / want - 1), 0.2, ratios)
        # The loop stays where the layout put it, bit for bit, whatever the unwrap's round
        # trip through pixels does to the rest.
        for size in ((2048, 1024), (1920, 1080)):
            with self.subTest(size=size):
                laid = []
                for follow in (False, True):
                    obj = textured(select_uv_edges_and(holed_grid(), hole_border), *size)
                    result, text = run(bpy.ops.uv.arcuv_circle, follow_island=follow)
                    self.assertEqual(result, {"FINISHED"}, text)
                    laid.append(chain_corner_uvs(obj, lambda l: on_hole(l.vert)))
                self.assertEqual(laid[0], laid[1])

    def test_3d_lengths_are_the_object_s_own(self):
        """Scale (1, 5, 1): the octagon's equal edges still give equal 45 degree steps, and
        the report says, once and in the add-on's words, that lengths are unscaled (with
        Follow Island, the unwrap's own notice is not passed on)."""
        note = "object 'ring' has a non-uniform scale; lengths are measured unscaled, as Unwrap does"
        for scale, follow in (((1.0, 5.0, 1.0), False), ((1.0, 5.0, 1.0), True), ((2.0, 2.0, 2.0), True)):
            with self.subTest(scale=scale, follow=follow):
                obj = octagon_ring()
                obj.scale = scale
                obj.rotation_euler = (0.2, 7.0, -0.4)  # past a turn: kept as given, not as recomputed
                bpy.context.view_layer.update()
                transform = (obj.matrix_world.copy(), tuple(obj.rotation_euler), tuple(obj.location))
                result, text = run(bpy.ops.uv.arcuv_circle, weight=1.0, follow_island=follow)
                self.assertEqual(result, {"FINISHED"}, text)
                self.assertLess(max(abs(s - 45.0) for s in steps_in_degrees(ring_uvs(obj))), 1e-3)
                self.assertEqual(text.count(note), 1 if scale[0] != scale[1] else 0, text)
                self.assertNotIn("Object has non-uniform scale", text)
                self.assertEqual(tuple(obj.scale), scale, "the object's transform is as it was")
                self.assertEqual((obj.matrix_world, tuple(obj.rotation_euler), tuple(obj.location)), transform)
        # Smooth at weight 0 and straighten take no 3D length: nothing to say.
        obj = octagon_ring()
        obj.scale = (1.0, 5.0, 1.0)
        bpy.context.view_layer.update()
        result, text = run(bpy.ops.uv.arcuv_circle, weight=0.0)
        self.assertNotIn("non-uniform", text)

    def test_linked_duplicates_give_one_result_whichever_is_active(self):
        import numpy
        lib = addon().library.Library.get(bpy.context)
        results, texts = [], []
        # The row rises in z, so that the twin's scale in z changes its edges unevenly.
        for active in ("grid", "twin"):
            obj = grid(6, 2, xs=[0.0, 0.3, 1.2, 1.5, 2.7, 3.0, 4.0], z=lambda x, y: 0.3 * x * x)
            lift(obj, lambda l: 0.1 * math.sin(l.vert.co.x) if l.vert.co.y == 1 else 0)
            bpy.ops.object.mode_set(mode="OBJECT")
            twin = bpy.data.objects.new("twin", obj.data)
            bpy.context.collection.objects.link(twin)
            twin.scale = (1.0, 1.0, 5.0)
            twin.rotation_euler = (0.3, 0.0, 1.1)
            bpy.context.view_layer.update()
            twin.select_set(True)
            obj.select_set(True)
            bpy.context.view_layer.objects.active = bpy.data.objects[active]
            bpy.ops.object.mode_set(mode="EDIT")
            bpy.context.scene.tool_settings.use_uv_select_sync = False
            for f in edit_bm(obj).faces:
                f.select = True
            select_uv_edges(obj, row_of(1))
            (chain,), _ = reference_chains(obj)
            verts, uvs, _, _ = chain
            bm = edit_bm(obj)
            bm.verts.ensure_lookup_table()
            want = lib.smooth(numpy.array(uvs, numpy.float32), [bm.verts[i].co[:] for i in verts], 1.0)
            result, text = run(bpy.ops.uv.arcuv_smooth, weight=1.0)
            self.assertEqual(result, {"FINISHED"}, text)
            bm = edit_bm(obj)
            layer = bm.loops.layers.uv.active
            results.append([tuple(bm.verts[i].link_loops[0][layer].uv) for i in verts])
            self.assertEqual(results[-1], [tuple(float(c) for c in p) for p in want], "the object-space layout")
            texts.append(text)
        self.assertEqual(results[0], results[1])
        # Blender edits one user of a mesh at a time: the scaled one is named when it is.
        self.assertNotIn("non-uniform", texts[0])
        self.assertEqual(texts[1].count("object 'twin' has a non-uniform scale"), 1, texts[1])

    def test_a_chain_already_laid_out_says_so_and_moves_nothing(self):
        # Rows of UVs i / 8, evenly spaced in 3D too: every layout gives them back exactly.
        for name, props in (("smooth", {"weight": 1.0}), ("smooth", {"weight": 0.0, "follow_island": True}),
                            ("align", {}), ("straighten", {"follow_island": True})):
            with self.subTest(name, **props):
                obj = select_uv_edges_and(grid(8, 2), row_of(1))
                before = snapshot(obj)
                result, text = run(getattr(bpy.ops.uv, "arcuv_" + name), **props)
                self.assertEqual(result, {"CANCELLED"}, text)
                self.assertIn("arcuv: nothing to move: the chain is already laid out", text)
                self.assertNotIn("followed", text)
                self.assertEqual(snapshot(obj), before)
        # Two chains, one of them bent: the bent one is counted, the other said to be done.
        obj = select_uv_edges_and(lift(grid(8, 4), lambda l: 0.03 if l.vert.co.y == 2 and 0 < l.vert.co.x < 8
                                       else 0), lambda l, lay: row_of(1)(l, lay) or row_of(2)(l, lay))
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_align)
        self.assertEqual(result, {"FINISHED"}, text)
        self.assertIn("aligned 1 chain, 7 UVs; 1 chain already laid out", text)
        self.assertEqual(uv_vertices_moved(obj, before, snapshot(obj)), 7)

    def test_every_report_counts_the_uvs_that_moved(self):
        catalog = addon().catalog
        for name, _ in catalog.CHAIN_OPERATORS:
            for follow in (False, True):
                with self.subTest(name, follow=follow):
                    if "open" in catalog.takes(name):
                        obj = select_uv_edges_and(wobbly(grid(6, 3, z=lambda x, y: 0.1 * x * x)), row_of(1))
                    else:
                        obj = select_uv_edges_and(holed_grid(), hole_border)
                    before = snapshot(obj)
                    props = {"reference": (0.3, 0.9)} if name == "propagate" else {}
                    result, text = run(getattr(bpy.ops.uv, "arcuv_" + name), follow_island=follow, **props)
                    self.assertEqual(result, {"FINISHED"}, text)
                    after = snapshot(obj)
                    if follow:
                        # The chain's own UVs are counted, not the island's.
                        chain = keys_where(obj, lambda l: l.vert.co.y == 1) if "open" in catalog.takes(name) else \
                            keys_where(obj, lambda l: on_hole(l.vert))
                        after = {k: (after[k] if k[:2] in chain else before[k]) for k in before}
                    self.assertEqual(reported_uvs(text), uv_vertices_moved(obj, before, after), text)

    def test_a_tiny_chain_is_laid_out_as_blenders_straighten_lays_it(self):
        """UVs 1e-6 apart (a few float steps): laid on the line between its ends, where
        uv.align(axis='ALIGN_S') puts them, not refused."""
        def tiny():
            obj = grid(6, 1)
            bm = edit_bm(obj)
            layer = bm.loops.layers.uv.active
            for v in bm.verts:
                if v.co.y == 0:
                    i = int(v.co.x)
                    for l in v.link_loops:
                        l[layer].uv = (0.5 + 1e-6 * i, 0.5 + (5e-7 * (-1) ** i if 0 < i < 6 else 0.0))
            bmesh.update_edit_mesh(obj.data)
            return select_uv_edges_and(obj, row_of(0))

        def row(obj):
            bm = edit_bm(obj)
            layer = bm.loops.layers.uv.active
            return [tuple(v.link_loops[0][layer].uv) for v in sorted(bm.verts, key=lambda v: v.co.x) if v.co.y == 0]

        obj = tiny()
        was = row(obj)
        self.assertTrue(all(p != q for p, q in zip(was, was[1:])), "distinct UVs")
        result, text = run(bpy.ops.uv.arcuv_straighten)
        self.assertEqual(result, {"FINISHED"}, text)
        self.assertIn("straightened 1 chain, ", text)
        ours = row(obj)
        obj = tiny()
        if PER_CORNER:  # Blender's Straighten takes the UV vertices selected
            bm = edit_bm(obj)
            for f in bm.faces:
                for l in f.loops:
                    if l.uv_select_edge:
                        l.uv_select_vert = l.link_loop_next.uv_select_vert = True
            bmesh.update_edit_mesh(obj.data)
        bpy.ops.uv.align(axis="ALIGN_S")
        blenders = row(obj)
        self.assertNotEqual(blenders, was, "Blender's Straighten moved it")
        ulp = 2 ** -24  # float32's step at 0.5
        self.assertLess(max(math.dist(p, q) for p, q in zip(ours, blenders)), 3 * ulp, (ours, blenders))
        self.assertEqual((ours[0], ours[-1]), (was[0], was[-1]))


# Quads laid on grids: real meshes whose corners know their place in the lattice.


def quad_mesh(name, verts, faces, uv):
    """An object of verts (3D points) and faces (vertex index lists), each corner's UV
    uv(face number, its position in the face, vertex index); in edit mode, nothing
    selected in UV."""
    clear_scene()
    bm = bmesh.new()
    vs = [bm.verts.new(co) for co in verts]
    layer = bm.loops.layers.uv.new("UVMap")
    for n, face in enumerate(faces):
        f = bm.faces.new([vs[i] for i in face])
        for k, loop in enumerate(f.loops):
            loop[layer].uv = uv(n, k, face[k])
    obj, _ = MESHES["new_object"](name, bm)
    deselect_uv(obj)
    return obj


def wobble(a, b):
    """A small displacement of a lattice point, so that every layout moves it."""
    return 0.011 * math.sin(2.3 * a + 1.7 * b), 0.009 * math.cos(1.9 * a - 2.9 * b)


def patch(nx, ny, keep=lambda i, j: True, xs=None, ys=None, z=lambda x, y: 0.0, triangle=False, split=None):
    """A patch of the quads (i, j) that keep holds, at xs[i], ys[j] (default: 0, 1, ...),
    UVs the lattice over the patch's size with a wobble; with triangle, a triangle on
    the right of quad (nx - 1, 0); with split, the quads right of column split moved by
    +0.3 in u, a second island. The object and, per corner, its lattice point by
    (face index, vertex index)."""
    xs = xs or [float(i) for i in range(nx + 1)]
    ys = ys or [float(j) for j in range(ny + 1)]
    verts = [(xs[i], ys[j], z(xs[i], ys[j])) for j in range(ny + 1) for i in range(nx + 1)]
    at = lambda i, j: j * (nx + 1) + i
    faces, lattice = [], {}
    for j in range(ny):
        for i in range(nx):
            if keep(i, j):
                faces.append([at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)])
    cells = len(faces)
    if triangle:
        verts.append((xs[-1] + 1.0, ys[0], 0.0))
        faces.append([at(nx, 0), len(verts) - 1, at(nx, 1)])

    def uv(n, k, v):
        if v >= len(verts) - 1 and triangle:
            return (1.2, 0.0)
        i, j = v % (nx + 1), v // (nx + 1)
        du, dv = wobble(i, j)
        shift = 0.3 if split is not None and faces[n][0] % (nx + 1) >= split else 0.0
        return (i / nx * 0.8 + du + shift, j / ny * 0.8 + dv)

    obj = quad_mesh("patch", verts, faces, uv)
    bm = edit_bm(obj)
    for f in list(bm.faces)[:cells]:
        for l in f.loops:
            i, j = l.vert.index % (nx + 1), l.vert.index // (nx + 1)
            side = 1 if split is not None and f.verts[0].index % (nx + 1) >= split else 0
            lattice[(f.index, l.vert.index)] = (side, i, j)
    return obj, lattice


def seamed_cylinder(n=8, zs=(0.0, 0.2, 0.9, 1.0, 1.8), seam=True):
    """A cylinder of n quads round and rings at heights zs, unevenly spaced; with seam,
    its UVs the rectangle cut open at vertex column 0, else an annulus closed round."""
    verts = [(math.cos(math.tau * k / n), math.sin(math.tau * k / n), z) for z in zs for k in range(n)]
    faces, cols = [], []
    for j in range(len(zs) - 1):
        for k in range(n):
            faces.append([j * n + k, j * n + (k + 1) % n, (j + 1) * n + (k + 1) % n, (j + 1) * n + k])
            cols.append([k, k + 1, k + 1, k])

    def uv(f, c, v):
        kk, j = cols[f][c], v // n
        if not seam:
            a, r = math.tau * kk / n, 0.2 + 0.05 * j
            return (0.5 + r * math.cos(a), 0.5 + r * math.sin(a))
        du, dv = wobble(kk, j)
        return (kk / n + du, zs[j] / zs[-1] + dv)

    obj = quad_mesh("cylinder", verts, faces, uv)
    lattice = {}
    for f in edit_bm(obj).faces:
        for c, l in enumerate(f.loops):
            lattice[(f.index, l.vert.index)] = (0, cols[f.index][c], l.vert.index // n)
    return obj, lattice


def pole_patch():
    """Five quads round vertex 10, flat: a pole inside."""
    verts = []
    for k in range(10):
        a, r = math.tau * k / 10, (1.0 if k % 2 else 0.7)
        verts.append((r * math.cos(a), r * math.sin(a), 0.0))
    verts.append((0.0, 0.0, 0.0))
    faces = [[10, 2 * q, 2 * q + 1, (2 * q + 2) % 10] for q in range(5)]
    return quad_mesh("pole", verts, faces, lambda f, c, v: (0.5 + 0.4 * verts[v][0], 0.5 + 0.4 * verts[v][1]))


def pole_with_a_triangle():
    """Four quads and a triangle round vertex 9, flat: the quads' fan is open there, and
    the triangle closes it."""
    verts = [(math.cos(math.tau * k / 9), math.sin(math.tau * k / 9), 0.0) for k in range(9)] + [(0.0, 0.0, 0.0)]
    faces = [[9, 2 * q, 2 * q + 1, 2 * q + 2] for q in range(4)] + [[9, 8, 0]]
    return quad_mesh("pole", verts, faces, lambda f, c, v: (0.5 + 0.4 * verts[v][0], 0.5 + 0.4 * verts[v][1]))


def select_uv_faces(obj, pick):
    """Selects in the UV editor (sync off) every UV of the faces pick(face) holds."""
    deselect_uv(obj)
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active
    for f in bm.faces:
        if pick(f):
            MESHES["set_uv_face"](f, layer, True)
    bmesh.update_edit_mesh(obj.data)
    return obj


def set_active_face(obj, index):
    bm = edit_bm(obj)
    bm.faces.ensure_lookup_table()
    bm.faces.active = bm.faces[index]
    bmesh.update_edit_mesh(obj.data)


def pin(obj, verts):
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active
    for f in bm.faces:
        for l in f.loops:
            l[layer].pin_uv = l.vert.index in verts
    bmesh.update_edit_mesh(obj.data)


def grid_arrays(obj, pick):
    """The selected faces as the layout takes them, gathered here on their own: per UV
    (the corners of one vertex holding the same UV) its UV, position, pin and corner keys,
    and the quads, in the mesh's face order."""
    bm = edit_bm(obj)
    layer = bm.loops.layers.uv.active
    at, uvs, co, pins, keys, quads = {}, [], [], [], [], []
    for f in bm.faces:
        if not pick(f):
            continue
        ids = []
        for k, l in enumerate(f.loops):
            key = (l.vert.index, tuple(l[layer].uv))
            if key not in at:
                at[key] = len(uvs)
                uvs.append(key[1])
                co.append(tuple(l.vert.co))
                pins.append(False)
                keys.append([])
            i = at[key]
            keys[i].append((f.index, k, "UVMap"))
            pins[i] = pins[i] or l[layer].pin_uv
            ids.append(i)
        if len(ids) == 4:
            quads.append(ids)
    return uvs, co, pins, keys, quads


def select_grid_faces(obj, pick, sync, own=False):
    """Selects the faces pick(face) holds, as the UV editor takes them: with UV sync off in
    the UV editor (every UV of each); with it on as mesh faces, as the 3D viewport selects
    them; with own (5.0 and later, sync on), as the UV editor's own face selection, valid."""
    if not sync:
        select_uv_faces(obj, pick)
        # As the UV editor's sticky selection leaves them: the other faces' corners on a
        # selected UV selected too, so that those faces have some UVs selected, not all.
        bm = edit_bm(obj)
        layer = bm.loops.layers.uv.active
        on = {(l.vert.index, tuple(l[layer].uv)) for f in bm.faces if pick(f) for l in f.loops}
        for f in bm.faces:
            for l in f.loops:
                if not pick(f) and (l.vert.index, tuple(l[layer].uv)) in on:
                    MESHES["set_uv_vert"](l, layer, True)
        bmesh.update_edit_mesh(obj.data)
        return obj
    bpy.context.scene.tool_settings.use_uv_select_sync = True
    deselect_uv(obj)
    bm = edit_bm(obj)
    for elems in (bm.verts, bm.edges, bm.faces):
        for e in elems:
            e.select = False
    if own:
        bm.uv_select_sync_valid = True  # nothing selected in either: they agree
        bm.uv_select_foreach_set(True, faces=[f for f in bm.faces if pick(f) and not f.hide])
        bm.uv_select_flush_mode()
        bm.uv_select_sync_to_mesh()
    else:
        for f in bm.faces:
            if pick(f) and not f.hide:
                f.select = True
        bm.select_flush_mode()
        if PER_CORNER:
            bm.uv_select_sync_valid = False
    bmesh.update_edit_mesh(obj.data)
    return obj


def beside_a_copy(obj):
    """A copy of obj (its mesh too) beside it, both in edit mode, every face of each
    selected in the UV editor; the copy."""
    bpy.ops.object.mode_set(mode="OBJECT")
    other = obj.copy()
    other.data = obj.data.copy()
    other.location.x += 5.0
    bpy.context.collection.objects.link(other)
    obj.select_set(True)
    other.select_set(True)
    bpy.context.view_layer.objects.active = obj
    bpy.ops.object.mode_set(mode="EDIT")
    for o in (obj, other):
        select_uv_faces(o, lambda f: True)
    return other


class Grids(Case):
    """Lay Quads on Grid on real meshes: each island's rows on one v and columns on one
    u, bit for bit; the binding's layout of the same arrays, bit for bit; whichever face
    is active; nothing but the selected faces' corners moved, and the report counting
    what moved."""

    def lay(self, obj, pick, **props):
        select_uv_faces(obj, pick)
        before = snapshot(obj)
        result, text = run(bpy.ops.uv.arcuv_grid, **props)
        return result, text, before, snapshot(obj)

    def assert_grid(self, obj, lattice, before, after, text, islands, weight=1.0, orient="axes", pick=None,
                    pins_off_grid=False):
        """pins_off_grid: two or more pins, which the grid is fitted to and which stay
        where they were, on its lines or not."""
        import numpy
        pick = pick or (lambda f: True)
        self.assert_finite(after)
        bm = edit_bm(obj)
        faces = {f.index for f in bm.faces if pick(f)}
        # Only the selected faces' corners moved, and every laid quad's did.
        for key in before:
            if key[0] not in faces:
                self.assertEqual(before[key], after[key], "corner %s outside the selection moved" % (key,))
        # Rows and columns, per island, bit for bit.
        u_of, v_of = {}, {}
        for f in bm.faces:
            for k, l in enumerate(f.loops):
                place = lattice.get((f.index, l.vert.index))
                if place is None or f.index not in faces:
                    continue
                (u, v), pinned = after[(f.index, k, "UVMap")]
                if pinned and pins_off_grid:
                    continue
                u_of.setdefault((place[0], place[1]), set()).add(u)
                v_of.setdefault((place[0], place[2]), set()).add(v)
        if orient == "axes":
            for col, us in u_of.items():
                self.assertEqual(len(us), 1, "column %s holds several u: %s" % (col, us))
            for row, vs in v_of.items():
                self.assertEqual(len(vs), 1, "row %s holds several v: %s" % (row, vs))
            for side in {s for s, _ in u_of}:
                us = [next(iter(u_of[k])) for k in sorted(k for k in u_of if k[0] == side)]
                self.assertEqual(us, sorted(us), "u grows with the column")
        # The binding on the same arrays.
        lib = addon().library.Library.get(bpy.context)
        uvs, co, pins, keys, quads = grid_arrays(obj, pick)
        was = [before[ks[0]][0] for ks in keys]
        try:
            want = lib.layout_on_grid(numpy.array(was, numpy.float32), numpy.array(quads, numpy.int32),
                                      co if weight > 0 else None, weight, pins if any(pins) else None, orient)
        except addon().library.arcuv.GridLayoutError as e:
            want = e.uvs
        for ks, w in zip(keys, want.tolist()):
            for k in ks:
                self.assertEqual(after[k][0], tuple(w), "corner %s is not the binding's" % (k,))
        # The report counts the islands and quads that moved.
        moved = [q for q in quads if any(after[k] != before[k] for i in q for k in keys[i])]
        self.assertIn("laid %d island%s on grids (%d quad%s)" % (islands, "" if islands == 1 else "s", len(moved),
                                                                 "" if len(moved) == 1 else "s"), text)

    def test_meshes_laid_on_grids(self):
        bent = lambda x, y: 0.15 * x * x
        cases = [
            ("a cylinder cut by one seam, uneven rings", lambda: seamed_cylinder(), 1),
            ("a bent strip", lambda: patch(8, 2, z=bent, xs=[0, 1, 1.5, 2.5, 3, 4.5, 5, 6, 7]), 1),
            ("an L-shaped patch", lambda: patch(4, 4, keep=lambda i, j: i < 2 or j < 2), 1),
            ("a patch with a hole", lambda: patch(4, 4, keep=lambda i, j: not (1 <= i <= 2 and 1 <= j <= 2)), 1),
            ("two islands", lambda: patch(6, 2, split=3, z=bent), 2),
        ]
        for name, make, islands in cases:
            for weight, orient in ((1.0, "AXES"), (0.0, "AXES"), (0.5, "ISLAND")):
                with self.subTest(name, weight=weight, orient=orient):
                    obj, lattice = make()
                    result, text, before, after = self.lay(obj, lambda f: True, weight=weight, orientation=orient)
                    self.assertEqual(result, {"FINISHED"}, text)
                    self.assertNotIn("skipped", text)
                    self.assert_grid(obj, lattice, before, after, text, islands, weight, orient.lower())
                    # Another active face: the same bits.
                    for active in (0, len(edit_bm(obj).faces) - 1):
                        put_back(obj, before)
                        set_active_face(obj, active)
                        run(bpy.ops.uv.arcuv_grid, weight=weight, orientation=orient)
                        self.assertEqual(snapshot(obj), after, "active face %d" % active)
                    # Laid again: where it was, to the last bits of its scale and place.
                    run(bpy.ops.uv.arcuv_grid, weight=weight, orientation=orient)
                    again = snapshot(obj)
                    self.assertLess(max(abs(a - b) for k in after for a, b in zip(after[k][0], again[k][0])), 1e-6)

    def test_spacing_follows_the_weight_and_the_area_is_kept(self):
        """A cylinder of 8 quads round, its rings 0.2, 0.7, 0.1 and 0.8 apart: the rows'
        heights against the columns' width blend even spacing (weight 0: square cells)
        with the 3D lengths (weight 1: as the rings are), as the Smooth weight blends
        spacing, and the island's UV area is what it was."""
        zs = (0.0, 0.2, 0.9, 1.0, 1.8)
        n = 8
        chord = 2 * math.sin(math.pi / n)  # every column edge's 3D length
        gaps = [b - a for a, b in zip(zs, zs[1:])]
        ratio = (n + len(gaps)) / (n * chord + sum(gaps))

        def area(snap):
            bm = edit_bm(obj)
            total = 0.0
            for f in bm.faces:
                uv = [snap[(f.index, k, "UVMap")][0] for k in range(len(f.loops))]
                total += 0.5 * abs(sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(uv, uv[1:] + uv[:1])))
            return total

        for weight in (0.0, 0.5, 1.0):
            with self.subTest(weight=weight):
                obj, lattice = seamed_cylinder(n, zs)
                result, text, before, after = self.lay(obj, lambda f: True, weight=weight)
                self.assertEqual(result, {"FINISHED"}, text)
                u_of, v_of = {}, {}
                bm = edit_bm(obj)
                for f in bm.faces:
                    for k, l in enumerate(f.loops):
                        _, i, j = lattice[(f.index, l.vert.index)]
                        u_of[i], v_of[j] = after[(f.index, k, "UVMap")][0]
                width = [u_of[i + 1] - u_of[i] for i in range(n)]
                height = [v_of[j + 1] - v_of[j] for j in range(len(gaps))]
                blend = lambda m: 1 + (m * ratio - 1) * weight
                for w in width:
                    self.assertLess(abs(w / width[0] - 1), 1e-5, "every column as wide: %s" % width)
                for h, gap in zip(height, gaps):
                    self.assertLess(abs(h / width[0] - blend(gap) / blend(chord)), 1e-5,
                                    "rows %s against columns %s" % (height, width[0]))
                self.assertLess(abs(area(after) / area(before) - 1), 1e-5, "the UV area kept")

    def test_a_part_of_a_mesh_and_a_triangle_beside_it(self):
        obj, lattice = patch(3, 2, triangle=True)
        tri = lambda f: len(f.verts) == 3
        # Only the left column of quads: the rest stays.
        left = lambda f: not tri(f) and min(v.co.x for v in f.verts) == 0
        result, text, before, after = self.lay(obj, left)
        self.assertEqual(result, {"FINISHED"}, text)
        self.assert_grid(obj, lattice, before, after, text, 1, pick=left)
        # The whole patch and its triangle: the triangle is named and not laid out.
        obj, lattice = patch(3, 2, triangle=True)
        result, text, before, after = self.lay(obj, lambda f: True)
        self.assertEqual(result, {"FINISHED"}, text)
        self.assertIn("laid 1 island on grids (6 quads); skipped 1 selected face that is not a quad (left as they "
                      "were: a grid is laid out of quads)", text)
        self.assert_grid(obj, lattice, before, after, text, 1)
        bm = edit_bm(obj)
        f = next(f for f in bm.faces if tri(f))
        k = [l.vert.index for l in f.loops].index(len(bm.verts) - 1)
        self.assertEqual(after[(f.index, k, "UVMap")], before[(f.index, k, "UVMap")], "its own corner stays")
        # The triangle alone: nothing to move.
        select_uv_faces(obj, tri)
        result, text = run(bpy.ops.uv.arcuv_grid)
        self.assertEqual(result, {"CANCELLED"}, text)
        self.assertIn("nothing to move: no quads are selected; skipped 1 selected face that is not a quad", text)

    def test_pins_stay(self):
        """One pin: the grid is placed about it, the pin on its lines. Two (opposite
        corners): the grid is fitted to them, and they stay where they were."""
        for pinned in ({7}, {0, 19}):
            with self.subTest(pins=sorted(pinned)):
                obj, lattice = patch(4, 3)
                pin(obj, pinned)
                result, text, before, after = self.lay(obj, lambda f: True)
                self.assertEqual(result, {"FINISHED"}, text)
                self.assert_grid(obj, lattice, before, after, text, 1, pins_off_grid=len(pinned) > 1)
                kept = [key for key, (uv, is_pinned) in before.items() if is_pinned]
                self.assertEqual(len(kept), sum(len(v.link_loops) for v in edit_bm(obj).verts if v.index in pinned))
                for key in kept:
                    self.assertEqual(after[key], before[key], "pinned corner %s moved" % (key,))

    def test_an_island_laid_out_of_the_square_is_named(self):
        # A strip of three quads squeezed into u 0.80-0.99, v 0.45-0.55: laid as its 3D
        # quads are (3 : 1), its area and centre kept, it crosses u = 1. Inside the square
        # before, outside now: the report says so, as Info, and points to packing.
        obj = quad_mesh("strip", [(x, y, 0.0) for y in (0, 1) for x in range(4)],
                        [[0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6]],
                        lambda f, c, v: (0.80 + 0.19 * (v % 4) / 3, 0.45 + 0.1 * (v // 4)))
        result, text, before, after = self.lay(obj, lambda f: True)
        self.assertEqual(result, {"FINISHED"}, text)
        self.assertTrue(max(uv[0] for uv, _ in after.values()) > 1, "the grid crosses u = 1")
        self.assertIn("; 1 laid island now leaves the 0-1 square (UV > Pack Islands packs it back)", text)
        self.assertTrue(text.startswith("Info:"), text)
        # Laid again it leaves the square as it did before: nothing new to say.
        result, text, _, _ = self.lay(obj, lambda f: True)
        self.assertNotIn("0-1 square", text)

    def test_refusals_name_the_vertex_and_write_nothing(self):
        cases = [
            ("a pole", lambda: pole_patch(), "skipped 1: a pole at vertex 10 (5 quads around it)"),
            ("a pole with a triangle round it", pole_with_a_triangle,
             "skipped 1: a pole at vertex 9 (4 quads and a triangle around it)"),
            ("a UV that is not a number", lambda: lift(patch(2, 1)[0], lambda l: math.nan if l.vert.index == 0 else 0),
             "skipped 1: the island has a UV or a 3D position that is not finite (nan or inf) (at vertex 0)"),
            ("a cylinder without a seam", lambda: seamed_cylinder(seam=False)[0],
             "skipped 1: the quads close round on themselves (a cylinder with no seam) or overlap: cut a seam "
             "(at vertex "),
        ]
        for name, make, words in cases:
            with self.subTest(name):
                obj = make()
                result, text, before, after = self.lay(obj, lambda f: True)
                self.assertEqual(result, {"CANCELLED"}, text)
                self.assertIn("arcuv: nothing laid on grids; " + words, text)
                self.assertEqual(repr(after), repr(before))  # repr: NaN equals nothing, its text does

    def test_cells_are_square_in_pixels(self):
        """On a 200 x 100 image, at Weight 0, each cell is as many pixels high as wide
        (twice as high in UV as wide); with Correct Aspect off, square in UV."""
        for correct, ratio in ((True, 2.0), (False, 1.0)):
            with self.subTest(correct_aspect=correct):
                obj, lattice = patch(4, 2)
                textured(obj, 200, 100)
                result, text, before, after = self.lay(obj, lambda f: True, weight=0.0, correct_aspect=correct)
                self.assertEqual(result, {"FINISHED"}, text)
                us = sorted({uv[0] for uv, _ in after.values()})
                vs = sorted({uv[1] for uv, _ in after.values()})
                self.assertEqual((len(us), len(vs)), (5, 3), "one u per column, one v per row")
                du = [b - a for a, b in zip(us, us[1:])]
                dv = [b - a for a, b in zip(vs, vs[1:])]
                for step in du + dv:
                    self.assertLess(abs(step / (du[0] if step in du else dv[0]) - 1), 1e-5, "even steps")
                self.assertLess(abs(dv[0] / du[0] - ratio), 1e-5)

    def test_a_mirrored_copy_gives_the_mirror_image(self):
        obj, _ = patch(4, 2, z=lambda x, y: 0.1 * x * x)
        _, _, before, laid = self.lay(obj, lambda f: True)
        put_back(obj, {k: ((-uv[0], uv[1]), p) for k, (uv, p) in before.items()})
        result, text = run(bpy.ops.uv.arcuv_grid)
        self.assertEqual(result, {"FINISHED"}, text)
        mirrored = snapshot(obj)
        far = max(max(abs(mirrored[k][0][0] + laid[k][0][0]), abs(mirrored[k][0][1] - laid[k][0][1])) for k in laid)
        self.assertLess(far, 1e-6, "the mirror image of the grid")

    def test_two_objects_in_one_call(self):
        """Two objects in edit mode, one a copy of the other: both laid, each as alone."""
        obj, _ = patch(3, 2, z=lambda x, y: 0.1 * x * x)
        _, _, before, alone = self.lay(obj, lambda f: True)
        put_back(obj, before)
        other = beside_a_copy(obj)
        result, text = run(bpy.ops.uv.arcuv_grid)
        self.assertEqual(result, {"FINISHED"}, text)
        self.assertIn("arcuv: laid 2 islands on grids (12 quads)", text)
        for o in (obj, other):
            self.assertEqual(snapshot(o), alone, o.name)

    def test_the_bulk_reading_lays_out_as_the_bmesh_one(self):
        """A selection read in bulk, from the mesh written out, is laid out, reported and
        its laid quads named (out.laid_faces, out.laid_islands) as the same selection read through bmesh,
        bit for bit: a seam inside it, hidden faces, pins, a triangle beside two islands
        and a pole; with UV sync off, on, and from 5.0 the UV editor's own selection."""
        grid, measure = addon().grid, addon().measure
        lib = addon().library.Library.get(bpy.context)

        def cylinder():
            obj, _ = seamed_cylinder()
            pin(obj, {12, 14})  # on one ring: the grid fitted to them holds no quad over
            return hide_faces(obj, lambda f: f.index in (9, 20))

        def large():
            obj, _ = patch(70, 70, split=35, triangle=True, z=lambda x, y: 0.01 * x * x)
            pin(obj, {72, 3000})
            return hide_faces(obj, lambda f: f.index in (500, 2501))

        def whole():  # every face selected, one UV a vertex: read and numbered the quickest way
            obj, _ = patch(70, 70, z=lambda x, y: 0.01 * x * x)
            pin(obj, {72, 3000})
            return obj

        all_but_one, every = (lambda f: f.index != 1), (lambda f: True)
        cases = [  # name, mesh, whether it is large enough to be read in bulk as it stands, the faces selected
            ("a cylinder cut by one seam, two faces hidden, two pins", cylinder, False, all_but_one),
            ("two islands, a triangle beside them", lambda: patch(6, 3, split=3, triangle=True,
                                                                  z=lambda x, y: 0.1 * x * x)[0], False, all_but_one),
            ("a pole", pole_patch, False, all_but_one),
            ("4900 quads in two islands, a triangle, hidden faces, pins", large, True, all_but_one),
            ("4900 quads in one island, every face selected, pins", whole, True, every),
            ("4900 quads in one island, one face not selected, pins", whole, True, all_but_one),
        ]
        models = [("UV sync off", False, False), ("UV sync on", True, False)]
        if PER_CORNER:
            models.append(("the UV editor's own selection, UV sync on", True, True))
        reading = grid.BMESH_READ_LEAST, grid.BMESH_SHARE
        try:
            for name, make, big, pick in cases:
                for model, sync, own in models:
                    with self.subTest(name, selection=model):
                        got = []
                        # Through bmesh (every selection is few enough), then in bulk (none
                        # is, or as the add-on reads a large one).
                        for least, share in ((10 ** 9, 1), reading if big else (0, 10 ** 9)):
                            grid.BMESH_READ_LEAST, grid.BMESH_SHARE = least, share
                            obj = select_grid_faces(make(), pick, sync, own)
                            bm = edit_bm(obj)
                            layer = bm.loops.layers.uv.active
                            bulk = grid.Faces.read(bm, layer, sync).picked is None
                            before = snapshot(obj)
                            result, text = run(bpy.ops.uv.arcuv_grid)
                            after = snapshot(obj)
                            put_back(obj, before)
                            bm = edit_bm(obj)
                            out = grid.Outcome()
                            grid.lay_out(lib, bm, bm.loops.layers.uv.active, sync, 1.0, "axes", measure.Pixels(1.0),
                                         out)
                            laid = out.laid_faces[bm].tolist()
                            bm.faces.index_update()
                            bm.faces.ensure_lookup_table()
                            moved = sorted({k[0] for k in before if before[k] != after[k]})
                            self.assertEqual(laid, [i for i in moved if len(bm.faces[i].verts) == 4],
                                             "the laid quads, by index")
                            self.assertEqual(snapshot(obj), after, "lay_out as the operator")
                            got.append((bulk, result, text, repr(after), laid, out.laid_islands[bm].tolist()))
                        self.assertEqual([g[0] for g in got], [False, True], "each reading taken")
                        self.assertEqual(got[0][1:], got[1][1:])
                        self.assertEqual(got[0][1] == {"FINISHED"}, name != "a pole", got[0][2])
        finally:
            grid.BMESH_READ_LEAST, grid.BMESH_SHARE = reading
            bpy.context.scene.tool_settings.use_uv_select_sync = False

    def test_follow_island_from_the_bulk_reading_as_from_the_bmesh_one(self):
        """Follow Island round grids read in bulk (the faces round each vertex counted
        from the mesh written out) re-flattens the same faces to the same bits, with the
        same report, as round the same grids read through bmesh: a grid inside a larger
        patch with pins and a triangle beside it, and two islands with a seam between
        them; with UV sync off and on."""
        grid = addon().grid

        def inside():
            obj, _ = patch(16, 12, triangle=True, z=lambda x, y: 0.02 * x * x)
            pin(obj, {20, 40})
            return obj

        cases = [  # name, mesh, the faces selected, whether faces beside the grids are left to follow them
            ("a grid inside a larger patch, pins, a triangle beside it", inside,
             lambda f: max(v.co.x for v in f.verts) <= 10 and max(v.co.y for v in f.verts) <= 8, True),
            # Face 1's UVs are all selected through its neighbours': every face is laid, and
            # nothing is left to follow.
            ("two islands with a seam between them", lambda: patch(12, 6, split=6)[0], lambda f: f.index != 1,
             False),
        ]
        reading = grid.BMESH_READ_LEAST, grid.BMESH_SHARE
        try:
            for name, make, pick, beside in cases:
                for sync in (False, True):
                    with self.subTest(name, sync=sync):
                        got = []
                        for least, share in ((10 ** 9, 1), (0, 10 ** 9)):  # through bmesh, in bulk
                            grid.BMESH_READ_LEAST, grid.BMESH_SHARE = least, share
                            obj = select_grid_faces(make(), pick, sync)
                            before = snapshot(obj)
                            result, text = run(bpy.ops.uv.arcuv_grid, follow_island=True)
                            after = snapshot(obj)
                            moved = {k[0] for k in before if before[k] != after[k]}
                            got.append((result, text, after))
                        self.assertEqual(got[0], got[1])
                        self.assertEqual(got[0][0], {"FINISHED"}, got[0][1])
                        self.assertNotIn("not followed", got[0][1])
                        self.assertEqual("followed" in got[0][1], beside, got[0][1])
                        edit_bm(obj).faces.ensure_lookup_table()
                        self.assertTrue(any(not pick(edit_bm(obj).faces[i]) for i in moved),
                                        "faces round the grids re-flattened")
        finally:
            grid.BMESH_READ_LEAST, grid.BMESH_SHARE = reading
            bpy.context.scene.tool_settings.use_uv_select_sync = False

    def test_uvs_are_numbered_by_their_first_corner(self):
        """A UV is the corners of one vertex holding the same bits (0.0 and -0.0 alike),
        numbered in the order of its first corner, whether each vertex is one UV (numbered
        without a sort) or not (a seam inside the selection: sorted), against a plain
        count of the same."""
        import numpy
        grid = addon().grid
        rng = numpy.random.default_rng(5)
        shuffled = rng.permutation(4000).astype(numpy.int32)
        seam = rng.integers(0, 300, 4000).astype(numpy.int32)
        cases = [  # name, per corner its vertex, per corner its UV
            ("one corner", [7], [(0.5, 0.5)]),
            ("vertices in face order", [0, 1, 2, 3, 1, 4, 5, 2], [(v * 0.1, 0.0) for v in (0, 1, 2, 3, 1, 4, 5, 2)]),
            ("vertices out of order, one UV each", shuffled.tolist() * 2, [(v * 0.25, 1.0) for v in shuffled.tolist() * 2]),
            ("-0.0 and 0.0 on one vertex", [3, 3, 1], [(0.0, -0.0), (-0.0, 0.0), (1.0, 1.0)]),
            ("a vertex with two UVs", [2, 0, 2, 2, 1], [(0.5, 0.0), (0.0, 0.0), (0.25, 0.0), (0.5, 0.0), (1.0, 1.0)]),
            ("a seam on random vertices", seam.tolist(), [(float(v), float(c % 2)) for c, v in enumerate(seam.tolist())]),
            ("vertex indices far apart", [10 ** 6, 5, 10 ** 6], [(0.0, 0.0)] * 3),
        ]
        for name, vertex, uv in cases:
            with self.subTest(name):
                vertex = numpy.array(vertex, numpy.int32)
                uv = numpy.array(uv, numpy.float32).reshape(-1, 2)
                ids, firsts = grid.number(vertex, uv)
                numbered, want, first = {}, [], []
                for c, (v, (u, w)) in enumerate(zip(vertex.tolist(), uv.tolist())):
                    key = (v, u + 0.0, w + 0.0)
                    if key not in numbered:
                        numbered[key] = len(numbered)
                        first.append(c)
                    want.append(numbered[key])
                self.assertEqual(ids.tolist(), want)
                self.assertEqual(firsts.tolist(), first)

    def test_sync_on_takes_the_selected_faces(self):
        """The same faces selected with UV sync on (the mesh's, as the 3D viewport selects
        them) give the same bits as with it off."""
        pick = lambda f: min(v.co.x for v in f.verts) < 2
        obj, _ = patch(4, 2, z=lambda x, y: 0.1 * x * x)
        _, text, before, off = self.lay(obj, pick)
        put_back(obj, before)
        bm = edit_bm(obj)
        for f in bm.faces:
            f.select = False
        for f in bm.faces:
            if pick(f):
                f.select = True
        bm.select_flush_mode()
        if PER_CORNER:
            bm.uv_select_sync_valid = False
        bmesh.update_edit_mesh(obj.data)
        bpy.context.scene.tool_settings.use_uv_select_sync = True
        try:
            result, text = run(bpy.ops.uv.arcuv_grid)
        finally:
            bpy.context.scene.tool_settings.use_uv_select_sync = False
        self.assertEqual(result, {"FINISHED"}, text)
        self.assertEqual(snapshot(obj), off)


def face_pick(obj, pick):
    """The indices of the faces pick(face) holds."""
    return {f.index for f in edit_bm(obj).faces if pick(f)}


def corner_angle(a, b, c):
    """The angle at b between a and c, in degrees."""
    (ax, ay), (bx, by), (cx, cy) = a, b, c
    return math.degrees(abs(math.atan2((ax - bx) * (cy - by) - (ay - by) * (cx - bx),
                                       (ax - bx) * (cx - bx) + (ay - by) * (cy - by))))


class GridFollow(Case):
    """Lay Quads on Grid with Follow Island: the faces round the grids (selected faces
    that are not quads, and the rest of the island) re-flattened with the grids' corners
    held, no face flipped, nothing torn between a grid and its neighbours, the grids'
    own bits those of the call without it; within the rings, or the whole island; off
    by default, and then nothing outside the selection moves."""

    N = 30  # as FollowRegion's grid: eight rings round two rows of faces leave rows beyond them

    def lay(self, obj, pick, **props):
        select_uv_faces(obj, pick)
        before, chosen = snapshot(obj), selection_state(obj)
        result, text = run(bpy.ops.uv.arcuv_grid, **props)
        self.assertEqual(result, {"FINISHED"}, text)
        self.assertEqual(selection_state(obj), chosen, "the selection comes back as it was")
        return before, snapshot(obj), text

    def assert_followed(self, obj, before, after, alone, grid):
        """No face flipped, nothing torn, no NaN, every pin flag and pinned UV kept, and
        the grids' corners (of the faces grid) those of the layout alone, bit for bit."""
        self.assertEqual(flips(obj), 0, "no face flips")
        self.assert_not_torn(obj, before, after)
        self.assert_finite(after)
        self.assertEqual([p for _, p in after.values()], [p for _, p in before.values()], "no pin left behind")
        pinned = [k for k in before if before[k][1]]
        self.assertTrue(pinned)
        self.assertEqual([after[k] for k in pinned], [before[k] for k in pinned], "pinned UVs stay")
        self.assertEqual({k: after[k] for k in after if k[0] in grid}, {k: alone[k] for k in alone if k[0] in grid},
                         "the grid's own bits are those of the layout alone")

    def test_a_triangle_beside_a_grid_is_re_flattened_round_it(self):
        # The triangle's 3D shape is half a cell, a right angle at the grid's corner; its
        # own UV far off. Re-flattened in the image's pixels, it is that shape there.
        tri = lambda f: len(f.verts) == 3
        for width, height in ((0, 0), (200, 100)):
            with self.subTest(image=(width, height)):
                def make():
                    obj, _ = patch(3, 2, triangle=True)
                    pin(obj, {5})  # a vertex inside the grid
                    if width:
                        textured(obj, width, height)
                    return obj
                obj = make()
                _, alone, _ = self.lay(obj, lambda f: True)
                obj = make()
                before, after, text = self.lay(obj, lambda f: True, follow_island=True)
                self.assertIn("arcuv: laid 1 island on grids (6 quads); skipped 1 selected face that is not a quad "
                              "(left as they were: a grid is laid out of quads); the rest of 1 island followed", text)
                quads = face_pick(obj, lambda f: not tri(f))
                self.assert_followed(obj, before, after, alone, quads)
                bm = edit_bm(obj)
                f = next(f for f in bm.faces if tri(f))
                own = [l.vert.index for l in f.loops].index(len(bm.verts) - 1)
                self.assertNotEqual(after[(f.index, own, "UVMap")], alone[(f.index, own, "UVMap")],
                                    "the triangle's own corner follows")
                aspect = width / height if width else 1.0
                a, b, c = [(uv[0] * aspect, uv[1]) for uv in (after[(f.index, k, "UVMap")][0] for k in range(3))]
                # Corners in order: the grid's bottom-right, the triangle's own, the one above.
                self.assertLess(abs(corner_angle(b, a, c) - 90.0), 0.05, (a, b, c))
                self.assertLess(abs(math.dist(a, b) / math.dist(a, c) - 1.0), 1e-3, (a, b, c))

    def bumpy(self):
        """An N x N grid island, its 3D columns bumped so that the grid laid by 3D
        lengths moves its border, a pin two rows above the two rows of faces laid."""
        n, mid = self.N, self.N // 2
        obj = grid(n, n, z=lambda x, y: 0.4 * math.sin(1.3 * x))
        pin(obj, {(mid + 3) * (n + 1) + 7})
        return obj

    def rows(self, y):
        return lambda f: min(v.co.y for v in f.verts) in y

    def test_only_the_faces_within_the_rings_move(self):
        mid = self.N // 2
        laid = self.rows((mid - 1, mid))
        obj = self.bumpy()
        before, alone, text = self.lay(obj, laid)
        outside = [k for k in before if k[0] not in face_pick(obj, laid)]
        self.assertTrue(any(alone[k] != before[k] for k in before if k[0] in face_pick(obj, laid)))
        self.assertEqual([alone[k] for k in outside], [before[k] for k in outside],
                         "without Follow Island nothing outside the selection moves")
        self.assertNotIn("followed", text)
        for rings in (8, 3):
            with self.subTest(rings=rings):
                obj = self.bumpy()
                before, after, text = self.lay(obj, laid, follow_island=True, follow_rings=rings)
                self.assertIn("arcuv: laid 1 island on grids (60 quads); the faces within %d rings of the grids "
                              "followed on 1 island" % rings, text)
                self.assert_followed(obj, before, after, alone, face_pick(obj, laid))
                rows = face_rows(obj)
                self.assertEqual({rows[k[0]] for k in before if before[k] != after[k]},
                                 set(float(y) for y in range(mid - 1 - rings, mid + rings + 1)),
                                 "the faces within the rings move, and none beyond")

    def test_the_whole_island_on_request(self):
        mid = self.N // 2
        obj = self.bumpy()
        before, after, text = self.lay(obj, self.rows((mid - 1, mid)), follow_island=True, follow_whole=True)
        self.assertIn("the rest of 1 island followed", text)
        self.assertEqual(flips(obj), 0)
        self.assert_not_torn(obj, before, after)
        rows = face_rows(obj)
        self.assertIn(0.0, {rows[k[0]] for k in before if before[k] != after[k]}, "the farthest faces move too")

    def test_two_grids_are_two_islands_until_their_rings_meet(self):
        # Two bands of two rows of faces, twelve rows apart: three rings round each stay
        # apart, each followed on its own; eight meet, and reach the whole island.
        bands = self.rows((7, 8, 21, 22))
        for rings, words in ((3, "the faces within 3 rings of the grids followed on 2 islands"),
                             (8, "the rest of 1 island followed")):
            with self.subTest(rings=rings):
                obj = self.bumpy()
                before, after, text = self.lay(obj, bands, follow_island=True, follow_rings=rings)
                self.assertIn("arcuv: laid 2 islands on grids (120 quads); " + words, text)
                self.assertEqual(flips(obj), 0)
                self.assert_not_torn(obj, before, after)
                rows = face_rows(obj)
                moved = {rows[k[0]] for k in before if before[k] != after[k]}
                if rings == 3:
                    self.assertEqual(moved, set(float(y) for y in list(range(4, 12)) + list(range(18, 26))))

    def test_two_objects_in_one_call(self):
        """Two objects in edit mode, one a copy of the other, each a grid with a triangle
        beside it: both follow in the one call, each as it follows alone."""
        obj, _ = patch(3, 2, triangle=True)
        before, alone, _ = self.lay(obj, lambda f: True, follow_island=True)
        put_back(obj, before)
        other = beside_a_copy(obj)
        result, text = run(bpy.ops.uv.arcuv_grid, follow_island=True)
        self.assertEqual(result, {"FINISHED"}, text)
        self.assertIn("arcuv: laid 2 islands on grids (12 quads); skipped 2 selected faces that are not quads (left "
                      "as they were: a grid is laid out of quads); the rest of 2 islands followed", text)
        for o in (obj, other):
            self.assertEqual(snapshot(o), alone, o.name)

    def test_lengths_in_object_space(self):
        """An object scaled (1, 5, 1) follows as unscaled, as Unwrap measures, its scale
        noted once in the add-on's words and Blender's own notice kept out; its
        transform is given back."""
        obj, _ = patch(3, 2, triangle=True)
        _, unscaled, _ = self.lay(obj, lambda f: True, follow_island=True)
        obj, _ = patch(3, 2, triangle=True)
        obj.scale = (1.0, 5.0, 1.0)
        bpy.context.view_layer.update()
        _, after, text = self.lay(obj, lambda f: True, follow_island=True)
        self.assertEqual(after, unscaled)
        note = "object 'patch' has a non-uniform scale; lengths are measured unscaled, as Unwrap does"
        self.assertEqual(text.count(note), 1, text)
        self.assertNotIn("Object has non-uniform scale", text)
        self.assertEqual(tuple(obj.scale), (1.0, 5.0, 1.0))

    def test_off_by_default_nothing_outside_the_selection_moves(self):
        self.assertFalse(bpy.ops.uv.arcuv_grid.get_rna_type().properties["follow_island"].default)
        obj, _ = patch(3, 2, triangle=True)
        quads = lambda f: len(f.verts) == 4
        select_uv_faces(obj, quads)
        before = snapshot(obj)
        result, text = captured(lambda: bpy.ops.uv.arcuv_grid())
        self.assertEqual(result, {"FINISHED"}, text)
        self.assertNotIn("followed", text)
        after = snapshot(obj)
        inside = face_pick(obj, quads)
        self.assertTrue(any(after[k] != before[k] for k in before if k[0] in inside))
        self.assertEqual({k: after[k] for k in after if k[0] not in inside},
                         {k: before[k] for k in before if k[0] not in inside})


class ArtistsUnwrap(Case):
    """Blender's Unwrap remembers the settings it was last given in the scene (on 3.4
    its method and margin, from 4.3 every one) and a plain Unwrap takes them: Follow
    Island's unwrap, which gives its own, leaves the artist's next Unwrap, from the menu
    or from Python with nothing set, what it would have been."""

    def artists(self):
        """The artist's own Unwrap settings, each unlike Follow Island's, as far as this
        Blender has them."""
        have = bpy.ops.uv.unwrap.get_rna_type().properties.keys()
        mine = dict(method="CONFORMAL", margin=0.05, fill_holes=False, correct_aspect=True, use_subsurf_data=True,
                    iterations=7, use_weights=True, weight_group="mine", weight_factor=0.5, no_flip=True)
        return {k: v for k, v in mine.items() if k in have}

    def plain(self, obj, state):
        """What a plain Unwrap of every face uses and gives from the UVs and pins of
        state (a snapshot): called as the menu calls it, its settings (as its redo panel
        shows them) and UVs; and from Python with nothing set, its UVs."""
        put_back(obj, state)
        bpy.ops.uv.unwrap("EXEC_DEFAULT", True)
        last = bpy.context.window_manager.operators[-1]
        self.assertEqual(last.bl_idname, "UV_OT_unwrap")
        used = {k: getattr(last.properties, k) for k in last.properties.bl_rna.properties.keys() if k != "rna_type"}
        menu = snapshot(obj)
        put_back(obj, state)
        bpy.ops.uv.unwrap()
        return used, menu, snapshot(obj)

    def last(self):
        last = bpy.context.window_manager.operator_properties_last("uv.unwrap")
        return {k: getattr(last, k) for k in last.bl_rna.properties.keys() if k != "rna_type"}

    def test_follow_island_leaves_the_artists_unwrap_settings(self):
        def pinned_patch():
            obj, _ = patch(3, 2, triangle=True)
            pin(obj, {5})
            return select_uv_faces(obj, lambda f: True)

        mine = self.artists()
        for name, build, op in (("a chain straightened", middle_row_bent, bpy.ops.uv.arcuv_straighten),
                                ("quads laid on a grid", pinned_patch, bpy.ops.uv.arcuv_grid)):
            with self.subTest(name):
                # The artist's Unwrap, from the menu, of every face (the mesh builders
                # select them all; the UV editor's selection is the operator's).
                obj = build()
                start = snapshot(obj)
                bpy.ops.uv.unwrap("EXEC_DEFAULT", True, **mine)
                used, menu, bare = self.plain(obj, start)
                self.assertEqual({k: used[k] for k in mine}, dict(mine, margin=used["margin"]))
                self.assertAlmostEqual(used["margin"], mine["margin"], places=6)
                last = self.last()
                obj = build()
                result, text = run(op, follow_island=True)
                self.assertEqual(result, {"FINISHED"}, text)
                self.assertIn("followed", text)
                self.assertNotIn("not followed", text)
                self.assertEqual(self.last(), last, "the unwrap's last-used settings are the artist's")
                # From the mesh as it was, so that only what Unwrap remembers differs.
                now, menu_now, bare_now = self.plain(obj, start)
                self.assertEqual(now, used, "the next Unwrap from the menu takes the artist's settings")
                self.assertEqual(menu_now, menu, "and gives the UVs it gave")
                self.assertEqual(bare_now, bare, "as does Unwrap from Python with nothing set")


class Pictures(Case):
    @unittest.skipUnless(PICTURES, "no pictures folder given")
    def test_pictures_for_the_readme(self):
        def export(name):
            bpy.ops.uv.export_layout(filepath=os.path.join(PICTURES, name), mode="SVG", size=(512, 512),
                                     export_all=False, opacity=0.0)
        obj = uv_sphere()
        bm = edit_bm(obj)
        layer = bm.loops.layers.uv.active
        rings = [v for v in bm.verts if abs(v.co.z) < 0.75]
        for v in rings:
            for l in v.link_loops:
                l[layer].uv.y += 0.02 * math.sin(7 * l[layer].uv.x)
        bmesh.update_edit_mesh(obj.data)
        select_uv_edges(obj, lambda l, lay: l.vert in rings and l.link_loop_next.vert in rings
                        and abs(l.vert.co.z - l.link_loop_next.vert.co.z) < 1e-6)
        export("blender-sphere-before.svg")
        result, text = run(bpy.ops.uv.arcuv_straighten)
        self.assertIn("straightened 5 chains", text)
        export("blender-sphere-after.svg")

        for name, follow in (("blender-bent-row-before.svg", None), ("blender-bent-row-arc.svg", False),
                             ("blender-bent-row-arc-follow.svg", True)):
            middle_row_bent()
            if follow is not None:
                run(bpy.ops.uv.arcuv_arc, follow_island=follow)
            export(name)


def main():
    global ADDON
    ADDON = Installed(ZIP)
    # Every test class in this file: one left off a hand-kept list would never run.
    suite = unittest.TestSuite()
    for case in [c for c in globals().values() if isinstance(c, type) and issubclass(c, unittest.TestCase)]:
        suite.addTests(unittest.defaultTestLoader.loadTestsFromTestCase(case))
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stderr).run(suite)
    left = ADDON.remove()
    if left:
        print("removing the add-on left %s in %s" % (left, os.path.dirname(ADDON.folder)), file=sys.stderr)
    if not result.wasSuccessful() or left:
        raise SystemExit(1)


main()
