"""arcuv UV tools: smooth, straighten, align, lay on an arc and propagate a selected UV
edge chain, with the arcuv library doing the geometry.

Select one open chain of edges (edit mode, in the 3D viewport or the UV editor with UV
sync selection), then use UV > arcuv in the UV editor. Every operator can be undone.
The library is found through the add-on's preferences, the ARCUV_LIBRARY setting, or
beside the arcuv Python package.
"""

bl_info = {
    "name": "arcuv UV tools",
    "author": "The arcuv authors",
    "version": (1, 0, 0),
    "blender": (3, 4, 0),
    "location": "UV Editor > UV > arcuv",
    "description": "Smooth, straighten, align, lay on an arc and propagate UV edge chains",
    "category": "UV",
}

import os
import sys

import bmesh
import bpy

try:
    import arcuv
except ImportError:  # running from a checkout: the package lives in ../python
    sys.path.append(os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                 "python"))
    import arcuv

_UV_EPS = 1e-6


class ChainError(Exception):
    """The selection is not one open chain of edges."""


def _library(context):
    prefs = context.preferences.addons.get(__name__)
    path = prefs.preferences.library_path if prefs else ""
    return arcuv.load(bpy.path.abspath(path) if path else None)


def ordered_chain(bm):
    """The selected edges' vertices in chain order, or ChainError with what is wrong."""
    bm.verts.index_update()
    edges = [e for e in bm.edges if e.select]
    if not edges:
        raise ChainError("select one open chain of edges (nothing is selected)")
    links = {}
    for e in edges:
        for v in e.verts:
            links.setdefault(v, []).append(e)
    branches = sum(1 for v, es in links.items() if len(es) > 2)
    if branches:
        raise ChainError("select one open chain of edges (the selection branches at %d vertices)" % branches)
    # The chain runs from the end with the lower vertex index, so a selection always gives
    # the same layout.
    ends = sorted((v for v, es in links.items() if len(es) == 1), key=lambda v: v.index)
    if not ends:
        raise ChainError("select one open chain of edges (the selection is a closed loop)")
    chain, seen, v, prev = [ends[0]], set(), ends[0], None
    while True:
        nxt = [e for e in links[v] if e is not prev and e not in seen]
        if not nxt:
            break
        prev = nxt[0]
        seen.add(prev)
        v = prev.other_vert(v)
        chain.append(v)
    if len(seen) != len(edges):
        raise ChainError("select one open chain of edges (the selection is in %d pieces)" % (len(ends) // 2))
    return chain


def chain_loops(chain, uv_layer):
    """For each chain vertex, the face corners that carry its UV on the chain's side of
    any seam: the corners of the faces along the chain edges, and every other corner of
    the vertex with the same UV."""
    corners = []
    for i, v in enumerate(chain):
        neighbours = [chain[j] for j in (i - 1, i + 1) if 0 <= j < len(chain)]
        ref = None
        for loop in v.link_loops:
            if any(loop.face in e.link_faces for e in v.link_edges if e.other_vert(v) in neighbours):
                ref = loop
                break
        if ref is None:
            ref = v.link_loops[0] if v.link_loops else None
        if ref is None:
            raise ChainError("every chain vertex needs a face with UVs")
        uv = ref[uv_layer].uv.copy()
        corners.append((uv, [loop for loop in v.link_loops if (loop[uv_layer].uv - uv).length <= _UV_EPS]))
    return corners


class _ChainOperator:
    bl_options = {"REGISTER", "UNDO"}

    @classmethod
    def poll(cls, context):
        obj = context.edit_object
        return obj is not None and obj.type == "MESH"

    def arrange(self, lib, uvs, positions):
        raise NotImplementedError

    def execute(self, context):
        obj = context.edit_object
        bm = bmesh.from_edit_mesh(obj.data)
        uv_layer = bm.loops.layers.uv.active
        if uv_layer is None:
            self.report({"ERROR"}, "arcuv: the mesh has no UV map")
            return {"CANCELLED"}
        try:
            chain = ordered_chain(bm)
            if len(chain) < 2:
                raise ChainError("select one open chain of edges")
            corners = chain_loops(chain, uv_layer)
            lib = _library(context)
            uvs = [(uv.x, uv.y) for uv, _ in corners]
            world = obj.matrix_world
            positions = [tuple(world @ v.co) for v in chain]
            result = self.arrange(lib, uvs, positions)
        except ChainError as e:
            self.report({"ERROR"}, "arcuv: %s" % e)
            return {"CANCELLED"}
        except (ValueError, arcuv.ArcuvError) as e:
            self.report({"ERROR"}, "arcuv: %s" % e)
            return {"CANCELLED"}
        for (_, loops), (u, v) in zip(corners, result):
            for loop in loops:
                loop[uv_layer].uv = (u, v)
        bmesh.update_edit_mesh(obj.data)
        return {"FINISHED"}


class UV_OT_arcuv_smooth(_ChainOperator, bpy.types.Operator):
    """Slide the chain's interior UVs along their own path, spaced by the 3D edge lengths"""
    bl_idname = "uv.arcuv_smooth"
    bl_label = "Smooth Chain"
    weight: bpy.props.FloatProperty(name="Weight", description="0 spaces evenly, 1 follows the 3D edge lengths",
                                    default=1.0, min=0.0, max=1.0, subtype="FACTOR")

    def arrange(self, lib, uvs, positions):
        return lib.smooth(uvs, positions, self.weight)


class UV_OT_arcuv_straighten(_ChainOperator, bpy.types.Operator):
    """Lay the chain evenly on the straight line between its ends"""
    bl_idname = "uv.arcuv_straighten"
    bl_label = "Straighten Chain"

    def arrange(self, lib, uvs, positions):
        return lib.straighten(len(uvs), uvs[0], uvs[-1])


class UV_OT_arcuv_align(_ChainOperator, bpy.types.Operator):
    """Straighten the chain onto the nearer axis through the midpoint of its ends"""
    bl_idname = "uv.arcuv_align"
    bl_label = "Align Chain to Axis"

    def arrange(self, lib, uvs, positions):
        return lib.auto_align(len(uvs), uvs[0], uvs[-1])[0]


class UV_OT_arcuv_arc(_ChainOperator, bpy.types.Operator):
    """Lay the chain evenly on the arc through its first, middle and last UVs"""
    bl_idname = "uv.arcuv_arc"
    bl_label = "Lay Chain on Arc"

    def arrange(self, lib, uvs, positions):
        return lib.layout_on_arc(uvs)


class UV_OT_arcuv_propagate(_ChainOperator, bpy.types.Operator):
    """Shift the chain towards a reference point (the 2D cursor) by step/steps of its distance"""
    bl_idname = "uv.arcuv_propagate"
    bl_label = "Propagate Chain"
    steps: bpy.props.IntProperty(name="Steps", default=4, min=1)
    step: bpy.props.IntProperty(name="Step", default=1)
    reference: bpy.props.FloatVectorProperty(name="Reference", size=2, default=(0.5, 0.5),
                                             description="The point to move towards (default: the 2D cursor)")

    def invoke(self, context, event):
        space = context.space_data
        if space is not None and space.type == "IMAGE_EDITOR":
            self.reference = space.cursor_location
        return self.execute(context)

    def arrange(self, lib, uvs, positions):
        return lib.propagate(uvs, tuple(self.reference), self.steps, self.step)


class ArcuvPreferences(bpy.types.AddonPreferences):
    bl_idname = __name__
    library_path: bpy.props.StringProperty(name="arcuv library", subtype="FILE_PATH",
                                           description="libarcuv64.so or arcuv64.dll; empty: ARCUV_LIBRARY")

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


OPERATORS = [UV_OT_arcuv_smooth, UV_OT_arcuv_straighten, UV_OT_arcuv_align, UV_OT_arcuv_arc,
             UV_OT_arcuv_propagate]
CLASSES = OPERATORS + [ArcuvPreferences, UV_MT_arcuv]


def register():
    for cls in CLASSES:
        bpy.utils.register_class(cls)
    bpy.types.IMAGE_MT_uvs.append(_menu)


def unregister():
    bpy.types.IMAGE_MT_uvs.remove(_menu)
    for cls in reversed(CLASSES):
        bpy.utils.unregister_class(cls)
