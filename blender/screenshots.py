"""Screenshots of Blender's UV editor for the Blender guide (docs/blender.md), before and after the add-on's
layouts on real meshes, taken in a Blender window (under Xvfb: scripts/screenshots.sh; in
Blender 3.4, as 4.3 and 5.2 read their window back black under Xvfb's software GL):

    xvfb-run -a -s "-screen 0 1100x760x24" blender --factory-startup --enable-event-simulate \\
        --python blender/screenshots.py -- ZIP OUTDIR

Installs the add-on from ZIP, then for each picture builds its mesh, selects its UV edges
in the UV editor and takes the UV editor's area with screen.screenshot_area; then builds
each again, runs its operator as a menu click does, and takes it again; last, the sidebar's arcuv tab, opened
by a simulated click. Each PNG is scaled down to WIDTH pixels. Steps run from timers, so
that Blender draws the editor between them.
"""
import math
import os
import runpy
import sys

import bmesh
import bpy
import mathutils

ARGS = sys.argv[sys.argv.index("--") + 1:]
ZIP, OUT = ARGS[0], ARGS[1]
WIDTH = 480
HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tests")
MESHES = runpy.run_path(os.path.join(HERE, "meshes.py"))
CLICKS = runpy.run_path(os.path.join(HERE, "clicks.py"))


def select_uv_edges(obj, pick):
    """Selects, in the UV editor, only the UV edges whose corner satisfies pick(loop, layer)."""
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    for f in bm.faces:
        for loop in f.loops:
            on = pick(loop, layer)
            MESHES["set_uv_edge"](loop, layer, on)
            if MESHES["PER_CORNER"]:
                loop.uv_select_vert = on or pick(loop.link_loop_prev, layer)
            else:
                loop[layer].select = on or pick(loop.link_loop_prev, layer)
    bmesh.update_edit_mesh(obj.data)


def uv_moved(obj, by):
    """Moves every corner's UV by by(loop, uv) (a 2D vector), in the active map."""
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    for f in bm.faces:
        for loop in f.loops:
            loop[layer].uv += by(loop, loop[layer].uv)
    bmesh.update_edit_mesh(obj.data)


def fresh(add):
    MESHES["clear_scene"]()
    add()
    obj = bpy.context.active_object
    MESHES["enter_edit"](obj)
    bpy.context.tool_settings.mesh_select_mode = (False, True, False)
    return obj


def sphere_rings():
    """A UV sphere's five middle rings, wobbled; each is cut by the seam: Straighten."""
    obj = fresh(lambda: bpy.ops.mesh.primitive_uv_sphere_add(segments=16, ring_count=8))
    rings = lambda v: abs(v.co.z) < 0.75
    uv_moved(obj, lambda l, uv: mathutils.Vector((0.0, 0.02 * math.sin(7 * uv.x))) if rings(l.vert)
             else mathutils.Vector((0.0, 0.0)))
    select_uv_edges(obj, lambda l, lay: rings(l.vert) and rings(l.link_loop_next.vert)
                    and abs(l.vert.co.z - l.link_loop_next.vert.co.z) < 1e-6)
    return "uv.arcuv_straighten", {}


def holed_grid():
    """A 10 x 10 grid with its middle 4 x 4 faces deleted, unwrapped from above."""
    obj = fresh(lambda: bpy.ops.mesh.primitive_grid_add(x_subdivisions=10, y_subdivisions=10, size=2))
    bm = bmesh.from_edit_mesh(obj.data)
    hole = [f for f in bm.faces if all(abs(v.co.x) < 0.41 and abs(v.co.y) < 0.41 for v in f.verts)]
    bmesh.ops.delete(bm, geom=hole, context="FACES")
    layer = bm.loops.layers.uv.active
    for f in bm.faces:
        for loop in f.loops:
            loop[layer].uv = (0.5 + 0.45 * loop.vert.co.x, 0.5 + 0.45 * loop.vert.co.y)
    bmesh.update_edit_mesh(obj.data)
    return obj


def on_hole(v):
    return v.is_boundary and abs(v.co.x) < 0.41 and abs(v.co.y) < 0.41


def hole_loop():
    """The border of the hole, a loop closed in UV: Lay Loop on Circle, the rest of the
    island following."""
    obj = holed_grid()
    select_uv_edges(obj, lambda l, lay: on_hole(l.vert) and on_hole(l.link_loop_next.vert) and l.edge.is_boundary)
    return "uv.arcuv_circle", {"weight": 0.0}


def bent_row():
    """A row of the holed grid above the hole, bent: Lay Chain on Arc."""
    obj = holed_grid()
    row = lambda v: abs(v.co.y - 0.6) < 0.01
    uv_moved(obj, lambda l, uv: mathutils.Vector((0.0, 0.06 * (1 - abs(l.vert.co.x)))) if row(l.vert)
             else mathutils.Vector((0.0, 0.0)))
    select_uv_edges(obj, lambda l, lay: row(l.vert) and row(l.link_loop_next.vert))
    return "uv.arcuv_arc", {}


def cylinder_caps():
    """A cylinder's two caps, each an island of its own, squashed and wobbled: Lay Loop on
    Circle, both in one call."""
    obj = fresh(lambda: bpy.ops.mesh.primitive_cylinder_add(vertices=24))
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    MESHES["squash_caps"](bm, layer, 0.95, 0.7, lambda v: 0.012 * math.sin(3 * v.index))
    bmesh.update_edit_mesh(obj.data)
    select_uv_edges(obj, lambda l, lay: len(l.face.verts) > 4)
    return "uv.arcuv_circle", {}


def grid():
    """An 8 x 8 grid, unwrapped from above."""
    obj = fresh(lambda: bpy.ops.mesh.primitive_grid_add(x_subdivisions=8, y_subdivisions=8, size=2))
    uv_moved(obj, lambda l, uv: mathutils.Vector((0.5 + 0.45 * l.vert.co.x, 0.5 + 0.45 * l.vert.co.y)) - uv)
    return obj


def middle_row(v):
    return abs(v.co.y) < 0.01


def select_row(obj, row):
    select_uv_edges(obj, lambda l, lay: row(l.vert) and row(l.link_loop_next.vert))


def uneven_row():
    """The grid's middle row, its UVs bunched along a wave: Smooth Chain spaces them
    along their own path by the 3D lengths, which are even."""
    obj = grid()
    uv_moved(obj, lambda l, uv: mathutils.Vector((0.05 * math.sin(math.pi * l.vert.co.x),
                                                  0.04 * math.sin(3 * l.vert.co.x))) if middle_row(l.vert)
             else mathutils.Vector((0.0, 0.0)))
    select_row(obj, middle_row)
    return "uv.arcuv_smooth", {}


def slanted_row():
    """The grid's middle row, slanted and wobbled: Align Chain to Axis lays it
    horizontal through the midpoint of its ends, the island following."""
    obj = grid()
    uv_moved(obj, lambda l, uv: mathutils.Vector((0.0, 0.06 * l.vert.co.x + 0.015 * math.sin(5 * l.vert.co.x)))
             if middle_row(l.vert) else mathutils.Vector((0.0, 0.0)))
    select_row(obj, middle_row)
    return "uv.arcuv_align", {}


def row_to_cursor():
    """The grid's middle row with the 2D cursor above it: Propagate Chain at its
    defaults, Steps 4 and Step 1, moves it a quarter of the way, the island following."""
    obj = grid()
    uv_moved(obj, lambda l, uv: mathutils.Vector((0.0, 0.02 * math.sin(4 * l.vert.co.x)))
             if middle_row(l.vert) else mathutils.Vector((0.0, 0.0)))
    select_row(obj, middle_row)
    uv_editor()["area"].spaces.active.cursor_location = (0.5, 0.8)
    return "uv.arcuv_propagate", {}


def bent_strip():
    """A strip of 12 x 3 quads, its UVs bent along an arc and bunched unevenly: Lay Quads on
    Grid lays it on a grid, rows and columns straight and spaced by the 3D lengths."""
    obj = fresh(lambda: bpy.ops.mesh.primitive_grid_add(x_subdivisions=12, y_subdivisions=3, size=2))

    def bent(l, uv):
        x, y = l.vert.co.x, l.vert.co.y * 0.25
        t = 0.9 * x + 0.25 * math.sin(math.pi * x)  # uneven along the strip
        return mathutils.Vector((0.5 + (0.55 + y) * math.sin(t), 0.2 + (0.55 + y) * math.cos(t))) - uv
    uv_moved(obj, bent)
    select_uv_edges(obj, lambda l, lay: True)
    return "uv.arcuv_grid", {}


def cut_cylinder():
    """A cylinder of 16 quads round with its rings at uneven heights, cut open along one
    seam, its UVs evenly spaced rows bent into a wave: Lay Quads on Grid straightens the
    rows and spaces them as the rings are."""
    MESHES["clear_scene"]()
    bm = bmesh.new()
    n, heights = 16, (-1.0, -0.75, 0.15, 0.4, 1.0)
    rings = [[bm.verts.new((math.cos(math.tau * k / n), math.sin(math.tau * k / n), z)) for k in range(n)]
             for z in heights]
    layer = bm.loops.layers.uv.new("UVMap")
    for j in range(len(heights) - 1):
        for k in range(n):
            face = bm.faces.new((rings[j][k], rings[j][(k + 1) % n], rings[j + 1][(k + 1) % n], rings[j + 1][k]))
            for loop, (dk, dj) in zip(face.loops, ((0, 0), (1, 0), (1, 1), (0, 1))):
                u = (k + dk) / n
                loop[layer].uv = (0.05 + 0.9 * u, 0.3 + 0.1 * (j + dj) + 0.06 * math.sin(math.tau * u))
    obj, _ = MESHES["new_object"]("cylinder", bm)
    bpy.context.tool_settings.mesh_select_mode = (False, True, False)
    select_uv_edges(obj, lambda l, lay: True)
    return "uv.arcuv_grid", {}


PICTURES = [("blender-sphere", sphere_rings), ("blender-grid-arc", bent_row), ("blender-grid-hole", hole_loop),
            ("blender-cylinder-caps", cylinder_caps), ("blender-smooth", uneven_row), ("blender-align", slanted_row),
            ("blender-propagate", row_to_cursor), ("blender-grid-strip", bent_strip),
            ("blender-grid-cylinder", cut_cylinder)]


def uv_editor():
    window = bpy.context.window_manager.windows[0]
    area = max(window.screen.areas, key=lambda a: a.width * a.height)
    region = next(r for r in area.regions if r.type == "WINDOW")
    return dict(window=window, screen=window.screen, area=area, region=region)


def shoot(name, region=None):
    """The UV editor's area as OUT/name.png, WIDTH pixels wide; or only its region of
    that type, at full size."""
    import numpy
    ctx = uv_editor()
    path = os.path.join(OUT, name + ".png")
    # Taken as the window was last drawn, between timer calls (forcing a redraw first
    # leaves a one-pixel picture in 3.4).
    with bpy.context.temp_override(**ctx):
        bpy.ops.screen.screenshot_area(filepath=path)
    image = bpy.data.images.load(path)
    w, h = image.size
    if region is None:
        image.scale(WIDTH, round(h * WIDTH / w))
        picture = image
    else:
        area = ctx["area"]
        r = next(r for r in area.regions if r.type == region)
        x, y = r.x - area.x, r.y - area.y
        pixels = numpy.empty(w * h * 4, numpy.float32)
        image.pixels.foreach_get(pixels)
        part = pixels.reshape(h, w, 4)[y:y + r.height, x:x + r.width]
        picture = bpy.data.images.new(name, part.shape[1], part.shape[0])
        picture.pixels.foreach_set(part.ravel())
        bpy.data.images.remove(image)
    picture.filepath_raw = path
    picture.file_format = "PNG"
    picture.save()
    bpy.data.images.remove(picture)
    print("wrote", path, flush=True)



class Script:
    """The pictures, one step per timer call: set the scene up, take it before, lay out,
    take it after."""

    def __init__(self):
        # Every picture before any layout, so that no redo panel names an earlier one
        # (hiding it once shown crashes 3.4); then each mesh again, laid out.
        self.todo = []
        for name, make in PICTURES:
            self.todo += [lambda make=make: self.set_up(make), lambda name=name: shoot(name + "-before")]
        for name, make in PICTURES:
            self.todo += [lambda make=make: self.set_up(make), self.lay_out, lambda name=name: shoot(name + "-after")]
        self.todo += [self.open_sidebar, lambda: shoot("blender-sidebar", "UI")]
        self.waiting = False

    def open_sidebar(self):
        ctx = uv_editor()
        ctx["area"].spaces.active.show_region_ui = True
        ui = next(r for r in ctx["area"].regions if r.type == "UI")
        self.waiting = True

        def opened(drew):
            if not drew:
                raise SystemExit("error: the sidebar's arcuv tab was not drawn")
            self.waiting = False
        CLICKS["open_tab"](ctx, ui, bpy.types.UV_PT_arcuv, opened)

    def set_up(self, make):
        ctx = uv_editor()
        ctx["area"].spaces.active.cursor_location = (0.0, 0.0)  # where a scene puts none
        self.op, self.props = make()
        with bpy.context.temp_override(**ctx):
            bpy.ops.image.view_all(fit_view=True)

    def lay_out(self):
        category, name = self.op.split(".")
        with bpy.context.temp_override(**uv_editor()):
            result = getattr(getattr(bpy.ops, category), name)("INVOKE_DEFAULT", True, **self.props)
        if result != {"FINISHED"}:
            raise SystemExit("error: %s did not finish (%s)" % (self.op, result))

    def __call__(self):
        if self.waiting:
            return 0.2
        try:
            self.todo.pop(0)()
        except BaseException:
            import traceback
            traceback.print_exc()
            os._exit(1)
        if not self.todo:
            os._exit(0)
        return 0.3


def start():
    ctx = uv_editor()
    ctx["area"].ui_type = "UV"
    space = ctx["area"].spaces.active
    space.show_region_toolbar = False
    space.show_region_ui = False
    bpy.app.timers.register(Script(), first_interval=0.5)


bpy.context.preferences.view.show_splash = False
runpy.run_path(os.path.join(HERE, "install.py"))["Installed"](ZIP)
os.makedirs(OUT, exist_ok=True)
bpy.app.timers.register(start, first_interval=1.0)
