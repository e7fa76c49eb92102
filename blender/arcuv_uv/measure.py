"""How the layouts measure, as Blender's Unwrap does: in the image's pixel proportions
(its Correct Aspect), and in the object's own space, unscaled.

The layouts' arithmetic is fixed and takes the UVs it is given, so a non-square image is
met by handing it the UVs in pixel proportions (u as it is, v over the image's width to
height ratio) and scaling its results back. A UV the layout leaves where it was gets its
own float back, never a rescaled one, and a square image scales nothing: the bits are
those of a layout without any correction. Follow Island solves its regions in the same
proportions, so that the island and its chains agree whichever image the aspect came
from.
"""

import bmesh

from . import mesh

# Blender's own test of a non-uniform object scale before it unwraps: the scale's axes
# differ by this much or more.
SCALE_LIMIT = 1e-4


def image_aspect(context, obj, bm, chains, face=None):
    """The width over the height, in pixels, of the image the chains are laid out on (1.0:
    square): the image the UV editor shows, else the active image texture of the
    material of the mesh's active face, as Unwrap finds it, or of the chains' first face
    (or the face given, for a selection of faces), else none."""
    image = _shown_image(context)
    if image is None:
        image = material_image(obj, bm, chains, face)
    return _aspect_of(image)


def _shown_image(context):
    """The image of the UV editor the operator runs in, else of the first one in the
    window (an operator called from the 3D viewport measures as the UV editor beside it
    shows), else None."""
    spaces = [context.space_data]
    screen = context.screen
    if screen is not None:
        spaces += [area.spaces.active for area in screen.areas if area.type == "IMAGE_EDITOR"]
    for space in spaces:
        if space is not None and space.type == "IMAGE_EDITOR" and space.mode == "UV" and space.image is not None:
            return space.image
    return None


def material_image(obj, bm, chains, first=None):
    """The image Unwrap's Correct Aspect takes: that of the active texture node of the
    material of the active face (else of the face last selected; where neither is, as
    with a selection of edges, of the face of the first chain's first corner), when it
    is an image or environment texture; else None. Python sees the tree's active node,
    not its separate active-texture mark: a texture node that is not the active node
    stands in only when no texture node is active, by being the first, as Blender's own
    fallback does."""
    face = bm.faces.active
    if face is None:
        face = next((e for e in reversed(bm.select_history[:]) if isinstance(e, bmesh.types.BMFace) and not e.hide),
                    None)
    if face is None and chains:
        face = next(iter(chains[0].loops[0]), None)
        face = face.face if face is not None else None
    if face is None:
        face = first
    slots = obj.material_slots
    if face is None or not 0 <= face.material_index < len(slots):
        return None
    material = slots[face.material_index].material
    if material is None or not getattr(material, "use_nodes", True) or material.node_tree is None:
        return None
    nodes = material.node_tree.nodes
    node = nodes.active
    if node is None or not node.bl_idname.startswith("ShaderNodeTex"):
        node = next((n for n in nodes if n.bl_idname.startswith("ShaderNodeTex")), None)
    if node is None or node.bl_idname not in ("ShaderNodeTexImage", "ShaderNodeTexEnvironment"):
        return None
    return node.image


def _aspect_of(image):
    """Width over height in float32, with the image's display aspect, as Blender's UV
    tools take it; 1.0 for no image or one that has no pixels to measure."""
    if image is None:
        return 1.0
    w, h = image.size
    if w <= 0 or h <= 0:
        return 1.0
    f32 = mesh.numpy.float32
    dx, dy = image.display_aspect
    ratio = f32(dx) / f32(dy) if dx > 0 and dy > 0 else f32(1.0)
    return float(f32(ratio * f32(w)) / f32(h))


class Pixels:
    """UVs into the image's pixel proportions and back: (u, v / aspect)."""

    def __init__(self, aspect):
        self.square = aspect == 1.0
        self.aspect = mesh.numpy.float32(aspect)

    def into(self, uvs):
        """An (n, 2) float32 array of UVs in pixel proportions (for a square image, the
        very array given)."""
        if self.square:
            return uvs
        out = mesh.numpy.array(uvs, mesh.numpy.float32).reshape(-1, 2)
        out[:, 1] /= self.aspect
        return out

    def point(self, uv):
        """One UV (a pair of floats) in pixel proportions."""
        if self.square:
            return tuple(uv)
        np = mesh.numpy
        return float(uv[0]), float(np.float32(uv[1]) / self.aspect)

    def back(self, got, given, original):
        """The layout got of the UVs given (into(original)) in the UV map's proportions:
        where a UV is where it was given, its original float."""
        if self.square:
            return got
        np = mesh.numpy
        got = np.asarray(got, np.float32).reshape(-1, 2)
        out = got.copy()
        out[:, 1] *= self.aspect
        kept = (got == given).all(axis=1)
        out[kept] = original[kept]
        return out


def scaled_unevenly(obj):
    """Whether an object's scale differs between its axes, as Unwrap's notice tells it."""
    s = obj.matrix_world.to_scale()
    return not (abs(s.x - s.y) < SCALE_LIMIT and abs(s.y - s.z) < SCALE_LIMIT)


def uneven_scale_notes(objects, measured):
    """The report's notes for the objects (by name) whose mesh is among measured (meshes
    whose 3D lengths a layout took) and whose scale is uneven."""
    return ["object '%s' has a non-uniform scale; lengths are measured unscaled, as Unwrap does" % name
            for name in sorted(o.name for o in objects if o.data in measured and scaled_unevenly(o))]
