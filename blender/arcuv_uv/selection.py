"""The UV editor's selection as each Blender generation keeps it, read the way its own UV
operators read it, and held and given back exactly.

Before 5.0 each UV map holds a select flag per face corner (BMLoopUV.select_edge), and
with UV sync selection on the mesh's selected edges are the selection. From 5.0 the UV
selection belongs to the corner itself (BMLoop.uv_select_edge, BMFace.uv_select; the
mesh attributes .uv_select_*), and is kept per UV in sync mode too: there it is what the
user selected while BMesh.uv_select_sync_valid holds (a selection made in the UV
editor), and the mesh's edges are when it does not (one made in the 3D viewport).
Which generation this is, is told by the API it has, never by its version number.
"""

import bmesh
import bpy

# Blender 5.0's corner-level UV selection.
PER_CORNER = hasattr(bmesh.types.BMLoop, "uv_select_edge")


def uses_uv_selection(bm, sync):
    """Whether the chains are the UV edges selected in the UV editor (else the mesh's
    selected edges, every side of each)."""
    if not sync:
        return True
    return PER_CORNER and bm.uv_select_sync_valid


def corner_array(read, layer, n):
    """Per corner, whether the UV edge from it to the next corner of its face is selected
    in the UV editor (whether its face is shown is the caller's to check), as a bool
    array from a mesh not in edit mode, through its mesh.Reader."""
    if PER_CORNER:
        return read.flags(".uv_select_edge", None, None, n)
    if hasattr(layer, "edge_selection"):  # 4.x: the UV map's own array
        return read.layer_flags(layer.edge_selection, n)
    return read.elements(layer.data, "select_edge", n, bool)


def corner_vertex_array(read, layer, n):
    """Per corner, whether its UV is selected in the UV editor, as corner_array reads the
    UV edges'."""
    if PER_CORNER:
        return read.flags(".uv_select_vert", None, None, n)
    if hasattr(layer, "vertex_selection"):  # 4.x
        return read.layer_flags(layer.vertex_selection, n)
    return read.elements(layer.data, "select", n, bool)


def face_array(read, n):
    """Per face, whether 5.x's UV editor has it selected (BMFace.uv_select)."""
    return read.flags(".uv_select_face", None, None, n)


class Held:
    """The whole selection of one edit mesh, to give back exactly after a step that must
    change it (the unwrap works on the selected faces): the mesh's selected vertices,
    edges and faces and its selection history, and from 5.0 uv_select_sync_valid, which
    select-all clears. (The UV editor's own flags per corner and face are left as they
    are by selecting and deselecting mesh elements, one by one or all at once, on every
    generation, with UV sync on or off; the tests hold them to that.) Setting a face
    selects its edges and vertices too, so the mesh selection is given back from vertices
    up. A mesh whose every element is selected (the UV editor's usual view with sync off:
    each face shown) is only counted, through its mesh's totals, and given back whole."""

    def __init__(self, bm, mesh=None):
        self.bm = bm
        self.whole = mesh is not None and (mesh.total_vert_sel, mesh.total_edge_sel, mesh.total_face_sel) == (
            len(bm.verts), len(bm.edges), len(bm.faces))
        if not self.whole:
            self.verts = [v for v in bm.verts if v.select]
            self.edges = [e for e in bm.edges if e.select]
            self.faces = [f for f in bm.faces if f.select]
        self.history = bm.select_history[:]
        self.valid = bm.uv_select_sync_valid if PER_CORNER else None

    @staticmethod
    def restore_all(held):
        """Gives back every held selection of the meshes in edit mode, in the context it
        was held in: clears theirs, then gives each its own."""
        selected = all(h.whole for h in held)
        # One call selects every element of every mesh, where that is what each held.
        bpy.ops.mesh.select_all(action="SELECT" if selected else "DESELECT")
        for h in held:
            h.restore(selected)

    def restore(self, selected=False):
        """Gives it back into a mesh whose selection has been cleared (selected: or
        whose every element has been selected again, as it was)."""
        bm = self.bm
        if not self.whole:
            for seq in (self.verts, self.edges, self.faces):
                for elem in seq:
                    elem.select = True
        elif not selected:
            for seq in (bm.verts, bm.edges, bm.faces):
                for elem in seq:
                    elem.select = True
        bm.select_history.clear()
        for elem in self.history:
            bm.select_history.add(elem)
        if self.valid is not None:
            bm.uv_select_sync_valid = self.valid
