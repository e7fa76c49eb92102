"""Reading an edit mesh in bulk, for the chains (chains.MeshArrays) and the grids
(grid.Faces) alike.

An edit mesh's data cannot be copied out in bulk: in edit mode a mesh's UV maps read as
empty. What is read in bulk is read from the edit mesh written to a new mesh (written()),
through a Reader, which takes each array the quickest way this Blender keeps it and in
its smallest type. shown_test() says which faces the UV editor shows, edit_meshes() which
meshes a call works on.
"""

import contextlib

import bmesh
import bpy

try:
    import numpy
except ImportError:  # Blender's own builds bundle NumPy; Debian's Blender leaves it to python3-numpy
    numpy = None

NO_NUMPY = ("the add-on needs NumPy, which Blender's own builds carry; with a Blender from a Linux "
            "distribution install its NumPy package (Debian and Ubuntu: sudo apt install python3-numpy)")


def edit_meshes(context):
    """([(object, its edit mesh)] for every mesh in edit mode, once per mesh; how many of
    them have no UV map)."""
    meshes = [(obj, bmesh.from_edit_mesh(obj.data)) for obj in context.objects_in_mode_unique_data
              if obj.type == "MESH"]
    return meshes, sum(bm.loops.layers.uv.active is None for _, bm in meshes)


def shown_test(sync):
    """Whether the UV editor shows a face: with UV sync on every face not hidden, with it
    off only the selected ones."""
    if sync:
        return lambda face: not face.hide
    return lambda face: face.select and not face.hide


@contextlib.contextmanager
def written(bm):
    """The edit mesh bm written to a new mesh, to read: in edit mode a mesh's UV maps read
    as empty, and the new one is not in edit mode. The object's own mesh is left as it
    is; the new one is removed afterwards."""
    mesh = bpy.data.meshes.new(".arcuv read")
    try:
        bm.to_mesh(mesh)
        yield mesh
    finally:
        bpy.data.meshes.remove(mesh)


class Reader:
    """One mesh's arrays, read the quickest way its Blender keeps them. A mesh that keeps
    its corners as generic attributes (.corner_vert: the 4.x and 5.x Blenders), or its
    hide and select flags (from 3.4), has arrays that copy out many times faster than
    element by element, which grows slower with each release (bench/blender_bench.py's
    grid table times the reading on each generation); a flag's attribute is made on its
    first use, so none means none set. Older meshes are read through the elements'
    properties."""

    def __init__(self, mesh):
        self.mesh = mesh
        self.attribute = get = mesh.attributes.get
        self.generic = get(".corner_vert") is not None
        # The hide and select flags became attributes first (3.4): a mesh holding any of
        # them holds them all so; one holding none has none set, as its elements say too.
        self.flag_attributes = self.generic or any(
            get(name) is not None for name in (".select_vert", ".select_edge", ".select_poly",
                                               ".hide_vert", ".hide_edge", ".hide_poly"))

    def ints(self, name, seq, prop, n):
        attr = self.attribute(name) if self.generic else None
        if attr is None:
            return _get(seq, prop, n, numpy.int32)
        # An int attribute copies out whole into a buffer of its own type, twenty times
        # faster than into the unsigned one the element properties want.
        out = numpy.empty(n, numpy.int32)
        attr.data.foreach_get("value", out)
        return out

    def flags(self, name, seq, prop, n):
        if not self.flag_attributes:
            return _get(seq, prop, n, bool)
        attr = self.attribute(name)
        return _get(attr.data, "value", n, bool) if attr is not None else numpy.zeros(n, bool)

    @staticmethod
    def elements(seq, prop, n, dtype):
        return _get(seq, prop, n, dtype)

    def uv_layer_of(self, bm, uv_layer):
        """The written mesh's copy of the edit mesh's UV map uv_layer, once the copy is
        seen to match the edit mesh."""
        mesh = self.mesh
        layer = mesh.uv_layers.get(uv_layer.name)
        if layer is None or len(mesh.polygons) != len(bm.faces) or len(mesh.vertices) != len(bm.verts) \
                or len(layer.data) != len(mesh.loops):
            raise RuntimeError("the mesh written from edit mode does not match the edit mesh")
        return layer

    def face_runs(self):
        """Per face, where its corners start and how many it has (int32 arrays)."""
        mesh = self.mesh
        nl, nf = len(mesh.loops), len(mesh.polygons)
        start = _get(mesh.polygons, "loop_start", nf, numpy.int32)
        if self.generic:  # the faces' corners lie in face order, one run each
            return start, numpy.diff(numpy.r_[start, numpy.int32(nl)]).astype(numpy.int32)
        return start, _get(mesh.polygons, "loop_total", nf, numpy.int32)

    def uvs(self, layer):
        """Every corner's UV in the UV map layer, as an (n, 2) float32 array: from 4.0 from
        the map's own array, before through its elements."""
        n = len(self.mesh.loops)
        seq, prop = (layer.uv, "vector") if hasattr(layer, "uv") else (layer.data, "uv")
        return _get(seq, prop, n, numpy.float32, 2).reshape(n, 2)

    def pins(self, layer):
        """Every corner's pin flag in the UV map layer: from 4.0 the map's own array."""
        n = len(self.mesh.loops)
        if hasattr(layer, "pin"):
            return self.layer_flags(layer.pin, n)
        return _get(layer.data, "pin_uv", n, bool)

    def positions(self):
        """Every vertex's object-space position, an (n, 3) float32 array."""
        mesh = self.mesh
        nv = len(mesh.vertices)
        co = self.attribute("position") if self.generic else None
        return _get(co.data if co else mesh.vertices, "vector" if co else "co", nv, numpy.float32, 3).reshape(nv, 3)

    def layer_flags(self, values, n):
        """A UV map's flag array (4.0 and later: pin, edge_selection), empty until first set."""
        if not len(values):
            return numpy.zeros(n, bool)
        if len(values) != n:
            raise RuntimeError("the UV map's flags do not match its corners")
        return _get(values, "value", n, bool)


def _get(seq, name, n, dtype, width=1):
    if dtype is numpy.int32:
        # Blender copies int properties (indices, counts: never negative) ten times faster
        # into an unsigned buffer than into a signed one; the bits are the same.
        out = numpy.empty(n * width, numpy.uint32)
        seq.foreach_get(name, out)
        return out.view(numpy.int32)
    out = numpy.empty(n * width, dtype)
    seq.foreach_get(name, out)
    return out
