"""The settings the operators share, as property mixins (and the builders the sidebar's
settings take too).

An operator's redo panel shows its layout's own leading settings (SmoothSpacing,
CircleShape, GridShape), then Follow Island's and Correct Aspect (a following() mixin),
then the operator's own. Blender registers the properties of a class's bases in reverse
order of its method resolution, as dataclasses gather their fields, and its own last:
so a mixin listed later among the bases comes earlier in the panel, and the operators
list the following() mixin before their leading one.
"""

import bpy

from . import follow

# What Follow Island re-flattens round, in each operator's words: what it re-flattens,
# what it holds, what for, and what the rings are round.
AROUND_CHAINS = ("the faces round the laid-out chains", "the chains, your pinned UVs and the region's border",
                 "so that no face flips", "the chains")
AROUND_GRIDS = ("the faces round the grids, the selected faces that are not quads and the rest of the island",
                "the grids' corners, your pinned UVs and the region's border", "joined to the grids again",
                "the grids")

SMOOTH_WEIGHT = "0 spaces evenly, 1 follows the 3D edge lengths"
CIRCLE_WEIGHT = "0 spaces the UVs at even angles, 1 by the loop's 3D edge lengths"
GRID_WEIGHT = "0 spaces the rows and columns evenly, 1 by the mean 3D lengths of the edges crossing them"


def FollowIslandProperty(default, around=AROUND_CHAINS):
    """The Follow Island option of an operator's redo panel."""
    return bpy.props.BoolProperty(
        name="Follow Island", default=default,
        description="Re-flatten %s (Blender's unwrap, with %s held), %s" % around[:3])


def RingsProperty(around=AROUND_CHAINS):
    return bpy.props.IntProperty(
        name="Rings", default=follow.RINGS, min=1, soft_max=64,
        description="With Follow Island, how many rings of faces round %s re-flatten, their outer border "
                    "held; twice as many where fewer would flip a face" % around[3])


def WholeIslandProperty(around=AROUND_CHAINS):
    return bpy.props.BoolProperty(
        name="Whole Island", default=False,
        description="With Follow Island, re-flatten every face of each touched island instead of the rings round "
                    "%s (slow on dense meshes)" % around[3])


def CorrectAspectProperty():
    """The Correct Aspect option of an operator's redo panel, as Unwrap's."""
    return bpy.props.BoolProperty(
        name="Correct Aspect", default=True,
        description="Lay out in the image's pixel proportions, so that a circle is round and spacing even on a "
                    "non-square texture: the image the UV editor shows, else the active image texture of the face's "
                    "material, as Unwrap's Correct Aspect")


def WeightProperty(description):
    return bpy.props.FloatProperty(name="Weight", description=description, default=1.0, min=0.0, max=1.0,
                                   subtype="FACTOR")


def RadiusProperty():
    return bpy.props.FloatProperty(name="Radius", description="The circle's radius in UV units (along U, with "
                                   "Correct Aspect), about the fitted centre; 0: the fitted circle's", default=0.0,
                                   min=0.0, soft_max=1.0, step=1, precision=4)


def StepsProperty():
    return bpy.props.IntProperty(name="Steps", default=4, min=1)


def StepProperty():
    return bpy.props.IntProperty(name="Step", default=1)


def OrientationProperty():
    return bpy.props.EnumProperty(
        name="Orientation", default="AXES",
        items=[("AXES", "Axes", "Rows along U, columns along V"),
               ("ISLAND", "Island", "Rows along the island's own mean row direction")],
        description="How each grid is turned")


def following(default, around=AROUND_CHAINS):
    """A mixin of Follow Island (on or off by default), its Rings and Whole Island round
    what the operator lays out (around: AROUND_CHAINS or AROUND_GRIDS), and Correct
    Aspect, in that order."""

    class Following:
        follow_island: FollowIslandProperty(default, around)
        follow_rings: RingsProperty(around)
        follow_whole: WholeIslandProperty(around)
        correct_aspect: CorrectAspectProperty()

    return Following


# The chain layouts follow their island by default; Smooth, which slides UVs along their
# own path (rarely distorting the island), and the grid, whose selection is faces (by
# default nothing outside them moves), do not.
FollowChains = following(True)
SmoothFollowing = following(False)
GridFollowing = following(False, AROUND_GRIDS)


class SmoothSpacing:
    weight: WeightProperty(SMOOTH_WEIGHT)


class CircleShape:
    weight: WeightProperty(CIRCLE_WEIGHT)
    radius: RadiusProperty()


class GridShape:
    weight: WeightProperty(GRID_WEIGHT)
    orientation: OrientationProperty()
