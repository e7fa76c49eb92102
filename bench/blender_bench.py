"""The Blender add-on against the floor of any bmesh add-on and Blender's own Straighten,
case by case, each case in a fresh Blender:

    BLENDER_USER_SCRIPTS=$(mktemp -d) blender -b --factory-startup --python bench/blender_bench.py -- ZIP
    ... -- ZIP --profile CASE OPERATOR      (a cProfile of one call of an operator on that case)
    ... -- ZIP --follow-only                 (only Follow Island's table)

The cases: a strip of N quads with its bottom row selected as one UV chain of N + 1 UVs
(N = 10^5 and 10^6), and a 1000 x 1000 grid (10^6 faces) with a chain of 100 edges on its
middle row, selected in the UV editor (UV sync off, every face shown) and as mesh edges
(UV sync on); each with the mesh's vertices numbered along the chain (as in a grid's
rows) and in random order (as after editing: the chain must be walked).

Per case, in the order run: the extra peak memory of the add-on's Straighten (its first
call, from resource.getrusage's ru_maxrss just before and after it, in a Blender that has
done nothing since loading the mesh but enter edit mode), then best-of-three warm calls
of: the floor (a plain Python loop reading and writing each corner of the chain's
vertices once through bmesh: the least an add-on written in Python does), Blender's own
Straighten (uv.align, axis ALIGN_S) and each of the add-on's operators, the chain's UVs
put back before each call. Ratios are taken within one case's run. Follow Island, whose
cost is Blender's own unwrap, is reported apart on the 10^5 strip.
Then Follow Island's cost: Straighten on one whole row of an n x n grid (10^4, 10^5 and
2.5 x 10^5 faces), without it, with it and, on the smallest, with the whole island.
Then, on a ring of N quads with its inner border selected as one loop closed in UV (N
UVs), the operators of closed loops against the floor of the loop's corners, in order
and walked.
Then Lay Quads on Grid on one island of 10^5 quads (a 316 x 316 grid, its UVs wobbled),
selected in the UV editor (UV sync off), alone and inside a 1000 x 1000 grid (10^6
faces, the rest not selected): the extra peak memory of its first call, then best of
three warm calls of the floor (every corner of the island's faces read and written once
through bmesh), Blender's own Follow Active Quads (LENGTH_AVERAGE, from the island's
middle face), the operator and the operator with Follow Island, the UVs put back before
each, and the operator's steps (reading, numbering, the C++ layout, writing) timed apart.

    ... -- ZIP --grid-only                   (only the grid table)
    ... -- ZIP --profile-grid CASE           (a cProfile of one call of Lay Quads on Grid)
"""
import cProfile
import gc
import importlib
import json
import math
import operator
import os
import pstats
import random
import resource
import runpy
import subprocess
import sys
import tempfile
import time

import bmesh
import bpy

try:
    import numpy
except ImportError:
    numpy = None

args = sys.argv[sys.argv.index("--") + 1:]
ZIP = args[0]
HERE = os.path.dirname(os.path.abspath(__file__))
# Installed as the tests install it (the legacy zip or the extension, as its users would).
TESTS = os.path.join(HERE, "..", "blender", "tests")
INSTALL = os.path.join(TESTS, "install.py")
MESHES = runpy.run_path(os.path.join(TESTS, "meshes.py"))
PER_CORNER = MESHES["PER_CORNER"]
GRID = 1000
GRID_CHAIN = 100

# name: (mesh, size, vertices in random order, UV sync on)
CASES = {
    "strip-1e5": ("strip", 10 ** 5, False, False),
    "strip-1e5-shuffled": ("strip", 10 ** 5, True, False),
    "strip-1e6": ("strip", 10 ** 6, False, False),
    "strip-1e6-shuffled": ("strip", 10 ** 6, True, False),
    "grid": ("grid", GRID, False, False),
    "grid-shuffled": ("grid", GRID, True, False),
    "grid-sync": ("grid", GRID, False, True),
    "grid-sync-shuffled": ("grid", GRID, True, True),
}
# Follow Island on one whole grid row (n + 1 UVs, bent by half a row's height) of an n x n
# grid, selected in the UV editor with UV sync off and every face shown: name: n.
FOLLOW_CASES = {"row-1e4": 100, "row-1e5": 316, "row-2.5e5": 500}
# Up to this many faces the whole island is timed too (beyond, a call takes a minute).
WHOLE_UP_TO = 10 ** 4

DESCRIBED = {
    "strip": "strip, chain of %d UVs",
    "grid": "1000x1000 grid, 100 edges",
}


def _permutation(n, shuffled):
    if not shuffled:
        return numpy.arange(n, dtype=numpy.int32)
    return numpy.random.default_rng(1).permutation(n).astype(numpy.int32)


def build(kind, size, shuffled):
    """A new mesh object for a case, made in bulk: (object, the chain's mesh vertex
    indices in order). Every face selected; the chain's UV edges selected in the UV
    editor; the UV editor's other flags clear."""
    np = numpy
    if kind == "strip":
        n = size
        i = np.arange(n + 1)
        co = np.zeros((2 * (n + 1), 3), np.float32)
        co[:n + 1, 0] = co[n + 1:, 0] = i * 0.01
        co[n + 1:, 1] = 1.0
        co[:n + 1, 2] = 0.001 * (i % 7)
        q = np.arange(n)
        faces = np.stack([q, q + 1, n + 1 + q + 1, n + 1 + q], axis=1)
        u = np.r_[i / n, i / n]
        bump = 0.05 * np.sin(np.pi * i / n) + 0.001 * (i % 3)
        v = np.r_[0.2 + bump, np.full(n + 1, 0.8)]
        chain = i
    else:  # grid, or its whole middle row (row)
        n = size
        j, i = np.divmod(np.arange((n + 1) ** 2), n + 1)
        co = np.zeros(((n + 1) ** 2, 3), np.float32)
        co[:, 0], co[:, 1] = i / n, j / n
        fj, fi = np.divmod(np.arange(n * n), n)
        base = fj * (n + 1) + fi
        faces = np.stack([base, base + 1, base + n + 2, base + n + 1], axis=1)
        row = n // 2
        if kind == "row":
            chain = row * (n + 1) + np.arange(n + 1)
            u, v = i / n, j / n + np.where(j == row, 0.5 / n * np.sin(np.pi * i / n), 0.0)
        else:
            chain = row * (n + 1) + np.arange(GRID_CHAIN + 1)
            u, v = i / n, j / n + np.where(j == row, 0.002 * np.sin(i * 0.7), 0.0)
    nv = len(co)
    perm = _permutation(nv, shuffled)  # the new index of each vertex
    placed = np.empty_like(co)
    placed[perm] = co
    uv = np.stack([u, v], axis=1).astype(np.float32)[faces.ravel()]
    loops = perm[faces.ravel()]
    MESHES["clear_scene"]()
    mesh = bpy.data.meshes.new(kind)
    mesh.vertices.add(nv)
    mesh.vertices.foreach_set("co", placed.ravel())
    mesh.loops.add(len(loops))
    mesh.loops.foreach_set("vertex_index", loops)
    mesh.polygons.add(len(faces))
    mesh.polygons.foreach_set("loop_start", np.arange(0, len(loops), 4, dtype=np.int32))
    if not bpy.types.MeshPolygon.bl_rna.properties["loop_total"].is_readonly:  # before 4.0
        mesh.polygons.foreach_set("loop_total", np.full(len(faces), 4, np.int32))
    mesh.update(calc_edges=True)
    layer = mesh.uv_layers.new(name="UVMap")
    layer.data.foreach_set("uv", uv.ravel())
    del placed, uv, loops, faces
    obj = bpy.data.objects.new(kind, mesh)
    bpy.context.collection.objects.link(obj)
    bm = MESHES["enter_edit"](obj)
    chain = perm[chain].tolist()
    select_chain(bm, chain)
    bmesh.update_edit_mesh(obj.data)
    return obj, chain


def select_chain(bm, chain):
    """Selects in the UV editor the UV edges along the chain, and only those."""
    layer = bm.loops.layers.uv.active
    bm.verts.ensure_lookup_table()
    if PER_CORNER:
        # Selecting the faces may have selected their UVs too; from 5.0 the UV selection
        # is cleared in bulk, as the UV editor's Select None does.
        bm.uv_select_foreach_set(False, faces=bm.faces)
    following = dict(zip(chain, chain[1:]))
    for i in chain:
        v = bm.verts[i]
        for loop in v.link_loops:
            MESHES["set_uv_edge"](loop, layer, following.get(i) == loop.link_loop_next.vert.index
                                  or following.get(loop.link_loop_next.vert.index) == i)


def select_mesh_edges(obj, chain):
    """UV sync on, and the chain's mesh edges selected alone, as in the 3D viewport."""
    bpy.context.scene.tool_settings.use_uv_select_sync = True
    bpy.ops.mesh.select_all(action="DESELECT")
    bm = bmesh.from_edit_mesh(obj.data)
    bm.verts.ensure_lookup_table()
    for a, b in zip(chain, chain[1:]):
        for e in bm.verts[a].link_edges:
            if e.other_vert(bm.verts[a]).index == b:
                e.select = True
    if PER_CORNER:
        bm.uv_select_sync_valid = False
    bmesh.update_edit_mesh(obj.data)


def floor(obj, elements, corners="link_loops"):
    """Reads and writes every corner of the elements once (the chain's vertices' link_loops,
    or with corners "loops" the island's faces')."""
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    t = time.perf_counter()
    for loops in map(operator.attrgetter(corners), elements):
        for loop in loops:
            data = loop[layer]
            u, w = data.uv
            data.uv = (u, w)
    bmesh.update_edit_mesh(obj.data, loop_triangles=False, destructive=False)
    return time.perf_counter() - t


def touch(obj):
    """One vertex, edge, face and corner of the edit mesh as Python objects."""
    bm = bmesh.from_edit_mesh(obj.data)
    next(iter(bm.faces)).loops[0].edge.verts[0]


def peak_mb():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0  # KiB on Linux


def blender_own(name, **props):
    """A timed call of one of Blender's own UV operators."""
    def call():
        t = time.perf_counter()
        result = getattr(bpy.ops.uv, name)(**props)
        took = time.perf_counter() - t
        if result != {"FINISHED"}:
            raise SystemExit("error: uv.%s did not finish (%s)" % (name, result))
        return took
    return call


def calls(catalog):
    """name: a call of it, timed, for every operator the case compares."""
    def ours(name, **props):
        category, op = catalog.idname(name).split(".")
        op = getattr(getattr(bpy.ops, category), op)
        if name == "propagate":
            props.setdefault("reference", (0.5, 0.95))
        if "follow_island" in op.get_rna_type().properties.keys():
            props.setdefault("follow_island", False)

        def call():
            t = time.perf_counter()
            result = op(**props)
            took = time.perf_counter() - t
            if result != {"FINISHED"}:
                raise SystemExit("error: %s did not finish (%s)" % (catalog.idname(name), result))
            return took
        return call

    table = {"own": blender_own("align", axis="ALIGN_S")}
    for name, _ in catalog.OPERATORS:
        if "open" in catalog.takes(name):
            table[name] = ours(name)
    return table, ours


def case_of(name):
    """(mesh, size, vertices in random order, UV sync on) of a case or a Follow case."""
    return ("row", FOLLOW_CASES[name], False, False) if name in FOLLOW_CASES else CASES[name]


def make(name, blend):
    """Makes a case's mesh and saves it, the chain's vertices on the object, so that the
    Blender measuring it starts from its file: what making it costs is not in its peak."""
    kind, size, shuffled, sync = case_of(name)
    obj, chain = build(kind, size, shuffled)
    obj["chain"] = chain
    bpy.ops.object.mode_set(mode="OBJECT")
    bpy.ops.wm.save_as_mainfile(filepath=blend, check_existing=False)


def set_up(name, blend):
    """The case's mesh from its file, in edit mode as it was saved: (object, chain)."""
    kind, size, shuffled, sync = case_of(name)
    bpy.ops.wm.open_mainfile(filepath=blend, load_ui=False)
    obj = bpy.data.objects[kind]
    bpy.context.view_layer.objects.active = obj
    obj.select_set(True)
    bpy.ops.object.mode_set(mode="EDIT")
    bpy.context.scene.tool_settings.use_uv_select_sync = False
    chain = list(obj["chain"])
    if sync:
        select_mesh_edges(obj, chain)
    return obj, chain


def install():
    addon = runpy.run_path(INSTALL)["Installed"](ZIP)
    return addon, importlib.import_module(addon.module).catalog


def chain_uvs(obj, chain):
    """Every chain corner's UV, per chain vertex in its link_loops order, as plain data."""
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    bm.verts.ensure_lookup_table()
    return [(i, [loop[layer].uv[:] for loop in bm.verts[i].link_loops]) for i in chain]


def held(obj, chain, table, ours, follow):
    """Best of three warm calls of the floor and of every operator, the edit mesh's bmesh
    wrapper held between them (so its elements' slots stay made), the chain's UVs put
    back before each; with follow, Follow Island and one unwrap."""
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    bm.verts.ensure_lookup_table()
    verts = [bm.verts[i] for i in chain]
    original = [(loop, loop[layer].uv[:]) for v in verts for loop in v.link_loops]

    def put_back():
        for loop, uv in original:
            loop[layer].uv = uv
        bmesh.update_edit_mesh(obj.data, loop_triangles=False, destructive=False)

    best = {}
    for _ in range(3):
        best["floor"] = min(best.get("floor", math.inf), floor(obj, verts))
        for key, call in table.items():
            put_back()
            best[key] = min(best.get(key, math.inf), call())
    figures = {"best": best}
    if follow:
        followed = math.inf
        for _ in range(3):
            put_back()
            followed = min(followed, ours("straighten", follow_island=True)())
        # One unwrap of the strip, the chain's corners pinned, as Follow Island runs it.
        for loop, _ in original:
            loop[layer].pin_uv = True
        unwrap = math.inf
        for _ in range(3):
            t = time.perf_counter()
            bpy.ops.uv.unwrap(method="ANGLE_BASED", margin=0.0)
            unwrap = min(unwrap, time.perf_counter() - t)
        figures["follow"] = {"straighten": best["straighten"], "with follow": followed, "one unwrap": unwrap}
        for loop, _ in original:
            loop[layer].pin_uv = False
    return figures


def put_chain_back(obj, saved):
    """Gives the chain's corners the UVs chain_uvs() took."""
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    bm.verts.ensure_lookup_table()
    for i, uvs in saved:
        for loop, uv in zip(bm.verts[i].link_loops, uvs):
            loop[layer].uv = uv
    bmesh.update_edit_mesh(obj.data, loop_triangles=False, destructive=False)


def fresh(obj, chain, table, saved):
    """Best of three calls of the floor, Blender's own Straighten and the add-on's, with
    nothing of the edit mesh held between them, as an artist's calls come: each Python
    call then makes its elements' slots anew (and drops them as its wrapper goes)."""
    def put_back():
        put_chain_back(obj, saved)

    def floor_call():
        t = time.perf_counter()
        bm = bmesh.from_edit_mesh(obj.data)
        layer = bm.loops.layers.uv.active
        bm.verts.ensure_lookup_table()
        for i in chain:
            for loop in bm.verts[i].link_loops:
                data = loop[layer]
                u, w = data.uv
                data.uv = (u, w)
        bmesh.update_edit_mesh(obj.data, loop_triangles=False, destructive=False)
        return time.perf_counter() - t

    best = {}
    for _ in range(3):
        for key, call in (("floor", floor_call), ("own", table["own"]), ("straighten", table["straighten"])):
            put_back()
            gc.collect()
            best[key] = min(best.get(key, math.inf), call())
    return best


def run_case(name, blend, out):
    """One case, in this Blender: a JSON line of its figures into out."""
    addon, catalog = install()
    obj, chain = set_up(name, blend)
    table, ours = calls(catalog)
    gc.collect()
    # The first Python object made for an element of an edit mesh makes Blender's bmesh
    # module add a slot to every element of its kind (on 10^6 faces, 130 MB for the
    # corners): any add-on written in Python pays it once per edit session, the floor
    # too. It is measured apart, then the add-on's call.
    before = peak_mb()
    touch(obj)
    wrappers = peak_mb() - before
    # Every timed call starts from the chain as made: laid out already, a layout would
    # find nothing to move.
    saved = chain_uvs(obj, chain)
    before = peak_mb()
    table["straighten"]()
    extra = peak_mb() - before
    put_chain_back(obj, saved)
    figures = {"case": name, "uvs": len(chain), "extra_mb": extra, "wrappers_mb": wrappers}
    figures.update(held(obj, chain, table, ours, name == "strip-1e5"))
    figures["fresh"] = fresh(obj, chain, table, saved)
    with open(out, "w") as f:
        json.dump(figures, f)
    addon.remove()


def follow_case(name, blend, out):
    """Straighten on a Follow case, best of three calls without Follow Island, with it
    (its default rings) and, on small grids, with the whole island; the mesh opened from
    its file afresh before each call, since following moves more than the chain."""
    addon, catalog = install()
    n = FOLLOW_CASES[name]
    _, ours = calls(catalog)
    kinds = [("alone", {}), ("follow", {"follow_island": True})]
    if n * n <= WHOLE_UP_TO:
        kinds.append(("whole", {"follow_island": True, "follow_whole": True}))
    best, reports = {}, {}
    for key, props in kinds:
        for _ in range(3):
            obj, chain = set_up(name, blend)
            gc.collect()
            best[key] = min(best.get(key, math.inf), ours("straighten", **props)())
    with open(out, "w") as f:
        json.dump({"case": name, "faces": n * n, "uvs": n + 1, "best": best}, f)
    addon.remove()


def ring(n, shuffled=False):
    """A flat ring of n quads round the origin, its inner border (radius 1) a loop closed
    in UV, laid on a wobbly circle in UV, its outer border (radius 2) round it; the inner
    border selected in UV. Made inner border first, its vertex indices run along the
    loop; shuffled, they do not. (The object, the loop's vertex indices.)"""
    MESHES["clear_scene"]()
    bm = bmesh.new()
    turn = [2 * math.pi * i / n for i in range(n)]
    spots = [(math.cos(t), math.sin(t), 0.0) for t in turn] + [(2 * math.cos(t), 2 * math.sin(t), 0.0) for t in turn]
    order = list(range(len(spots)))
    if shuffled:
        random.Random(1).shuffle(order)
    made = [None] * len(spots)
    for k in order:
        made[k] = bm.verts.new(spots[k])
    inner, outer = made[:n], made[n:]
    layer = bm.loops.layers.uv.new("UVMap")
    for i in range(n):
        j = (i + 1) % n
        bm.faces.new((inner[i], inner[j], outer[j], outer[i]))
    at = {v: k for k, v in enumerate(made)}
    for f in bm.faces:
        for loop in f.loops:
            k = at[loop.vert]
            t = turn[k % n]
            r = 0.2 * (1 + 0.05 * math.sin(7 * t) + 0.002 * (k % 3)) if k < n else 0.4
            loop[layer].uv = (0.5 + r * math.cos(t), 0.5 + r * math.sin(t))
    bm.verts.index_update()
    loop_verts = [v.index for v in inner]
    obj, bm = MESHES["new_object"]("ring", bm)
    layer = bm.loops.layers.uv.active
    on = set(loop_verts)
    for f in bm.faces:
        for loop in f.loops:
            MESHES["set_uv_edge"](loop, layer, loop.vert.index in on and loop.link_loop_next.vert.index in on)
    bmesh.update_edit_mesh(obj.data)
    return obj, loop_verts


LOOP_SIZES = (10 ** 4, 10 ** 5)


def loops(out):
    """The operators of closed loops on the ring, against the floor of the loop's corners:
    per N and order, the floor and each operator's best of three, the ring made afresh for
    each call (a closed loop's layout is not the same work twice)."""
    addon, catalog = install()
    names = [name for name, _ in catalog.OPERATORS if "closed" in catalog.takes(name)]
    _, ours = calls(catalog)
    rows = []
    for n in LOOP_SIZES:
        for shuffled in (False, True):
            best = {}
            for _ in range(3):
                for name in names:
                    # The edit mesh's wrapper held through both, as in the open chains'
                    # warm calls.
                    obj, chain = ring(n, shuffled)
                    bm = bmesh.from_edit_mesh(obj.data)
                    bm.verts.ensure_lookup_table()
                    verts = [bm.verts[i] for i in chain]
                    best["floor"] = min(best.get("floor", math.inf), floor(obj, verts))
                    best[name] = min(best.get(name, math.inf), ours(name)())
                    del bm, verts
            rows.append({"n": n, "shuffled": shuffled, "best": best})
    with open(out, "w") as f:
        json.dump({"names": names, "rows": rows}, f)
    addon.remove()


def own_memory(name, blend, out):
    """The extra peak memory of Blender's own Straighten, its first call, measured as the
    add-on's is (after the same first touch), in a Blender of its own."""
    obj, _ = set_up(name, blend)
    gc.collect()
    touch(obj)
    before = peak_mb()
    result = bpy.ops.uv.align(axis="ALIGN_S")
    extra = peak_mb() - before
    if result != {"FINISHED"}:
        raise SystemExit("error: uv.align did not finish (%s)" % result)
    with open(out, "w") as f:
        json.dump({"own_mb": extra}, f)


def profile(name, operator):
    addon, catalog = install()
    with tempfile.TemporaryDirectory() as work:
        blend = os.path.join(work, name + ".blend")
        make(name, blend)
        set_up(name, blend)
    table, _ = calls(catalog)
    gc.collect()
    p = cProfile.Profile()
    p.runcall(table[operator])
    pstats.Stats(p).sort_stats("tottime").print_stats(18)
    addon.remove()


def label_of(r):
    kind, size, shuffled, sync = CASES[r["case"]]
    label = DESCRIBED[kind] % r["uvs"] if kind == "strip" else DESCRIBED[kind]
    label += ", mesh edges (sync)" if sync else (", UV editor" if kind == "grid" else "")
    return label + (", random order" if shuffled else ", in order")


def cell(t, base):
    return "%7.3f x%4.2f" % (t, t / base) if t / base < 100 else "%7.3f x%4.0f" % (t, t / base)


def in_blender(step, what):
    """Runs one step of the bench in a fresh Blender."""
    done = subprocess.run([bpy.app.binary_path, "-b", "--factory-startup", "--python-exit-code", "1",
                           "--python", os.path.abspath(__file__), "--", ZIP] + step,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.stderr.write(done.stderr)
        raise SystemExit("error: %s failed in its Blender (%s; its output is above)" % (what, step[0]))


def measured(cases, make, measure, what):
    """Each case's figures: its mesh made in a fresh Blender (step make), measured in
    another (step measure), a JSON line each."""
    rows = []
    with tempfile.TemporaryDirectory() as work:
        for name in cases:
            out, blend = os.path.join(work, name + ".json"), os.path.join(work, name + ".blend")
            in_blender([make, name, blend], what + name)
            in_blender([measure, name, blend, out], what + name)
            with open(out) as f:
                rows.append(json.load(f))
    return rows


def follow_table():
    """Follow Island's cost on one grid row, per grid size, each in a fresh Blender."""
    rows = measured(FOLLOW_CASES, "--make", "--follow", "the Follow case ")
    print()
    print("Follow Island: Straighten on one whole grid row, bent by half a row's height, of an n x n grid selected")
    print("in the UV editor (UV sync off, every face shown); seconds, best of 3, the mesh opened afresh for each")
    print("call; x: against Straighten alone; the whole island timed up to %d faces:" % WHOLE_UP_TO)
    print("%10s %6s %12s %22s %22s" % ("faces", "UVs", "straighten", "with Follow Island", "whole island"))
    for r in rows:
        b = r["best"]
        whole = cell(b["whole"], b["alone"]) if "whole" in b else "-"
        print("%10d %6d %12.3f %22s %22s" % (r["faces"], r["uvs"], b["alone"], cell(b["follow"], b["alone"]), whole),
              flush=True)


# name: (the grid's faces a side, the island's: its lower-left block, selected)
GRID_CASES = {"quads-1e5": (316, 316), "quads-1e5-in-1e6": (1000, 316)}


def quad_grid(n, block):
    """A new n x n grid whose lower-left block x block faces are one island selected in the
    UV editor (UV sync off: the other faces are not selected, so not shown), its UVs the
    lattice wobbled by up to 0.3 of a cell, its 3D rows unevenly spaced; the active face
    in the block's middle. The object."""
    np = numpy
    j, i = np.divmod(np.arange((n + 1) ** 2), n + 1)
    co = np.zeros(((n + 1) ** 2, 3), np.float32)
    co[:, 0], co[:, 1] = i / n, (j + 0.3 * np.sin(j * 0.5)) / n
    fj, fi = np.divmod(np.arange(n * n), n)
    base = fj * (n + 1) + fi
    faces = np.stack([base, base + 1, base + n + 2, base + n + 1], axis=1)
    u = (i + 0.3 * np.sin(0.37 * j + 0.11 * i)) / n
    v = (j + 0.3 * np.cos(0.23 * i + 0.05 * j)) / n
    uv = np.stack([u, v], axis=1).astype(np.float32)[faces.ravel()]
    MESHES["clear_scene"]()
    mesh = bpy.data.meshes.new("quads")
    mesh.vertices.add(len(co))
    mesh.vertices.foreach_set("co", co.ravel())
    mesh.loops.add(faces.size)
    mesh.loops.foreach_set("vertex_index", faces.ravel().astype(np.int32))
    mesh.polygons.add(len(faces))
    mesh.polygons.foreach_set("loop_start", np.arange(0, faces.size, 4, dtype=np.int32))
    if not bpy.types.MeshPolygon.bl_rna.properties["loop_total"].is_readonly:  # before 4.0
        mesh.polygons.foreach_set("loop_total", np.full(len(faces), 4, np.int32))
    mesh.update(calc_edges=True)
    mesh.uv_layers.new(name="UVMap").data.foreach_set("uv", uv.ravel())
    obj = bpy.data.objects.new("quads", mesh)
    bpy.context.collection.objects.link(obj)
    bm = MESHES["enter_edit"](obj)
    layer = bm.loops.layers.uv.active
    inside = lambda f: f.index % n < block and f.index // n < block
    bm.faces.ensure_lookup_table()
    if block < n:
        bpy.ops.mesh.select_all(action="DESELECT")
        for f in bm.faces:
            if inside(f):
                f.select = True
    for f in bm.faces:
        MESHES["set_uv_face"](f, layer, inside(f))
    bm.faces.active = bm.faces[(block // 2) * n + block // 2]
    bmesh.update_edit_mesh(obj.data)
    return obj


def grid_case(name, blend, out):
    """Lay Quads on Grid on one grid case, in this Blender: a JSON line of its figures."""
    addon, catalog = install()
    n, block = GRID_CASES[name]
    bpy.ops.wm.open_mainfile(filepath=blend, load_ui=False)
    obj = bpy.data.objects["quads"]
    bpy.context.view_layer.objects.active = obj
    obj.select_set(True)
    bpy.ops.object.mode_set(mode="EDIT")
    bpy.context.scene.tool_settings.use_uv_select_sync = False
    _, ours = calls(catalog)
    lay, lay_follow = ours("grid"), ours("grid", follow_island=True)
    gc.collect()
    before = peak_mb()
    touch(obj)
    wrappers = peak_mb() - before
    bm = bmesh.from_edit_mesh(obj.data)
    layer = bm.loops.layers.uv.active
    island = [f for f in bm.faces if f.select]
    # Follow Island re-flattens rings of faces round the island (8, doubled where a face
    # would flip): the faces within 64 rings are put back too, so that each call starts
    # from the same mesh.
    reach = block + 64
    around = [f for f in bm.faces if not f.select and f.index % n < reach and f.index // n < reach]
    original = [(loop, loop[layer].uv[:]) for f in island + around for loop in f.loops]

    def put_back():
        for loop, uv in original:
            loop[layer].uv = uv
        bmesh.update_edit_mesh(obj.data, loop_triangles=False, destructive=False)

    follow_active_quads = blender_own("follow_active_quads", mode="LENGTH_AVERAGE")
    gc.collect()
    before = peak_mb()
    lay()
    extra = peak_mb() - before
    best = {}
    for _ in range(3):
        for key, call in (("floor", lambda: floor(obj, island, "loops")), ("follow_active_quads", follow_active_quads),
                          ("grid", lay), ("follow", lay_follow)):
            put_back()
            gc.collect()
            best[key] = min(best.get(key, math.inf), call())
    # The operator's steps, each timed apart on the same selection.
    grid = importlib.import_module(addon.module).grid
    lib = importlib.import_module(addon.module).library.Library.get(bpy.context)
    steps = {}
    for _ in range(3 if hasattr(grid, "Faces") else 0):
        put_back()
        t = time.perf_counter()
        picked = grid.Faces.read(bm, layer, False, True)
        t1 = time.perf_counter()
        ids, firsts = grid.number(picked.vertex, picked.uv)
        t2 = time.perf_counter()
        offset = numpy.cumsum(picked.size, dtype=numpy.int64) - picked.size
        quads = ids[offset[:, None] + numpy.arange(4)]
        uvs = picked.uv[firsts]
        co = picked.positions[picked.vertex[firsts]] if picked.positions is not None else None
        t3 = time.perf_counter()
        lib.layout_on_grid(uvs, quads, co, 1.0, None, "axes", island_of=numpy.empty(len(firsts), numpy.int32))
        t4 = time.perf_counter()
        for key, took in (("read", t1 - t), ("number", t2 - t1), ("layout", t4 - t3)):
            steps[key] = min(steps.get(key, math.inf), took)
        del picked
    with open(out, "w") as f:
        json.dump({"case": name, "faces": n * n, "quads": len(island), "extra_mb": extra, "wrappers_mb": wrappers,
                   "best": best, "steps": steps}, f)
    addon.remove()


def grid_table():
    """Lay Quads on Grid against the floor and Follow Active Quads, each case in fresh Blenders."""
    rows = measured(GRID_CASES, "--make-grid", "--grid", "the grid case ")
    print()
    print("Lay Quads on Grid on one island of quads selected in the UV editor (UV sync off), alone and in a")
    print("larger mesh (its other faces not selected); seconds, best of 3 warm calls, the UVs put back before")
    print("each; x: against the floor (every corner of the island read and written once through bmesh); FAQ:")
    print("Blender's own Follow Active Quads (LENGTH_AVERAGE); FAQ/ours: how many times faster ours is; +MB:")
    print("the extra peak memory of the operator's first call, in a fresh Blender (bmesh +MB: the first")
    print("Python touch of the edit mesh before it); then the operator's steps apart (reading the selection,")
    print("numbering its UVs, the C++ layout) and the layout's share of the call; last, the operator with")
    print("Follow Island on (x: against it off; alone, the island has nothing round it to follow):")
    print("%-30s %8s %8s %14s %14s %9s %6s %9s %7s %7s %7s %6s %14s" % (
        "case", "quads", "floor", "FAQ", "ours", "FAQ/ours", "+MB", "bmesh +MB", "read", "number", "layout",
        "share", "Follow Island"))
    for r in rows:
        b, st = r["best"], r["steps"]
        label = "%d quads%s" % (r["quads"], "" if r["faces"] == r["quads"] else " in %d faces" % r["faces"])
        parts = tuple("%7.3f" % st[k] if k in st else "%7s" % "-" for k in ("read", "number", "layout"))
        share = "%5.0f%%" % (100 * st["layout"] / b["grid"]) if st else "%6s" % "-"
        print("%-30s %8d %8.4f %14s %14s %9s %6.0f %9.0f %s %s %s %s %14s" % ((
            label, r["quads"], b["floor"], cell(b["follow_active_quads"], b["floor"]), cell(b["grid"], b["floor"]),
            "x%.2f" % (b["follow_active_quads"] / b["grid"]), r["extra_mb"], r["wrappers_mb"]) + parts
            + (share, cell(b["follow"], b["grid"]))), flush=True)


def main():
    print("Blender %s" % bpy.app.version_string)
    if args[1:2] == ["--make-grid"]:
        obj = quad_grid(*GRID_CASES[args[2]])
        bpy.ops.object.mode_set(mode="OBJECT")
        bpy.ops.wm.save_as_mainfile(filepath=args[3], check_existing=False)
        return
    if args[1:2] == ["--grid"]:
        grid_case(args[2], args[3], args[4])
        return
    if args[1:2] == ["--profile-grid"]:
        addon, catalog = install()
        quad_grid(*GRID_CASES[args[2]])
        _, ours = calls(catalog)
        lay = ours("grid")
        bm = bmesh.from_edit_mesh(bpy.context.object.data)
        layer = bm.loops.layers.uv.active
        original = [(loop, loop[layer].uv[:]) for f in bm.faces if f.select for loop in f.loops]
        lay()
        for loop, uv in original:
            loop[layer].uv = uv
        p = cProfile.Profile()
        p.runcall(lay)
        pstats.Stats(p).sort_stats("tottime").print_stats(14)
        addon.remove()
        return
    if args[1:2] == ["--grid-only"]:
        grid_table()
        return
    if args[1:2] == ["--make"]:
        make(args[2], args[3])
        return
    if args[1:2] == ["--case"]:
        run_case(args[2], args[3], args[4])
        return
    if args[1:2] == ["--own-memory"]:
        own_memory(args[2], args[3], args[4])
        return
    if args[1:2] == ["--loops"]:
        loops(args[2])
        return
    if args[1:2] == ["--follow"]:
        follow_case(args[2], args[3], args[4])
        return
    if args[1:2] == ["--profile"]:
        profile(args[2], args[3])
        return
    if args[1:2] == ["--follow-only"]:
        follow_table()
        return
    names = args[1:] or list(CASES)
    results = []
    with tempfile.TemporaryDirectory() as work:
        for name in names:
            out, blend = os.path.join(work, name + ".json"), os.path.join(work, name + ".blend")
            own = os.path.join(work, name + "-own.json")
            # A fresh Blender makes the case's mesh, another measures it, and a third
            # Blender's own Straighten's memory, so that each peak is its call's alone.
            for step in (["--make", name, blend], ["--case", name, blend, out], ["--own-memory", name, blend, own]):
                done = subprocess.run([bpy.app.binary_path, "-b", "--factory-startup", "--python-exit-code", "1",
                                       "--python", os.path.abspath(__file__), "--", ZIP] + step,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                if done.returncode != 0:
                    sys.stderr.write(done.stderr)
                    raise SystemExit("error: the bench case %s failed in its Blender (%s; its output is above)"
                                     % (name, step[0]))
            os.remove(blend)
            with open(out) as f:
                results.append(json.load(f))
            with open(own) as f:
                results[-1].update(json.load(f))
            print("  %s measured" % name, flush=True)
    others = [n for n in results[0]["best"] if n not in ("floor", "own", "straighten")]
    print("seconds, best of 3 warm calls; x: against the floor (floor column), Blender's own Straighten")
    print("(own column) and the add-on's Straighten (the other operators); +MB: the extra peak memory")
    print("of the add-on's Straighten, first call, and own +MB Blender's own Straighten's, each in a fresh")
    print("Blender; bmesh +MB: before either, what the first Python objects for the edit mesh's elements cost")
    print("(Blender's bmesh module gives every element of a kind a slot: any Python add-on, the floor too)")
    print("%-52s %8s %14s %14s %8s %8s %8s %9s " % ("case", "floor", "own x floor", "straighten", "x own", "+MB",
                                                     "own +MB", "bmesh +MB") + " ".join("%14s" % n for n in others))
    for r in results:
        label = label_of(r)
        b = r["best"]
        print("%-52s %8.4f %14s %14s %8s %8.0f %8.0f %9.0f " % (
            label, b["floor"], cell(b["own"], b["floor"]), cell(b["straighten"], b["floor"]),
            "x%.2f" % (b["straighten"] / b["own"]), r["extra_mb"], r["own_mb"], r["wrappers_mb"])
            + " ".join("%14s" % cell(b[n], b["straighten"]) for n in others), flush=True)
    print()
    print("the same, each call on its own (nothing of the edit mesh held between calls, as an artist's")
    print("calls come: every Python call, the floor's too, makes the elements' bmesh slots anew)")
    print("%-52s %8s %14s %14s %8s" % ("case", "floor", "own x floor", "straighten", "x own"))
    for r in results:
        b = r["fresh"]
        print("%-52s %8.4f %14s %14s %8s" % (
            label_of(r), b["floor"], cell(b["own"], b["floor"]), cell(b["straighten"], b["floor"]),
            "x%.2f" % (b["straighten"] / b["own"])), flush=True)
    if not args[1:]:
        with tempfile.TemporaryDirectory() as work:
            out = os.path.join(work, "loops.json")
            done = subprocess.run([bpy.app.binary_path, "-b", "--factory-startup", "--python-exit-code", "1",
                                   "--python", os.path.abspath(__file__), "--", ZIP, "--loops", out],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if done.returncode != 0:
                sys.stderr.write(done.stderr)
                raise SystemExit("error: the closed-loop bench failed in its Blender (its output is above)")
            with open(out) as f:
                looped = json.load(f)
        print()
        print("one loop closed in UV on a ring of N quads (N UVs), the operators of closed loops against the floor")
        print("of the loop's corners (x), best of 3, the ring made afresh for each call and its wrapper held;")
        print("in order, then walked:")
        print("%8s %10s %8s " % ("N", "order", "floor") + " ".join("%16s" % n for n in looped["names"]))
        for row in looped["rows"]:
            b = row["best"]
            print("%8d %10s %8.4f " % (row["n"], "walked" if row["shuffled"] else "in order", b["floor"])
                  + " ".join("%16s" % cell(b[n], b["floor"]) for n in looped["names"]), flush=True)
    if not args[1:]:
        follow_table()
        grid_table()
    for r in results:
        if "follow" in r:
            f = r["follow"]
            print()
            print("Follow Island on the strip of %d UVs (Blender's unwrap, reported apart): straighten %.3f s, "
                  "with Follow Island %.3f s (+%.3f s); one unwrap of the strip %.3f s"
                  % (r["uvs"], f["straighten"], f["with follow"], f["with follow"] - f["straighten"], f["one unwrap"]))


main()
