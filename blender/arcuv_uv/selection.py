"""The UV editor's selection as each Blender generation keeps it, read the way its own UV
operators read it.

Before 5.0 each UV map holds a select flag per face corner (BMLoopUV.select_edge), and
with UV sync selection on the mesh's selected edges are the selection. From 5.0 the UV
selection belongs to the corner itself (BMLoop.uv_select_edge, BMFace.uv_select; the
mesh attributes .uv_select_*), and is kept per UV in sync mode too: there it is what the
user selected while BMesh.uv_select_sync_valid holds (a selection made in the UV
editor), and the mesh's edges are when it does not (one made in the 3D viewport).
Which generation this is, is told by the API it has, never by its version number.
"""

import bmesh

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


def selected_uv_test(bm, layer, sync):
    """Whether a corner's UV is selected (a test of one corner): with UV sync off the UV
    editor's flag; with it on, the mesh's selected vertices, or from 5.0 the UV editor's
    own selection where it was made there."""
    if not uses_uv_selection(bm, sync):
        return lambda loop: loop.vert.select
    if PER_CORNER:
        return lambda loop: loop.uv_select_vert
    return lambda loop: loop[layer].select
