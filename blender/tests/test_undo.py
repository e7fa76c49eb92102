"""Undo, redo, the redo panel and repeat-last of the arcuv UV tools, in a Blender window:

    BLENDER_USER_SCRIPTS=$(mktemp -d) xvfb-run -a blender --factory-startup --python-exit-code 1 \\
        --python blender/tests/test_undo.py -- ZIP

Installs the zip, opens a UV editor on a grid whose two rows are selected as UV chains
and calls the operators with 'INVOKE_DEFAULT' and an undo push, as a menu click does. The checks run from
a timer once the window's event loop is up; the exit status is the result.
"""
import os
import runpy
import sys

import bmesh
import bpy

ZIP = sys.argv[sys.argv.index("--") + 1]
HERE = os.path.dirname(os.path.abspath(__file__))
STEPS = runpy.run_path(os.path.join(HERE, "steps.py"))["Steps"]()
MESHES = runpy.run_path(os.path.join(HERE, "meshes.py"))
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


def largest_area():
    window = bpy.context.window_manager.windows[0]
    return window, max(window.screen.areas, key=lambda a: a.width * a.height)


def open_uv_editor():
    """Turns the window's largest area into a UV editor, then runs the checks once it has
    been drawn: Blender 4.3 crashes pushing an undo step from an area switched in the
    same timer call."""
    largest_area()[1].ui_type = "UV"
    bpy.app.timers.register(run, first_interval=0.5)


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

        bpy.ops.screen.repeat_last("EXEC_DEFAULT", True)
        s3 = snapshot()
        bpy.ops.ed.undo()
        check(snapshot() == s2, "repeat-last is one more undo step")
        bpy.ops.uv.arcuv_smooth("EXEC_DEFAULT", True, weight=0.0)
        check(snapshot() == s3, "repeat-last repeats smooth with weight 0")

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


def run():
    status = STEPS.run(steps)
    sys.stdout.flush()
    os._exit(status)


runpy.run_path(os.path.join(HERE, "install.py"))["Installed"](ZIP)
for obj in list(bpy.data.objects):
    bpy.data.objects.remove(obj)
build_grid()
bpy.app.timers.register(open_uv_editor, first_interval=1.0)
