"""Headless Blender test of the arcuv UV tools add-on:

    blender -b --factory-startup --python-exit-code 1 --python blender/tests/test_in_blender.py -- [SVG_DIR]

Builds a strip of quads with known UVs, selects its bottom edge chain, runs every
operator and holds the chain's new UVs against the Python binding called directly.
ARCUV_LIBRARY names the library. With SVG_DIR, writes the UV layout before and after
smoothing there as SVG.
"""
import array
import math
import os
import sys
import unittest

import bmesh
import bpy

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))                # the add-on
sys.path.insert(0, os.path.join(HERE, "..", "..", "python"))  # the binding

import arcuv  # noqa: E402
import arcuv_uv  # noqa: E402

SVG_DIR = sys.argv[sys.argv.index("--") + 1] if "--" in sys.argv[:-1] else None

# A strip of 7 x 2 vertices. The bottom row is the chain: its 3D spacing is uneven, its
# UVs wander a little around an even row.
XS = [0.0, 0.3, 1.2, 1.5, 2.7, 3.0, 4.0]
BOTTOM_UV = [(0.10, 0.20), (0.22, 0.23), (0.35, 0.21), (0.47, 0.26), (0.61, 0.22), (0.73, 0.24), (0.90, 0.20)]


def build_strip():
    mesh = bpy.data.meshes.new("strip")
    obj = bpy.data.objects.new("strip", mesh)
    bpy.context.collection.objects.link(obj)
    bpy.context.view_layer.objects.active = obj
    obj.select_set(True)
    bm = bmesh.new()
    bottom = [bm.verts.new((x, 0.0, 0.1 * x * x)) for x in XS]
    top = [bm.verts.new((x, 1.0, 0.1 * x * x)) for x in XS]
    uv_layer = bm.loops.layers.uv.new("UVMap")
    for i in range(len(XS) - 1):
        face = bm.faces.new((bottom[i], bottom[i + 1], top[i + 1], top[i]))
        for loop in face.loops:
            k = (bottom + top).index(loop.vert)
            u, v = BOTTOM_UV[k % len(XS)]
            loop[uv_layer].uv = (u, v + (0.5 if k >= len(XS) else 0.0))
    bm.to_mesh(mesh)
    bm.free()
    bpy.ops.object.mode_set(mode="EDIT")
    return obj


def select_edges(obj, pick):
    bm = bmesh.from_edit_mesh(obj.data)
    for e in bm.edges:
        e.select_set(False)
    for v in bm.verts:
        v.select_set(False)
    for e in bm.edges:
        if pick(e):
            e.select_set(True)
    bm.select_flush_mode()
    bmesh.update_edit_mesh(obj.data)


def on_bottom(e):
    return all(v.co.y == 0.0 for v in e.verts)


def reset_uvs(obj):
    bm = bmesh.from_edit_mesh(obj.data)
    uv_layer = bm.loops.layers.uv.active
    for face in bm.faces:
        for loop in face.loops:
            k = loop.vert.index
            u, v = BOTTOM_UV[k % len(XS)]
            loop[uv_layer].uv = (u, v + (0.5 if k >= len(XS) else 0.0))
    bmesh.update_edit_mesh(obj.data)


def chain_uvs(obj):
    """The bottom row's UVs in order, and a check that every corner of a vertex agrees."""
    bm = bmesh.from_edit_mesh(obj.data)
    uv_layer = bm.loops.layers.uv.active
    bm.verts.ensure_lookup_table()
    out = []
    for k in range(len(XS)):
        uvs = {tuple(loop[uv_layer].uv) for loop in bm.verts[k].link_loops}
        assert len(uvs) == 1, "the corners of vertex %d disagree: %s" % (k, uvs)
        out.append(uvs.pop())
    return out


def top_uvs(obj):
    bm = bmesh.from_edit_mesh(obj.data)
    uv_layer = bm.loops.layers.uv.active
    bm.verts.ensure_lookup_table()
    return [tuple(bm.verts[len(XS) + k].link_loops[0][uv_layer].uv) for k in range(len(XS))]


def f32(values):
    return [tuple(array.array("f", p)) for p in values]


class AddonOnAStrip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        bpy.ops.wm.read_factory_settings(use_empty=True)
        arcuv_uv.register()
        cls.obj = build_strip()
        cls.lib = arcuv.load()
        cls.positions = [(x, 0.0, 0.1 * x * x) for x in XS]

    @classmethod
    def tearDownClass(cls):
        arcuv_uv.unregister()

    def setUp(self):
        reset_uvs(self.obj)
        select_edges(self.obj, on_bottom)
        self.before = chain_uvs(self.obj)
        self.top_before = top_uvs(self.obj)

    def check(self, result, want):
        self.assertEqual(result, {"FINISHED"})
        self.assertEqual(chain_uvs(self.obj), f32(want))
        self.assertEqual(top_uvs(self.obj), self.top_before, "only the chain's UVs move")

    def test_smooth(self):
        for weight in (1.0, 0.0, 0.5):
            with self.subTest(weight=weight):
                reset_uvs(self.obj)
                if SVG_DIR and weight == 1.0:
                    bpy.ops.uv.export_layout(filepath=os.path.join(SVG_DIR, "blender-before.svg"), mode="SVG",
                                             size=(640, 640), export_all=True)
                want = self.lib.smooth(self.before, self.positions, weight)
                self.check(bpy.ops.uv.arcuv_smooth(weight=weight), want)
                if SVG_DIR and weight == 1.0:
                    bpy.ops.uv.export_layout(filepath=os.path.join(SVG_DIR, "blender-after.svg"), mode="SVG",
                                             size=(640, 640), export_all=True)

    def test_straighten_and_align(self):
        n = len(self.before)
        self.check(bpy.ops.uv.arcuv_straighten(), self.lib.straighten(n, self.before[0], self.before[-1]))
        reset_uvs(self.obj)
        self.check(bpy.ops.uv.arcuv_align(), self.lib.auto_align(n, self.before[0], self.before[-1])[0])

    def test_lay_on_arc(self):
        self.check(bpy.ops.uv.arcuv_arc(), self.lib.layout_on_arc(self.before))

    def test_propagate(self):
        want = self.lib.propagate(self.before, (0.5, 0.6), 4, 1)
        self.check(bpy.ops.uv.arcuv_propagate(steps=4, step=1, reference=(0.5, 0.6)), want)

    def test_a_selection_that_is_not_one_open_chain_is_refused(self):
        cases = [
            ("a branch", lambda e: on_bottom(e) or all(abs(v.co.x - 1.2) < 1e-6 for v in e.verts)),
            ("a closed loop", lambda e: all(v.co.x < 0.31 for v in e.verts)),
            ("two pieces", lambda e: on_bottom(e) and not any(v.co.x == 1.5 for v in e.verts)),
            ("nothing", lambda e: False),
        ]
        for what, pick in cases:
            with self.subTest(what):
                reset_uvs(self.obj)
                select_edges(self.obj, pick)
                with self.assertRaises(RuntimeError) as caught:  # the operator reports an error
                    bpy.ops.uv.arcuv_straighten()
                self.assertIn("select one open chain of edges", str(caught.exception))
                select_edges(self.obj, on_bottom)
                self.assertEqual(chain_uvs(self.obj), self.before, "a refused selection changes nothing")

    def test_operators_are_undoable(self):
        for op in arcuv_uv.OPERATORS:
            self.assertIn("UNDO", op.bl_options)


def main():
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(AddonOnAStrip)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        raise SystemExit(1)


main()
