"""Scene set-up shared by the test scripts and the Blender bench: a mesh of their own in
edit mode and the UV edges they select. Loaded by path, as install.py is:

    meshes = runpy.run_path(os.path.join(os.path.dirname(__file__), "meshes.py"))
"""
import math

import bmesh
import bpy
import mathutils

# Blender 5.0 keeps the UV selection on the face corner, and per UV with sync on too.
PER_CORNER = hasattr(bmesh.types.BMLoop, "uv_select_edge")


def clear_scene():
    if bpy.context.mode != "OBJECT":
        bpy.ops.object.mode_set(mode="OBJECT")
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    for mesh in list(bpy.data.meshes):
        bpy.data.meshes.remove(mesh)


def enter_edit(obj):
    """The object active and in edit mode, UV sync selection off and every face selected,
    so that the UV editor shows them all; its edit mesh."""
    bpy.context.view_layer.objects.active = obj
    obj.select_set(True)
    bpy.ops.object.mode_set(mode="EDIT")
    bpy.context.scene.tool_settings.use_uv_select_sync = False
    bm = bmesh.from_edit_mesh(obj.data)
    for f in bm.faces:
        f.select = True
    return bm


def new_object(name, bm):
    """A new object in the scene whose mesh is bm's (bm is freed), in edit mode as
    enter_edit leaves it; (the object, its edit mesh)."""
    mesh = bpy.data.meshes.new(name)
    obj = bpy.data.objects.new(name, mesh)
    bpy.context.collection.objects.link(obj)
    bm.to_mesh(mesh)
    bm.free()
    return obj, enter_edit(obj)


def set_uv_edge(loop, layer, on):
    """Selects or deselects, in the UV editor, the UV edge from this corner to the next."""
    if PER_CORNER:
        loop.uv_select_edge_set(on)
    else:
        loop[layer].select_edge = on


def set_uv_vert(loop, layer, on):
    """Selects or deselects, in the UV editor, the UV of this corner."""
    if PER_CORNER:
        loop.uv_select_vert = on
    else:
        loop[layer].select = on


def set_uv_face(face, layer, on):
    """Selects or deselects, in the UV editor, every UV of a face (each corner and its
    edge), and from 5.0 the face itself."""
    for loop in face.loops:
        if PER_CORNER:
            loop.uv_select_vert = loop.uv_select_edge = on
        else:
            loop[layer].select = loop[layer].select_edge = on
    if PER_CORNER:
        face.uv_select = on


def select_mesh_edges(obj, pick):
    """Selects the mesh edges satisfying pick(edge), and only them, as a selection made in
    the 3D viewport does: from 5.0 that leaves the UV selection not valid, so that with
    UV sync on the mesh's edges are what the UV editor shows selected. The object, for
    chaining."""
    bm = bmesh.from_edit_mesh(obj.data)
    for elems in (bm.verts, bm.edges, bm.faces):
        for e in elems:
            e.select = False
    for e in bm.edges:
        if pick(e):
            e.select = True
    if PER_CORNER:
        bm.uv_select_sync_valid = False
    bmesh.update_edit_mesh(obj.data)
    return obj


def squash_caps(bm, layer, sx, sy, wobble):
    """Stretches each n-gon cap's UVs about their mean by sx in u and sy in v, and moves
    each by wobble(vertex) in v, so that a cap's border is no longer round in UV."""
    for f in bm.faces:
        if len(f.verts) > 4:
            centre = sum((l[layer].uv for l in f.loops), mathutils.Vector((0.0, 0.0))) / len(f.loops)
            for l in f.loops:
                d = l[layer].uv - centre
                l[layer].uv = centre + mathutils.Vector((sx * d.x, sy * d.y + wobble(l.vert)))


def octagon_ring():
    """A new object: a flat ring of eight quads whose inner border, a regular octagon
    (every 3D edge the same length, radius 1 about the origin; the outer one's is 2), is a
    loop closed in UV on an uneven squashed circle; in edit mode as enter_edit leaves it,
    nothing selected in UV. (the object, its edit mesh)"""
    bm = bmesh.new()
    turn = [2 * math.pi * i / 8 for i in range(8)]
    inner = [bm.verts.new((math.cos(t), math.sin(t), 0.0)) for t in turn]
    outer = [bm.verts.new((2 * math.cos(t), 2 * math.sin(t), 0.0)) for t in turn]
    layer = bm.loops.layers.uv.new("UVMap")
    for i in range(8):
        j = (i + 1) % 8
        face = bm.faces.new((inner[i], inner[j], outer[j], outer[i]))
        for loop in face.loops:
            k = inner.index(loop.vert) if loop.vert in inner else outer.index(loop.vert)
            r = 0.2 if loop.vert in inner else 0.4
            loop[layer].uv = (0.5 + 1.1 * r * math.cos(turn[k] + 0.1 * (k % 3)), 0.5 + 0.9 * r * math.sin(turn[k]))
    obj, bm = new_object("ring", bm)
    layer = bm.loops.layers.uv.active
    for f in bm.faces:
        for loop in f.loops:
            set_uv_edge(loop, layer, False)
    bmesh.update_edit_mesh(obj.data)
    return obj, bm


def textured(obj, width, height, active=True):
    """Gives the object a material whose image texture node holds a new width x height
    image: the tree's active node, or (active False) a node beside an active one of
    another kind. The object, for chaining."""
    image = bpy.data.images.new("texture %dx%d" % (width, height), width, height)
    material = bpy.data.materials.new("textured")
    material.use_nodes = True
    nodes = material.node_tree.nodes
    node = nodes.new("ShaderNodeTexImage")
    node.image = image
    nodes.active = node if active else nodes.new("ShaderNodeMixRGB" if hasattr(bpy.types, "ShaderNodeMixRGB")
                                                 else "ShaderNodeMix")
    obj.data.materials.append(material)
    return obj
