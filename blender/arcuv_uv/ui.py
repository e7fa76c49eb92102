"""Where the artist finds the operators in the UV editor: the arcuv menu (under UV and in
the right-click menu) and the sidebar's arcuv tab, whose settings its buttons hand over."""

import bpy

from . import catalog
from .operators import OPERATORS
from .properties import (AROUND_GRIDS, CIRCLE_WEIGHT, GRID_WEIGHT, SMOOTH_WEIGHT, FollowIslandProperty,
                         OrientationProperty, RadiusProperty, StepProperty, StepsProperty, WeightProperty)


class UV_MT_arcuv(bpy.types.Menu):
    bl_idname = "UV_MT_arcuv"
    bl_label = "arcuv"

    def draw(self, context):
        for op in OPERATORS:
            self.layout.operator(op.bl_idname)


def menu(self, context):
    """UV > arcuv."""
    self.layout.menu(UV_MT_arcuv.bl_idname)


def context_menu(self, context):
    """The arcuv entry of the UV editor's right-click menu."""
    self.layout.separator()
    self.layout.menu(UV_MT_arcuv.bl_idname)


class ArcuvSettings(bpy.types.PropertyGroup):
    """The sidebar's settings, which its buttons hand to the operators (each operator's
    redo panel still changes them afterwards). Kept by the window manager: they last the
    session and are not written into the user's files."""

    smooth_weight: WeightProperty(SMOOTH_WEIGHT)
    smooth_follow: FollowIslandProperty(False)
    layout_follow: FollowIslandProperty(True)
    circle_weight: WeightProperty(CIRCLE_WEIGHT)
    circle_radius: RadiusProperty()
    propagate_steps: StepsProperty()
    propagate_step: StepProperty()
    grid_weight: WeightProperty(GRID_WEIGHT)
    grid_orientation: OrientationProperty()
    grid_follow: FollowIslandProperty(False, AROUND_GRIDS)


def panel_buttons():
    """The sidebar's buttons in order: (operator name, the settings it hands over as
    {operator property: settings property}), one source for the panel and its test."""
    follow = {"follow_island": "layout_follow"}
    return (
        ("smooth", {"weight": "smooth_weight", "follow_island": "smooth_follow"}),
        ("straighten", follow),
        ("align", follow),
        ("arc", follow),
        ("circle", dict(follow, weight="circle_weight", radius="circle_radius")),
        ("propagate", dict(follow, steps="propagate_steps", step="propagate_step")),
        ("grid", {"weight": "grid_weight", "orientation": "grid_orientation", "follow_island": "grid_follow"}),
        ("relax", {}),
    )


class UV_PT_arcuv(bpy.types.Panel):
    """The sidebar's arcuv tab in the UV editor: each operator with its main settings."""
    bl_idname = "UV_PT_arcuv"
    bl_label = "arcuv"
    bl_space_type = "IMAGE_EDITOR"
    bl_region_type = "UI"
    bl_category = "arcuv"

    @classmethod
    def poll(cls, context):
        space = context.space_data
        return space is not None and space.mode == "UV" and context.mode == "EDIT_MESH"

    def draw(self, context):
        settings = context.window_manager.arcuv
        # Smooth in a box of its own (its Follow Island is off by default), the chain
        # layouts in another under the Follow Island they share, the grid (of faces) in
        # a third, Relax (of UVs) in a fourth; each setting above the first button that
        # uses it.
        boxes, shown = {}, {"layout_follow"}
        for name, props in panel_buttons():
            group = name if name in ("smooth", "grid", "relax") else "layouts"
            if group not in boxes:
                boxes[group] = self.layout.box().column(align=True)
                if group == "layouts":
                    boxes[group].prop(settings, "layout_follow")
            box = boxes[group]
            for key in props.values():
                if key not in shown:
                    box.prop(settings, key)
                    shown.add(key)
            op = box.operator(catalog.idname(name))
            for prop, key in props.items():
                setattr(op, prop, getattr(settings, key))

