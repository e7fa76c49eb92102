"""Undo, redo, the redo panel and repeat-last of the arcuv UV tools, and where the artist
finds them (UV > arcuv, the right-click menu, the sidebar's arcuv tab), in a Blender window:

    BLENDER_USER_SCRIPTS=$(mktemp -d) xvfb-run -a blender --factory-startup --enable-event-simulate \\
        --python-exit-code 1 \\
        --python blender/tests/test_undo.py -- ZIP

Installs the zip and runs every operator from a UV editor, UV sync off and on, and from
the 3D viewport, against the same call in a Blender with no window (follow_cases.py);
then opens a UV editor on a grid whose two rows are selected as UV chains and calls the
operators with 'INVOKE_DEFAULT' and an undo push, as a menu click does; then lays a loop
round four faces on a circle from the sidebar's button; then, from the UV editor with UV
sync off and on, checks that the layouts measure as Unwrap does (the image's aspect,
object-space lengths) and that each report counts what moved; last, that after Follow
Island the artist's next Unwrap from the menu takes their own settings. The checks run
from a timer once the window's event loop is up; the exit status is the result.
"""
import importlib
import json
import math
import os
import re
import runpy
import subprocess
import sys
import tempfile
import traceback

import bmesh
import bpy

ZIP = sys.argv[sys.argv.index("--") + 1]
HERE = os.path.dirname(os.path.abspath(__file__))
STEPS_MODULE = runpy.run_path(os.path.join(HERE, "steps.py"))
STEPS = STEPS_MODULE["Steps"]()
captured = STEPS_MODULE["captured"]
MESHES = runpy.run_path(os.path.join(HERE, "meshes.py"))
CLICKS = runpy.run_path(os.path.join(HERE, "clicks.py"))
CASES = runpy.run_path(os.path.join(HERE, "follow_cases.py"))
check = STEPS.check


def snapshot():
    bm = bmesh.from_edit_mesh(bpy.context.edit_object.data)
    return [(tuple(l[layer].uv), l[layer].pin_uv) for layer in bm.loops.layers.uv.values()
            for f in bm.faces for l in f.loops]


def build_grid():
    bm = bmesh.new()
    verts = [[bm.verts.new((float(i), float(j), 0.1 * i * i)) for i in range(7)] for j in range(4)]
    layer = bm.loops.layers.uv.new("UVMap")
    for j in range(3):
        for i in range(6):
            face = bm.faces.new((verts[j][i], verts[j][i + 1], verts[j + 1][i + 1], verts[j + 1][i]))
            for loop in face.loops:
                x, y = loop.vert.co.x, loop.vert.co.y
                loop[layer].uv = (x / 6, y / 3 + (0.02 * x if y in (1, 2) else 0.0))
    obj, bm = MESHES["new_object"]("grid", bm)
    layer = bm.loops.layers.uv.active
    for f in bm.faces:
        for loop in f.loops:
            row = loop.vert.co.y
            MESHES["set_uv_edge"](loop, layer, row in (1, 2) and loop.link_loop_next.vert.co.y == row)
    bmesh.update_edit_mesh(obj.data)


def select_loop():
    """Selects, in the UV editor, only the loop of UV edges round the four faces of
    columns 1 and 2, rows 0 and 1: eight UVs closed in UV."""
    obj = bpy.context.edit_object
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    block = lambda f: all(1 <= v.co.x <= 3 and v.co.y <= 2 for v in f.verts)
    inside = lambda v: v.co.x == 2 and v.co.y == 1
    for f in bm.faces:
        for loop in f.loops:
            MESHES["set_uv_edge"](loop, layer, block(f) and not inside(loop.vert)
                                  and not inside(loop.link_loop_next.vert))
            if not MESHES["PER_CORNER"]:
                loop[layer].select = block(f) and not inside(loop.vert)
    bmesh.update_edit_mesh(obj.data)


class Recorder:
    """Stands in for a UILayout: records every call a draw function makes on it (menus,
    operator buttons, properties, sub-layouts, each a Recorder of its own) and every
    property it sets, on the layout or on an operator button."""

    def __init__(self):
        self.__dict__.update(log=[], settings={})

    def __getattr__(self, name):
        return _Member(self, name)

    def __setattr__(self, name, value):
        self.settings[name] = value

    def __setitem__(self, key, value):
        self.settings[key] = value

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False

    def walk(self):
        for entry in self.log:
            yield entry
            yield from entry[2].walk()

    def calls(self, name):
        return [args for n, args, _ in self.walk() if n == name]

    def buttons(self):
        """(operator idname, {property: value}) of each operator button, in order."""
        return [(args[0], dict(child.settings)) for n, args, child in self.walk() if n == "operator"]


class _Member:
    """A Recorder's method or property (operator(...), or an array property such as
    constraint_axis, set item by item)."""

    def __init__(self, owner, name):
        self.owner, self.name = owner, name

    def __call__(self, *args, **kwargs):
        child = Recorder()
        self.owner.log.append((self.name, args, child))
        return child

    def __setitem__(self, key, value):
        self.owner.settings.setdefault(self.name, {})[key] = value


def drawn(draw, context):
    """What a menu's or panel's draw function lays out, recorded."""
    layout = Recorder()
    draw(type("Drawing", (), {"layout": layout, "bl_idname": ""})(), context)
    return layout


def largest_area():
    window = bpy.context.window_manager.windows[0]
    return window, max(window.screen.areas, key=lambda a: a.width * a.height)


def open_uv_editor():
    """Turns the window's largest area into a UV editor and the next largest into a 3D
    viewport, then runs the checks once they have been drawn: Blender 4.3 crashes pushing
    an undo step from an area switched in the same timer call."""
    window, area = largest_area()
    area.ui_type = "UV"
    max((a for a in window.screen.areas if a != area), key=lambda a: a.width * a.height).ui_type = "VIEW_3D"
    bpy.app.timers.register(run, first_interval=0.5)


def viewport():
    """The 3D viewport's context."""
    window = bpy.context.window_manager.windows[0]
    area = next(a for a in window.screen.areas if a.type == "VIEW_3D")
    region = next(r for r in area.regions if r.type == "WINDOW")
    return dict(window=window, screen=window.screen, area=area, region=region)


def uv_editor():
    window, area = largest_area()
    region = next(r for r in area.regions if r.type == "WINDOW")
    return dict(window=window, screen=window.screen, area=area, region=region)


def steps():
    ctx = uv_editor()
    with bpy.context.temp_override(**ctx):
        bpy.ops.ed.undo_push(message="grid ready")
        s0 = snapshot()

        bpy.ops.uv.arcuv_smooth("INVOKE_DEFAULT", True, weight=1.0)
        s1 = snapshot()
        check(s1 != s0, "smooth, invoked as from the menu, moves the two chains")

        # The redo panel: it edits the last operator's properties and redoes it.
        last = bpy.context.window_manager.operators[-1]
        check(last.bl_idname == "UV_OT_arcuv_smooth", "smooth is the operator the redo panel shows")
        last.properties.weight = 0.0
        bpy.ops.ed.undo_redo("EXEC_DEFAULT", True)
        s2 = snapshot()
        check(s2 != s1, "the redo panel's weight 0 changes the result")
        bpy.ops.ed.undo()
        check(snapshot() == s0, "one undo restores every UV exactly: both chains, and the redo, were one step")
        bpy.ops.ed.redo()
        check(snapshot() == s2, "redo gives the redone result again")
        bpy.ops.ed.undo()
        bpy.ops.uv.arcuv_smooth("EXEC_DEFAULT", True, weight=0.0)
        check(snapshot() == s2, "the redo panel's weight 0 gives what smooth at weight 0 gives")

        # Smoothing slides the UVs along their own path, so smoothing again finds them laid
        # out and makes no undo step; propagating again moves them on.
        bpy.ops.screen.repeat_last("EXEC_DEFAULT", True)
        check(snapshot() == s2, "repeat-last of smooth finds the chains laid out and moves nothing")
        bpy.ops.uv.arcuv_propagate("EXEC_DEFAULT", True, steps=4, step=1, reference=(0.5, 0.95))
        s2 = snapshot()
        bpy.ops.screen.repeat_last("EXEC_DEFAULT", True)
        s3 = snapshot()
        bpy.ops.ed.undo()
        check(snapshot() == s2 and s3 != s2, "repeat-last is one more undo step")
        bpy.ops.uv.arcuv_propagate("EXEC_DEFAULT", True, steps=4, step=1, reference=(0.5, 0.95))
        check(snapshot() == s3, "repeat-last repeats propagate with its settings")

        # Follow Island (on by default for straighten): the chains and the rest of the
        # island move in one step, and one undo brings every UV and pin back.
        before = snapshot()
        bpy.ops.uv.arcuv_straighten("INVOKE_DEFAULT", True)
        followed = snapshot()
        check(followed != before, "straighten with Follow Island moves the island")
        bpy.ops.ed.undo()
        check(snapshot() == before, "one undo takes back the layout and the island's re-flattening exactly")
        bpy.ops.ed.redo()
        check(snapshot() == followed, "redo gives them back")

        ctx["area"].spaces.active.cursor_location = (0.5, 0.95)
        before = snapshot()
        bpy.ops.uv.arcuv_propagate("INVOKE_DEFAULT", True, steps=1, step=1)
        invoked = snapshot()
        bpy.ops.ed.undo()
        check(snapshot() == before, "propagate undoes")
        bpy.ops.uv.arcuv_propagate("EXEC_DEFAULT", True, steps=1, step=1, reference=(0.5, 0.95))
        check(snapshot() == invoked and invoked != before, "propagate, invoked, moves towards the 2D cursor")

        # Where the artist finds them: UV > arcuv and the right-click menu open the arcuv
        # menu, which lists every operator in the catalog's order.
        addon = importlib.import_module(ADDON.module)
        names = [addon.catalog.idname(name) for name, _ in addon.catalog.OPERATORS]
        for menu in ("IMAGE_MT_uvs", "IMAGE_MT_uvs_context_menu"):
            menus = drawn(getattr(bpy.types, menu).draw, bpy.context).calls("menu")
            check(("UV_MT_arcuv",) in menus, "%s holds the arcuv menu" % menu)
        check([b for b, _ in drawn(bpy.types.UV_MT_arcuv.draw, bpy.context).buttons()] == names,
              "the arcuv menu lists every operator: %s" % names)
        keymaps = bpy.context.window_manager.keyconfigs.addon.keymaps
        check(not any(item.idname in names for km in keymaps for item in km.keymap_items),
              "no default hotkeys")


def sidebar_panel(ctx):
    """The sidebar's arcuv panel: shown in the UV editor in edit mode, a button for every
    operator, each carrying the sidebar's settings."""
    addon = importlib.import_module(ADDON.module)
    ctx["area"].spaces.active.show_region_ui = True
    panel = bpy.types.UV_PT_arcuv
    check(panel.bl_space_type == "IMAGE_EDITOR" and panel.bl_region_type == "UI" and panel.bl_category == "arcuv",
          "a sidebar panel of the UV editor, in the tab arcuv")
    with bpy.context.temp_override(**sidebar_context(ctx)):
        check(panel.poll(bpy.context), "the panel shows in the UV editor in edit mode")
        buttons = drawn(panel.draw, bpy.context).buttons()
    names = [addon.catalog.idname(name) for name, _ in addon.catalog.OPERATORS]
    check([b for b, _ in buttons] == names, "the panel has a button for every operator")
    # The grid's Follow Island is its own setting, off: its selection is faces.
    grid = dict(buttons)[addon.catalog.idname("grid")]
    with bpy.context.temp_override(**sidebar_context(ctx)):
        shown = [args[1] for args in drawn(panel.draw, bpy.context).calls("prop")]
    check("grid_follow" in shown and grid.get("follow_island") is False
          and dict(buttons)[addon.catalog.idname("straighten")].get("follow_island") is True,
          "the sidebar shows the grid's own Follow Island, off, and hands it to the grid: %s, %s" % (shown, grid))


def sidebar_context(ctx):
    return dict(ctx, region=next(r for r in ctx["area"].regions if r.type == "UI"))


def open_tab(ctx, then):
    """Opens the sidebar's arcuv tab by clicking it, then checks that Blender drew the
    panel, and goes on."""
    def opened(drew):
        check(drew and all(d is True for d in drew),
              "clicking the sidebar's arcuv tab draws the panel: %s" % (drew or "never drawn"))
        then()
    CLICKS["open_tab"](ctx, sidebar_context(ctx)["region"], bpy.types.UV_PT_arcuv, opened)


def click_button(ctx, idname, then):
    """Finds the sidebar's button of an operator as Blender lays it out, by hovering down
    the panel's middle and pressing Ctrl+C (over an operator button it copies the button's
    Python command, over a setting only its value), then clicks it. then(command) gets
    the command copied, or None when no button was found."""
    wm = bpy.context.window_manager
    ui = None
    spots = lambda k: (ui.x + ui.width // 2, ui.y + ui.height - 10 - 4 * k)
    at = []

    def copy(window, x, y):
        wm.clipboard = ""
        window.event_simulate(type="C", value="PRESS", x=x, y=y, ctrl=True)
        window.event_simulate(type="C", value="RELEASE", x=x, y=y, ctrl=True)
        at.append((x, y))

    def over_it():
        return ("bpy.ops.%s(" % idname) in wm.clipboard

    def found(hit):
        command = wm.clipboard if hit else None
        if hit:
            CLICKS["click"](ctx["window"], *at[-1])
        bpy.app.timers.register(lambda: then(command), first_interval=0.5)

    def opened():
        nonlocal ui
        ui = sidebar_context(ctx)["region"]
        tries = (ui.height - 10) // 4 + 1  # the whole region, top to bottom
        bpy.app.timers.register(CLICKS["Simulated"](ctx, spots, copy, over_it, found, tries=tries),
                                first_interval=0.1)
        return None

    bpy.app.timers.register(opened, first_interval=0.1)


def sidebar_circle(ctx):
    """Lay Loop on Circle clicked in the sidebar, with the settings it shows: the loop laid
    out in one undo step, with a redo panel."""
    settings = bpy.context.window_manager.arcuv
    settings.circle_weight, settings.circle_radius = 0.0, 0.2
    select_loop()
    with bpy.context.temp_override(**sidebar_context(ctx)):
        bpy.ops.ed.undo_push(message="loop selected")
    state = {"before": snapshot()}

    def clicked(command):
        guarded(after_click, ctx, command, state["before"])
        bpy.app.timers.register(measured_then_finish, first_interval=0.1)

    click_button(ctx, "uv.arcuv_circle", clicked)


def after_click(ctx, command, before):
    check(command is not None, "the sidebar shows a Lay Loop on Circle button: %s" % command)
    if command is None:
        return
    given = dict(re.findall(r"(\w+)=([^,)]+)", command))
    check(float(given.get("weight", "nan")) == 0.0 and abs(float(given.get("radius", "nan")) - 0.2) < 1e-6,
          "the button carries the sidebar's settings: %s" % command)
    laid = snapshot()
    last = bpy.context.window_manager.operators[-1]
    check(last.bl_idname == "UV_OT_arcuv_circle" and laid != before,
          "clicking Lay Loop on Circle in the sidebar lays the loop out")
    check(last.properties.weight == 0.0 and abs(last.properties.radius - 0.2) < 1e-6,
          "the redo panel shows the circle with the sidebar's settings")
    with bpy.context.temp_override(**uv_editor()):
        last.properties.radius = 0.1
        bpy.ops.ed.undo_redo("EXEC_DEFAULT", True)
        redone = snapshot()
        check(redone != laid, "the redo panel's radius changes the result")
        bpy.ops.ed.undo()
        check(snapshot() == before, "one undo takes the loop and its island back exactly")
        bpy.ops.uv.arcuv_circle("EXEC_DEFAULT", True, weight=0.0, radius=0.1, follow_island=True)
        check(snapshot() == redone, "the redo panel's radius gives what the circle at that radius gives")


def new_grid(name, nx, ny, uv):
    """A new nx x ny grid of unit quads in edit mode (as meshes.enter_edit leaves it),
    each corner's UV uv(x, y) of its vertex."""
    bm = bmesh.new()
    verts = [[bm.verts.new((float(i), float(j), 0.1 * i * i)) for i in range(nx + 1)] for j in range(ny + 1)]
    layer = bm.loops.layers.uv.new("UVMap")
    for j in range(ny):
        for i in range(nx):
            face = bm.faces.new((verts[j][i], verts[j][i + 1], verts[j + 1][i + 1], verts[j + 1][i]))
            for loop in face.loops:
                loop[layer].uv = uv(int(loop.vert.co.x), int(loop.vert.co.y))
    return MESHES["new_object"](name, bm)[0]


def select_chain(obj, picked, sync):
    """Makes the mesh edges picked(edge) the selected chain, as the artist does: with
    UV sync off their UV edges in the UV editor (every face shown), with it on the
    mesh's edges (as a selection made in the 3D viewport)."""
    bpy.context.scene.tool_settings.use_uv_select_sync = sync
    if sync:
        return MESHES["select_mesh_edges"](obj, picked)
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    # Everything deselected first: from 5.0 deselecting a UV edge deselects its UVs.
    for on in (False, True):
        for f in bm.faces:
            f.select = True
            for loop in f.loops:
                if on and not picked(loop.edge):
                    continue
                MESHES["set_uv_edge"](loop, layer, on)
                for corner in (loop, loop.link_loop_next):
                    MESHES["set_uv_vert"](corner, layer, on)
    bmesh.update_edit_mesh(obj.data)
    return obj


def clear_objects():
    if bpy.context.mode != "OBJECT":
        bpy.ops.object.mode_set(mode="OBJECT")
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)


def ring(sync):
    """meshes.octagon_ring alone in the scene, its inner border the selected loop."""
    clear_objects()
    obj, _ = MESHES["octagon_ring"]()
    inner = lambda v: v.co.length < 1.5
    return select_chain(obj, lambda e: all(inner(v) for v in e.verts), sync)


def inner_uvs(obj):
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    return [tuple(v.link_loops[0][layer].uv) for v in sorted(bm.verts, key=lambda v: v.index) if v.co.length < 1.5]


def roundness(points, aspect):
    """A loop's width over its height in pixels of an image aspect times as wide as high."""
    us, vs = [u * aspect for u, _ in points], [v for _, v in points]
    return (max(us) - min(us)) / (max(vs) - min(vs))


def steps_in_degrees(points):
    """The angles between a loop's successive points about their centre."""
    cu, cv = sum(u for u, _ in points) / len(points), sum(v for _, v in points) / len(points)
    angles = [math.atan2(v - cv, u - cu) for u, v in points]
    return [abs(math.degrees(math.remainder(b - a, math.tau))) for a, b in zip(angles, angles[1:] + angles[:1])]


def uvs_by_vertex(obj):
    """Per corner of the active UV map, (its vertex, its UV)."""
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    return [(l.vert.index, tuple(l[layer].uv)) for f in bm.faces for l in f.loops]


def moved(before, after, verts=None):
    """How many UV vertices changed (among verts, when given)."""
    return len({b for b, a in zip(before, after) if b != a and (verts is None or b[0] in verts)})


def reported_uvs(text):
    found = re.findall(r", (\d+) UVs?\b", text)
    return int(found[0]) if found else 0


def measuring():
    """From the UV editor, with UV sync off and on, layouts measure as Unwrap does: in
    the pixels of the image the editor shows, else of the face's material's image node,
    else square; with 3D lengths in object space, the scale noted once in the add-on's
    words; each report counting the UVs that moved; a tiny chain laid out where
    Blender's Straighten lays it."""
    ctx = uv_editor()
    space = ctx["area"].spaces.active
    wide = bpy.data.images.new("wide", 2048, 1024)
    note = "object 'ring' has a non-uniform scale; lengths are measured unscaled, as Unwrap does"
    addon = importlib.import_module(ADDON.module)
    with bpy.context.temp_override(**ctx):
        for sync in (False, True):
            how = "sync %s" % ("on" if sync else "off")
            for source, image, node, aspect in (("the image the UV editor shows", wide, False, 2.0),
                                                ("the material's image node", None, True, 2.0),
                                                ("no image: square", None, False, 1.0)):
                for follow in (False, True):
                    obj = ring(sync)
                    if node:
                        MESHES["textured"](obj, 2048, 1024)
                    space.image = image
                    result, text = captured(lambda: bpy.ops.uv.arcuv_circle(
                        "EXEC_DEFAULT", True, weight=0.0, follow_island=follow, correct_aspect=True))
                    got = roundness(inner_uvs(obj), aspect)
                    check(result == {"FINISHED"} and abs(got - 1.0) < 1e-3,
                          "%s, %s, Follow Island %s: the loop is round in pixels (%.4f : 1; %s)"
                          % (how, source, "on" if follow else "off", got, text.strip()))
            # The redo panel's Correct Aspect, turned off: the loop round in UV instead.
            ring(sync)
            space.image = wide
            bpy.ops.ed.undo_push(message="ring selected")
            bpy.ops.uv.arcuv_circle("EXEC_DEFAULT", True, weight=0.0, follow_island=False, correct_aspect=True)
            last = bpy.context.window_manager.operators[-1]
            check(last.properties.correct_aspect, "%s: the redo panel shows Correct Aspect" % how)
            last.properties.correct_aspect = False
            bpy.ops.ed.undo_redo("EXEC_DEFAULT", True)
            got = roundness(inner_uvs(bpy.context.edit_object), 1.0)
            check(abs(got - 1.0) < 1e-3, "%s: Correct Aspect turned off in the redo panel lays the loop round in UV "
                  "(%.4f : 1)" % (how, got))
            space.image = None

            obj = ring(sync)
            obj.scale = (1.0, 5.0, 1.0)
            bpy.context.view_layer.update()
            result, text = captured(lambda: bpy.ops.uv.arcuv_circle("EXEC_DEFAULT", True, weight=1.0,
                                                                     follow_island=True))
            steps = steps_in_degrees(inner_uvs(obj))
            check(max(abs(s - 45.0) for s in steps) < 1e-3, "%s, scale (1, 5, 1): equal 45 degree steps, as the "
                  "object's own edges are (%s)" % (how, ", ".join("%.2f" % s for s in steps)))
            check(text.count(note) == 1 and "Object has non-uniform scale" not in text,
                  "%s: the scale is noted once, in the add-on's words alone: %s" % (how, text.strip()))
            check(tuple(obj.scale) == (1.0, 5.0, 1.0), "%s: the object's scale is as it was" % how)

            # Linked duplicates: one result whichever user is edited.
            got = []
            for active in ("ring", "twin"):
                obj = ring(sync)
                bpy.ops.object.mode_set(mode="OBJECT")
                twin = bpy.data.objects.new("twin", obj.data)
                bpy.context.collection.objects.link(twin)
                twin.scale = (1.0, 5.0, 1.0)
                bpy.context.view_layer.update()
                bpy.context.view_layer.objects.active = bpy.data.objects[active]
                bpy.data.objects[active].select_set(True)
                bpy.ops.object.mode_set(mode="EDIT")
                select_chain(obj, lambda e: all(v.co.length < 1.5 for v in e.verts), sync)
                captured(lambda: bpy.ops.uv.arcuv_smooth("EXEC_DEFAULT", True, weight=1.0))
                got.append(inner_uvs(obj))
            check(got[0] == got[1] and got[0], "%s: linked duplicates give one result whichever is active" % how)

            # Every report counts the UVs that moved, the chain's own with Follow Island.
            for name, _ in addon.catalog.CHAIN_OPERATORS:
                loop = "open" not in addon.catalog.takes(name)
                for follow in (False, True):
                    if loop:
                        obj = ring(sync)
                        chain = {v.index for v in bmesh.from_edit_mesh(obj.data).verts if v.co.length < 1.5}
                    else:
                        clear_objects()
                        obj = select_chain(new_grid("grid", 6, 3, lambda x, y: (
                            x / 6, y / 3 + 0.01 * math.sin(3 * x + y))), lambda e: all(v.co.y == 1 for v in e.verts),
                            sync)
                        chain = {v.index for v in bmesh.from_edit_mesh(obj.data).verts if v.co.y == 1}
                    before = uvs_by_vertex(obj)
                    props = {"reference": (0.3, 0.9)} if name == "propagate" else {}
                    result, text = captured(lambda: getattr(bpy.ops.uv, "arcuv_" + name)(
                        "EXEC_DEFAULT", True, follow_island=follow, **props))
                    count = moved(before, uvs_by_vertex(obj), chain)
                    check(result == {"FINISHED"} and count and reported_uvs(text) == count,
                          "%s, %s, Follow Island %s: the report counts the %d UVs that moved: %s"
                          % (how, name, "on" if follow else "off", count, text.strip()))

            # Already laid out: said so, nothing moved, no undo step.
            clear_objects()
            obj = select_chain(new_grid("grid", 8, 2, lambda x, y: (x / 8, y / 2)),
                               lambda e: all(v.co.y == 1 for v in e.verts), sync)
            before = uvs_by_vertex(obj)
            result, text = captured(lambda: bpy.ops.uv.arcuv_smooth("EXEC_DEFAULT", True, weight=0.0,
                                                                     follow_island=True))
            check(result == {"CANCELLED"} and "nothing to move: the chain is already laid out" in text
                  and uvs_by_vertex(obj) == before, "%s: an even row is already laid out, and said so: %s"
                  % (how, text.strip()))

            # UVs 1e-6 apart, laid out where Blender's Straighten lays them.
            rows = []
            for straighten in (lambda: bpy.ops.uv.arcuv_straighten("EXEC_DEFAULT", True),
                               lambda: bpy.ops.uv.align("EXEC_DEFAULT", True, axis="ALIGN_S")):
                clear_objects()
                obj = select_chain(new_grid("grid", 6, 1, lambda x, y: (
                    0.5 + 1e-6 * x + 0.3 * y, 0.5 + 0.3 * y + (5e-7 * (-1) ** x if 0 < x < 6 else 0.0))),
                    lambda e: all(v.co.y == 0 for v in e.verts), sync)
                result, text = captured(straighten)
                bm = bmesh.from_edit_mesh(obj.data)
                layer = bm.loops.layers.uv.active
                rows.append([tuple(v.link_loops[0][layer].uv) for v in sorted(bm.verts, key=lambda v: v.co.x)
                             if v.co.y == 0])
            far = max(math.dist(p, q) for p, q in zip(*rows))
            check(far < 3 * 2 ** -24, "%s: a chain of UVs 1e-6 apart is laid out where Blender's Straighten lays it "
                  "(%.3g apart at most)" % (how, far))
    bpy.context.scene.tool_settings.use_uv_select_sync = False


def measured_then_finish():
    guarded(measuring)
    guarded(grid_undo)
    guarded(artists_unwrap)
    finish()


def select_uv_faces(pick):
    """Selects in the UV editor (UV sync off) every UV of the faces pick(face) holds, and
    nothing else."""
    bm = bmesh.from_edit_mesh(bpy.context.edit_object.data)
    layer = bm.loops.layers.uv.active
    for f in bm.faces:
        on = pick(f)
        for l in f.loops:
            MESHES["set_uv_edge"](l, layer, on)
            if MESHES["PER_CORNER"]:
                l.uv_select_vert = on
            else:
                l[layer].select = on
        if MESHES["PER_CORNER"]:
            f.uv_select = on
    bmesh.update_edit_mesh(bpy.context.edit_object.data)


def grid_undo():
    """Lay Quads on Grid on every face of a fresh grid, from the UV editor; then on its
    middle row of faces, Follow Island turned on in the redo panel."""
    clear_objects()
    build_grid()
    with bpy.context.temp_override(**uv_editor()):
        # Every face selected in the UV editor: one undo step, and the redo panel's
        # Orientation redoes it.
        select_uv_faces(lambda f: True)
        bpy.ops.ed.undo_push(message="faces selected")
        before = snapshot()
        bpy.ops.uv.arcuv_grid("INVOKE_DEFAULT", True)
        laid = snapshot()
        check(laid != before, "Lay Quads on Grid, invoked, moves the grid's UVs")
        last = bpy.context.window_manager.operators[-1]
        check(last.bl_idname == "UV_OT_arcuv_grid", "Lay Quads on Grid is the operator the redo panel shows")
        last.properties.orientation = "ISLAND"
        bpy.ops.ed.undo_redo("EXEC_DEFAULT", True)
        redone = snapshot()
        check(redone != laid, "the redo panel's Orientation Island changes the result")
        bpy.ops.ed.undo()
        check(snapshot() == before, "one undo takes the grid back exactly")
        bpy.ops.ed.redo()
        check(snapshot() == redone, "redo gives the grid laid along the island again")

    clear_objects()
    build_grid()
    with bpy.context.temp_override(**uv_editor()):
        # The middle row of faces alone: the redo panel shows Follow Island, off, with its
        # Rings and Whole Island; turned on, the rows round the grid follow it, the grid
        # where it was, all in one undo step.
        middle = lambda f: min(v.co.y for v in f.verts) == 1
        select_uv_faces(middle)
        bpy.ops.ed.undo_push(message="middle row selected")
        before = snapshot()
        # Off, as its default is: the cases before turned it on, and Blender remembers an
        # operator's last settings.
        bpy.ops.uv.arcuv_grid("INVOKE_DEFAULT", True, follow_island=False)
        laid = snapshot()
        last = bpy.context.window_manager.operators[-1]
        shown = last.properties.bl_rna.properties.keys()
        check(last.bl_idname == "UV_OT_arcuv_grid" and {"follow_island", "follow_rings", "follow_whole"} <= set(shown)
              and not last.properties.follow_island,
              "the grid's redo panel shows Follow Island, with Rings and Whole Island: %s" % shown)
        bm = bmesh.from_edit_mesh(bpy.context.edit_object.data)
        inside = [middle(f) for layer in bm.loops.layers.uv.values() for f in bm.faces for l in f.loops]
        check(laid != before and all(a == b for a, b, i in zip(laid, before, inside) if not i),
              "Lay Quads on Grid without Follow Island moves the middle row alone")
        last.properties.follow_island = True
        bpy.ops.ed.undo_redo("EXEC_DEFAULT", True)
        followed = snapshot()
        check(any(a != b for a, b, i in zip(followed, laid, inside) if not i)
              and all(a == b for a, b, i in zip(followed, laid, inside) if i),
              "Follow Island turned on in the redo panel: the rows round the grid follow, the grid stays as laid")
        bpy.ops.ed.undo()
        check(snapshot() == before, "one undo takes the grid and the faces that followed it back exactly")


def artists_unwrap():
    """The artist's Unwrap from the UV editor's menu, then a chain straightened (Follow
    Island on by default) and quads laid on a grid with Follow Island: the artist's next
    Unwrap from the menu takes their own settings, as Blender remembers them."""
    have = bpy.ops.uv.unwrap.get_rna_type().properties.keys()
    mine = dict(method="CONFORMAL", margin=0.05, fill_holes=False, correct_aspect=True, use_subsurf_data=True,
                iterations=7, use_weights=True, weight_group="mine", weight_factor=0.5, no_flip=True)
    mine = {k: v for k, v in mine.items() if k in have}

    def plain():
        select_uv_faces(lambda f: True)
        bpy.ops.uv.unwrap("INVOKE_DEFAULT", True)
        last = bpy.context.window_manager.operators[-1]
        return last.bl_idname, {k: getattr(last.properties, k) for k in mine}

    clear_objects()
    build_grid()
    with bpy.context.temp_override(**uv_editor()):
        select_uv_faces(lambda f: True)
        bpy.ops.uv.unwrap("INVOKE_DEFAULT", True, **mine)
        used = plain()
        check(used[0] == "UV_OT_unwrap" and used[1]["method"] == "CONFORMAL" and used[1]["fill_holes"] is False,
              "a plain Unwrap from the menu takes the artist's last settings: %s" % (used,))
        middle = lambda f: min(v.co.y for v in f.verts) == 1
        for name, select, props in (("a chain straightened", None, {}),
                                    ("quads laid on a grid", middle, {"follow_island": True})):
            clear_objects()
            build_grid()  # its two middle rows selected as UV chains
            if select:
                select_uv_faces(select)
            bpy.ops.ed.undo_push(message="selected")
            op = bpy.ops.uv.arcuv_grid if select else bpy.ops.uv.arcuv_straighten
            unwraps = lambda: sum(o.bl_idname == "UV_OT_unwrap" for o in bpy.context.window_manager.operators)
            was = unwraps()
            result, text = captured(lambda: op("INVOKE_DEFAULT", True, **props))
            check(result == {"FINISHED"} and "followed" in text and "not followed" not in text
                  and text.startswith("Info:"), "%s, Follow Island on, from the UV editor: %r" % (name, text))
            check(unwraps() == was and bpy.context.window_manager.operators[-1].bl_idname.startswith("UV_OT_arcuv"),
                  "%s: no Unwrap in the Info log, the operator last" % name)
            check(plain() == used, "after %s the next Unwrap from the menu takes the artist's settings" % name)


def guarded(step, *args):
    """Runs one step; an exception counts as a failure and the run goes on."""
    try:
        step(*args)
    except Exception:
        traceback.print_exc()
        STEPS.failed += 1


def headless_results():
    """Every case of follow_cases.py as a Blender with no window gives it: run there, the
    add-on installed into an empty user folder of its own."""
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "headless.json")
        env = dict(os.environ, HOME=os.path.join(work, "home"), BLENDER_USER_SCRIPTS=os.path.join(work, "scripts"))
        os.makedirs(env["HOME"])
        os.makedirs(env["BLENDER_USER_SCRIPTS"])
        # Under an emulator (the arm64 suite), that Blender runs under it too: its
        # command's words one a line.
        runner = os.environ.get("ARCUV_BLENDER_RUNNER", "").splitlines()
        done = subprocess.run(runner + [bpy.app.binary_path, "-b", "--factory-startup", "--python-exit-code", "1",
                                        "--python", os.path.join(HERE, "follow_cases.py"), "--", ZIP, out],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=300)
        if done.returncode != 0:
            raise RuntimeError("the headless cases failed:\n" + done.stdout[-4000:])
        with open(out) as f:
            return json.load(f)


def from_the_editor():
    """Every operator, Follow Island off and on, called from the UV editor with UV sync
    off and on (as mesh edges, and from 5.0 per UV in the editor), and from the 3D
    viewport, gives the UVs and the report the same call gives headless; with Follow
    Island the rest of the island moves and the report says so, without it nothing but
    the chain moves; the selection comes back as it was."""
    headless = headless_results()
    catalog = importlib.import_module(ADDON.module).catalog
    places = [(how, "the UV editor", uv_editor) for how in CASES["WAYS"]] + [
        ("sync off", "the 3D viewport", viewport), ("sync on, mesh edges", "the 3D viewport", viewport)]
    for case, name, props in CASES["cases"](catalog):
        want = headless[case]
        op = getattr(bpy.ops.uv, "arcuv_" + name)
        for how, place, context in places:
            obj, pick = CASES["build"](case)
            CASES["select"](obj, pick, how)
            before, chosen = CASES["uvs"](obj), CASES["selection"](obj)
            chain = CASES["chain_corners"](obj, pick)
            with bpy.context.temp_override(**context()):
                result, text = captured(lambda: op("EXEC_DEFAULT", True, **props))
            text = CASES["ours"](text)
            after = CASES["uvs"](obj)
            what = "%s, %s, from %s" % (case, how, place)
            far = max(max(abs(a - b) for a, b in zip(p, q)) for p, q in zip(after, want["uvs"]))
            check(sorted(result) == want["result"] == ["FINISHED"] and far <= 1e-5,
                  "%s: the UVs headless gives (%s, %s, up to %.2g apart)" % (what, sorted(result), want["result"], far))
            check(text == want["report"], "%s: the report headless gives: %r" % (what, text))
            beyond = sum(1 for k, (p, q) in enumerate(zip(before, after)) if p != q and k not in chain)
            if props.get("follow_island"):
                check(beyond > 0 and "followed" in text and "not followed" not in text,
                      "%s: the island follows (%d corners beyond the chain moved) and the report says so: %r"
                      % (what, beyond, text))
            else:
                check(beyond == 0 and "followed" not in text,
                      "%s: nothing beyond the chain moves, and the report claims no following: %r" % (what, text))
            check(CASES["selection"](obj) == chosen, "%s: the selection comes back as it was" % what)
            bpy.context.scene.tool_settings.use_uv_select_sync = False
    # The other steps' grid, in place of the cases'.
    build_grid()


def run():
    # However the simulated clicks fare, the run ends: a step that never calls back
    # fails it here.
    bpy.app.timers.register(timed_out, first_interval=600.0)
    guarded(from_the_editor)
    guarded(steps)
    ctx = uv_editor()
    guarded(sidebar_panel, ctx)
    try:
        open_tab(ctx, circle_from_sidebar)
    except Exception:
        traceback.print_exc()
        STEPS.failed += 1
        finish()


def circle_from_sidebar():
    try:
        sidebar_circle(uv_editor())
    except Exception:
        traceback.print_exc()
        STEPS.failed += 1
        finish()


def timed_out():
    print("the window steps did not finish within 600 s", flush=True)
    STEPS.failed += 1
    finish()


def finish():
    status = STEPS.run(lambda: None)
    sys.stdout.flush()
    os._exit(status)


ADDON = runpy.run_path(os.path.join(HERE, "install.py"))["Installed"](ZIP)
for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj)
build_grid()
bpy.app.timers.register(open_uv_editor, first_interval=1.0)
