"""The Blender add-on's operators against the floor of any bmesh add-on, in one run:

    BLENDER_USER_SCRIPTS=$(mktemp -d) blender -b --factory-startup --python bench/blender_bench.py -- ZIP [N ...]
    ... -- ZIP --profile N OPERATOR [follow]     (a cProfile of one operator call)

On a strip of N quads with its bottom row selected as one UV chain, times each operator
of open chains end to end (bpy.ops) and the floor: a plain Python loop that reads and
writes every chain corner's UV once through bmesh; beside them, the least an operator
reading only through bmesh would do. Then, on a ring of N quads with its inner border
selected as one loop closed in UV (N UVs), the operators of closed loops against the same
floor. Prints one row per N, with each call's ratio to the floor measured around it.
"""
import cProfile
import gc
import importlib
import math
import os
import pstats
import random
import runpy
import sys
import time

import bmesh
import bpy

args = sys.argv[sys.argv.index("--") + 1:]
ZIP = args[0]
# Installed as the tests install it (the legacy zip or the extension, as its users would).
TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "blender", "tests")
INSTALL = os.path.join(TESTS, "install.py")
# The scene set up as the tests set theirs.
MESHES = runpy.run_path(os.path.join(TESTS, "meshes.py"))
OPERATORS = []  # the add-on's catalog's, once it is installed
CATALOG = None
PER_CORNER = MESHES["PER_CORNER"]


def uv_edge_selected(loop, layer):
    return loop.uv_select_edge if PER_CORNER else loop[layer].select_edge


def new_verts(bm, spots, shuffled):
    """A vertex at each spot, in the spots' order; made in a random order when shuffled,
    so that their indices do not follow the spots."""
    order = list(range(len(spots)))
    if shuffled:
        random.Random(1).shuffle(order)
    made = [None] * len(spots)
    for k in order:
        made[k] = bm.verts.new(spots[k])
    return made


def strip(n, shuffled=False):
    MESHES["clear_scene"]()
    bm = bmesh.new()
    # Made in row order, the vertex indices run along the chain, as in a grid's rows;
    # shuffled, they do not, as after editing, and the add-on must walk the chain.
    spots = [(i * 0.01, 0.0, 0.001 * (i % 7)) for i in range(n + 1)] + [(i * 0.01, 1.0, 0.0) for i in range(n + 1)]
    made = new_verts(bm, spots, shuffled)
    bottom, top = made[:n + 1], made[n + 1:]
    layer = bm.loops.layers.uv.new("UVMap")
    for i in range(n):
        bm.faces.new((bottom[i], bottom[i + 1], top[i + 1], top[i]))
    for f in bm.faces:
        for loop in f.loops:
            x, y = loop.vert.co.x, loop.vert.co.y
            i = round(x * 100)
            u = x / (n * 0.01)
            loop[layer].uv = (u, 0.2 + 0.6 * y + (0.05 * math.sin(math.pi * u) + 0.001 * (i % 3) if y == 0 else 0.0))
    obj, bm = MESHES["new_object"]("strip", bm)
    layer = bm.loops.layers.uv.active
    for f in bm.faces:
        for loop in f.loops:
            MESHES["set_uv_edge"](loop, layer, loop.vert.co.y == 0 and loop.link_loop_next.vert.co.y == 0)
    bmesh.update_edit_mesh(obj.data)
    return obj


def ring(n, shuffled=False):
    """A flat ring of n quads round the origin, its inner border (radius 1) a loop closed
    in UV, laid on a wobbly circle in UV, its outer border (radius 2) round it; the inner
    border selected in UV. Made inner border first, its vertex indices run along the
    loop; shuffled, they do not."""
    MESHES["clear_scene"]()
    bm = bmesh.new()
    turn = [2 * math.pi * i / n for i in range(n)]
    spots = [(math.cos(t), math.sin(t), 0.0) for t in turn] + [(2 * math.cos(t), 2 * math.sin(t), 0.0) for t in turn]
    made = new_verts(bm, spots, shuffled)
    inner, outer = made[:n], made[n:]
    layer = bm.loops.layers.uv.new("UVMap")
    for i in range(n):
        j = (i + 1) % n
        bm.faces.new((inner[i], inner[j], outer[j], outer[i]))
    bm.verts.index_update()
    at = {v: k for k, v in enumerate(made)}
    for f in bm.faces:
        for loop in f.loops:
            k = at[loop.vert]
            t = turn[k % n]
            r = 0.2 * (1 + 0.05 * math.sin(7 * t) + 0.002 * (k % 3)) if k < n else 0.4
            loop[layer].uv = (0.5 + r * math.cos(t), 0.5 + r * math.sin(t))
    obj, bm = MESHES["new_object"]("ring", bm)
    layer = bm.loops.layers.uv.active
    for f in bm.faces:
        for loop in f.loops:
            MESHES["set_uv_edge"](loop, layer, on_ring(loop.vert) and on_ring(loop.link_loop_next.vert))
    bmesh.update_edit_mesh(obj.data)
    return obj


def on_ring(v):
    return v.co.x * v.co.x + v.co.y * v.co.y < 2.0


def on_strip(v):
    return v.co.y == 0


def floor(obj, on_chain=on_strip):
    """Reads and writes every corner of the chain's vertices once."""
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    chain = [v for v in bm.verts if on_chain(v)]
    t = time.perf_counter()
    for v in chain:
        for loop in v.link_loops:
            data = loop[layer]
            u, w = data.uv
            data.uv = (u, w)
    bmesh.update_edit_mesh(obj.data)
    return time.perf_counter() - t


def bmesh_only(obj):
    """The least an operator reading the selection through bmesh alone must do, with no
    checks: find the selected UV edges among the shown corners, read each chain vertex's
    corners and UVs, put the chain in order and write one UV to every corner (this strip
    has no seams or pins). The add-on reads the mesh's arrays instead, which is why it can
    come in under this. The cyclic collector rests, as in the operators."""
    gc.disable()
    t = time.perf_counter()
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    corners = [l for f in bm.faces if f.select and not f.hide for l in f.loops[:] if uv_edge_selected(l, layer)]
    following, groups = {}, {}
    for loop in corners:
        a, b = loop.vert, loop.link_loop_next.vert
        following[a] = b
        for v in (a, b):
            if v not in groups:
                loops = v.link_loops[:]
                groups[v] = (loops, [c[layer].uv[:] for c in loops])
    v = (set(following) - set(following.values())).pop()
    order = [v]
    while v in following:
        v = following[v]
        order.append(v)
    uv = groups[order[0]][1][0]
    for v in order:
        for loop in groups[v][0]:
            loop[layer].uv = uv
    bmesh.update_edit_mesh(obj.data, loop_triangles=False, destructive=False)
    took = time.perf_counter() - t
    gc.enable()
    return took


def ratios_on(n, name, shuffled=False, closed=False):
    """(best time, median ratio to the floor) of one operator over three rounds, on the
    strip or (closed) the ring."""
    times, ratios, floors = [], [], []
    on_chain = on_ring if closed else on_strip
    for _ in range(3):
        obj = ring(n, shuffled) if closed else strip(n, shuffled)
        before = floor(obj, on_chain)
        took = bmesh_only(obj) if name == "bmesh only" else timed(name)
        base = min(before, floor(obj, on_chain))
        floors.append(base)
        times.append(took)
        ratios.append(took / base)
    return min(times), sorted(ratios)[1], min(floors)


def timed(name, follow=False):
    category, op = CATALOG.idname(name).split(".")
    op = getattr(getattr(bpy.ops, category), op)
    props = {"reference": (0.5, 0.95)} if name == "propagate" else {}
    if "follow_island" in op.get_rna_type().properties.keys():
        props["follow_island"] = follow
    t = time.perf_counter()
    result = op(**props)
    took = time.perf_counter() - t
    if result != {"FINISHED"}:
        raise SystemExit("error: %s did not finish (%s)" % (CATALOG.idname(name), result))
    return took


def main():
    global CATALOG
    addon = runpy.run_path(INSTALL)["Installed"](ZIP)
    CATALOG = importlib.import_module(addon.module).catalog
    OPERATORS.extend(name for name, _ in CATALOG.OPERATORS if "open" in CATALOG.takes(name))
    loops = [name for name, _ in CATALOG.OPERATORS if "closed" in CATALOG.takes(name)]
    print("Blender %s, the add-on as %s" % (bpy.app.version_string, "an extension" if addon.extension else
                                            "the legacy zip"))
    if args[1:2] == ["--profile"]:
        if "open" in CATALOG.takes(args[3]):
            strip(int(args[2]))
        else:
            ring(int(args[2]))
        profile = cProfile.Profile()
        profile.runcall(timed, args[3], args[4:5] == ["follow"])
        pstats.Stats(profile).sort_stats("tottime").print_stats(15)
        return
    sizes = [int(a) for a in args[1:]] or [1000, 10000, 100000, 300000]
    # This runs on shared machines whose speed drifts within a run, so every round times
    # the floor right before and after the operator on the same strip, and the ratio is
    # taken per round; the table shows the best time and the median of the three ratios.
    print("seconds per call on a strip of N quads, bottom row selected (N + 1 UVs): best of 3 rounds,")
    print("and in brackets the median over the rounds of the call against that round's floor;")
    print("bmesh only: the least an operator reading only through bmesh does, no checks (see bmesh_only())")
    print("%8s %8s " % ("N", "floor") + " ".join("%16s" % name for name in ["bmesh only"] + OPERATORS))
    for n in sizes:
        floors, cells = [], []
        for name in ["bmesh only"] + OPERATORS:
            took, ratio, base = ratios_on(n, name)
            floors.append(base)
            cells.append("%8.3f (x%4.1f)" % (took, ratio))
        print("%8d %8.3f " % (n, min(floors)) + " ".join(cells), flush=True)
    print()
    print("the same strip with its vertices numbered in random order (the chain is walked):")
    for n in sizes:
        cells, floors = [], []
        for name in OPERATORS:
            took, ratio, base = ratios_on(n, name, shuffled=True)
            floors.append(base)
            cells.append("%8.3f (x%4.1f)" % (took, ratio))
        print("%8d %8.3f " % (n, min(floors)) + " ".join(["%16s" % "-"] + cells), flush=True)
    print()
    print("one loop closed in UV on a ring of N quads (N UVs), the operators of closed loops against the floor")
    print("of the loop's corners; in order (vertex indices along the loop), then shuffled (walked):")
    print("%8s %8s " % ("N", "floor") + " ".join("%16s" % name for name in loops) + " " +
          " ".join("%16s" % (name + " walked") for name in loops))
    for n in sizes:
        floors, cells = [], []
        for shuffled in (False, True):
            for name in loops:
                took, ratio, base = ratios_on(n, name, shuffled=shuffled, closed=True)
                if not shuffled:
                    floors.append(base)
                cells.append("%8.3f (x%4.1f)" % (took, ratio))
        print("%8d %8.3f " % (n, min(floors)) + " ".join(cells), flush=True)
    print()
    print("Follow Island: straighten without and with it, against one Blender unwrap of the strip")
    print("(every face selected, the bottom row pinned); seconds, best of 3")
    print("%8s %12s %12s %12s %12s" % ("N", "straighten", "+ follow", "added", "one unwrap"))
    for n in sizes:
        strip(n)
        plain = min(timed("straighten") for _ in range(3))
        followed = float("inf")
        for _ in range(3):
            strip(n)
            followed = min(followed, timed("straighten", follow=True))
        obj = strip(n)
        bm = bmesh.from_edit_mesh(obj.data)
        layer = bm.loops.layers.uv.active
        for f in bm.faces:
            for loop in f.loops:
                loop[layer].pin_uv = loop.vert.co.y == 0
        unwrap = float("inf")
        for _ in range(3):
            t = time.perf_counter()
            bpy.ops.uv.unwrap(method="ANGLE_BASED", margin=0.0)
            unwrap = min(unwrap, time.perf_counter() - t)
        print("%8d %12.3f %12.3f %12.3f %12.3f" % (n, plain, followed, followed - plain, unwrap), flush=True)


main()
