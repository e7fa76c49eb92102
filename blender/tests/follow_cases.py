"""Every operator, with and without Follow Island, on one grid island whose middle row (or
a loop round four faces) is bent, the chain selected as the artist selects it: the cases
the window suite runs from a UV editor, held to the same calls in a Blender with no
window. Loaded by path, as install.py is; run as a script it is that Blender:

    BLENDER_USER_SCRIPTS=$(mktemp -d) HOME=$(mktemp -d) blender -b --factory-startup \\
        --python-exit-code 1 --python blender/tests/follow_cases.py -- ZIP OUT.json

which installs the zip, runs every case with UV sync off and writes, per case, every
corner's UV and what the operator reported.
"""
import json
import os
import runpy
import sys

import bmesh
import bpy

HERE = os.path.dirname(os.path.abspath(__file__))
MESHES = runpy.run_path(os.path.join(HERE, "meshes.py"))
captured = runpy.run_path(os.path.join(HERE, "steps.py"))["captured"]
PER_CORNER = MESHES["PER_CORNER"]
N = 20  # the grid's quads per side: more than Follow Island's default rings reach round its middle row
MID = N // 2


def cases(catalog):
    """(case name, operator name, its properties) for every operator, Follow Island off
    and on: of chains on the bent row (or the loop), Lay Quads on Grid on the two rows of
    faces about it; Relax UVs (which has no Follow Island: it is one) on the bent row's
    UVs."""
    out = []
    for name, _ in catalog.OPERATORS:
        if "uvs" in catalog.takes(name):
            out.append((name, name, {}))
            continue
        props = {"reference": (0.3, 0.9)} if name == "propagate" else {}
        if name == "circle":
            props = {"weight": 0.0}
        for follow in (False, True):
            out.append(("%s, follow %s" % (name, "on" if follow else "off"), name, dict(props, follow_island=follow)))
    return out


def loop_case(name):
    return name.startswith("circle")


def grid_case(name):
    return name.startswith("grid")


def on_loop(v):
    """The vertices round the 2 x 2 faces about the grid's middle vertex."""
    x, y = round(v.co.x), round(v.co.y)
    return max(abs(x - MID), abs(y - MID)) == 1


def build(name):
    """The case's grid, in edit mode, UV sync off, every face selected and nothing in UV:
    N x N quads, UVs (x/N, y/N), its middle row bent up (or, for a loop, the loop's UVs
    pushed out of round). (The object, pick(loop): whether a corner's UV edge is the
    chain's; for the grid, whether its face is one to lay out.)"""
    MESHES["clear_scene"]()
    bm = bmesh.new()
    verts = [[bm.verts.new((float(i), float(j), 0.05 * i * j / N)) for i in range(N + 1)] for j in range(N + 1)]
    layer = bm.loops.layers.uv.new("UVMap")
    for j in range(N):
        for i in range(N):
            face = bm.faces.new((verts[j][i], verts[j][i + 1], verts[j + 1][i + 1], verts[j + 1][i]))
            for loop in face.loops:
                x, y = loop.vert.co.x, loop.vert.co.y
                u, v = x / N, y / N
                if loop_case(name):
                    if on_loop(loop.vert):
                        u += 0.3 / N * (x - MID) * (1 if y > MID else 0.5)
                elif round(y) == MID:
                    v += 0.6 / N * (1 - abs(x - MID) / MID)
                loop[layer].uv = (u, v)
    obj, bm = MESHES["new_object"]("grid", bm)
    if grid_case(name):
        pick = lambda l: round(min(v.co.y for v in l.face.verts)) in (MID - 1, MID)
    elif loop_case(name):
        pick = lambda l: on_loop(l.vert) and on_loop(l.link_loop_next.vert) and \
            max(abs(round(l.vert.co.x + l.link_loop_next.vert.co.x) / 2 - MID),
                abs(round(l.vert.co.y + l.link_loop_next.vert.co.y) / 2 - MID)) == 1
    else:
        pick = lambda l: round(l.vert.co.y) == MID and round(l.link_loop_next.vert.co.y) == MID
    deselect_uv(obj)
    return obj, pick


def deselect_uv(obj):
    """Clears the UV editor's selection flags, every UV map's (before 5.0) or every
    corner's and face's (from 5.0)."""
    bm = bmesh.from_edit_mesh(obj.data)
    if PER_CORNER:
        for f in bm.faces:
            f.uv_select = False
            for loop in f.loops:
                loop.uv_select_vert = loop.uv_select_edge = False
    else:
        for layer in bm.loops.layers.uv.values():
            for f in bm.faces:
                for loop in f.loops:
                    loop[layer].select = loop[layer].select_edge = False
    bmesh.update_edit_mesh(obj.data)


# How the chain is selected: in the UV editor with sync off; with sync on as mesh edges
# (from 5.0 too, as a selection made in the 3D viewport leaves it); and from 5.0 with sync
# on in the UV editor, per UV.
WAYS = ["sync off", "sync on, mesh edges"] + (["sync on, in the UV editor"] if PER_CORNER else [])


def select(obj, pick, how):
    """Selects the chain as `how` says (one of WAYS)."""
    settings = bpy.context.scene.tool_settings
    settings.use_uv_select_sync = how != "sync off"
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    corners = [l for f in bm.faces for l in f.loops if pick(l)]
    if how == "sync off":
        for loop in corners:
            MESHES["set_uv_edge"](loop, layer, True)
            if not PER_CORNER:
                loop[layer].select = loop.link_loop_next[layer].select = True
    else:
        for elems in (bm.verts, bm.edges, bm.faces):
            for e in elems:
                e.select = False
        if how == "sync on, mesh edges":
            for loop in corners:
                loop.edge.select = True
            # A face all of whose edges are selected is, as the edge select mode has it.
            for loop in corners:
                if all(e.select for e in loop.face.edges):
                    loop.face.select = True
            if PER_CORNER:
                bm.uv_select_sync_valid = False
        else:
            bm.uv_select_sync_valid = True
            bm.uv_select_foreach_set(False, faces=bm.faces)
            bm.uv_select_foreach_set(True, loop_edges=corners)
            bm.uv_select_flush_mode()
            bm.uv_select_sync_to_mesh()
    bmesh.update_edit_mesh(obj.data)


def uvs(obj):
    """Every corner's UV, face by face."""
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    return [tuple(loop[layer].uv) for f in bm.faces for loop in f.loops]


def chain_corners(obj, pick):
    """The places in uvs() of the corners at the chain's vertices."""
    bm = bmesh.from_edit_mesh(obj.data)
    on = set()
    for f in bm.faces:
        for l in f.loops:
            if pick(l):
                on.update((l.vert, l.link_loop_next.vert))
    return {k for k, l in enumerate(l for f in bm.faces for l in f.loops) if l.vert in on}


def selection(obj):
    """Everything the user selected: the mesh's selected vertices, edges and faces and its
    selection history, and the UV editor's own flags: before 5.0 each UV map's per corner,
    from 5.0 every corner's and face's, and whether the UV selection is valid."""
    bm = bmesh.from_edit_mesh(obj.data)
    for elems in (bm.verts, bm.edges, bm.faces):
        elems.index_update()
    mesh = ([v.index for v in bm.verts if v.select], [e.index for e in bm.edges if e.select],
            [f.index for f in bm.faces if f.select],
            [(type(e).__name__, e.index) for e in bm.select_history[:]])  # 4.3 cannot iterate it
    if PER_CORNER:
        uv = ([(l.uv_select_vert, l.uv_select_edge) for f in bm.faces for l in f.loops],
              [f.uv_select for f in bm.faces], bm.uv_select_sync_valid)
    else:
        uv = [(l[layer].select, l[layer].select_edge) for layer in bm.loops.layers.uv.values()
              for f in bm.faces for l in f.loops]
    return mesh, uv


def ours(text):
    """The add-on's own lines of what a call printed."""
    return " ".join(line for line in text.splitlines() if "arcuv:" in line)


def main():
    args = sys.argv[sys.argv.index("--") + 1:]
    zip_path, out = args
    addon = runpy.run_path(os.path.join(HERE, "install.py"))["Installed"](zip_path)
    catalog = addon.package().catalog
    results = {}
    for case, name, props in cases(catalog):
        obj, pick = build(case)
        select(obj, pick, "sync off")
        op = getattr(bpy.ops.uv, "arcuv_" + name)
        result, text = captured(lambda: op(**props))
        results[case] = {"result": sorted(result), "report": ours(text), "uvs": uvs(obj)}
    with open(out, "w") as f:
        json.dump(results, f)


if __name__ == "__main__":
    main()
