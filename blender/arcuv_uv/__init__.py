"""arcuv UV tools: smooth, straighten, align, lay on an arc or a circle and propagate UV
edge chains, with the arcuv library doing the geometry.

In the UV editor (edit mode, edge select), select one or more chains of UV edges and use
UV > arcuv, the arcuv entry of the right-click menu or the sidebar's arcuv tab. With UV
sync selection on, the chains are what the UV editor shows selected: from Blender 5.0 its
own per-UV selection when made there, else the selected mesh edges. Every selected chain
is laid out on its own, in one undo step; chains that branch, and loops closed in UV where
the operator lays out open chains (or open chains where it lays out loops), are skipped
and counted in the report.

Lay Quads on Grid works on faces instead: each UV island of the selected quads is laid on
a rectangular grid (grid.py). Follow Island re-flattens the faces round what was laid out,
chains or grids alike (follow.py).

This module registers the add-on's classes. The operators are in operators.py, the menus
and the sidebar in ui.py, the settings they share in properties.py, the preferences in
preferences.py and what the operators report in report.py; catalog.py lists what the
add-on offers, mesh.py reads the edit mesh, chains.py and grid.py find what to lay out,
and library.py loads the arcuv library through its Python binding.
"""

bl_info = {
    "name": "arcuv UV tools",
    "author": "The arcuv authors",
    "version": (0, 0, 0),  # set from the project's version when the add-on is packaged
    "blender": (3, 4, 0),
    "location": "UV Editor > UV > arcuv, the right-click menu and the sidebar's arcuv tab",
    "description": "Smooth, straighten, align, lay on an arc or a circle and propagate UV edge chains, and lay "
                   "quads on grids",
    "category": "UV",
}

import bpy

from . import library, operators, preferences, ui

# Registered in this order, unregistered in the reverse.
classes = (
    *operators.OPERATORS,
    preferences.ArcuvPreferences,
    ui.UV_MT_arcuv,
    ui.ArcuvSettings,
    ui.UV_PT_arcuv,
)


def register():
    for cls in classes:
        bpy.utils.register_class(cls)
    bpy.types.WindowManager.arcuv = bpy.props.PointerProperty(type=ui.ArcuvSettings)
    bpy.types.IMAGE_MT_uvs.append(ui.menu)
    bpy.types.IMAGE_MT_uvs_context_menu.append(ui.context_menu)


def unregister():
    bpy.types.IMAGE_MT_uvs_context_menu.remove(ui.context_menu)
    bpy.types.IMAGE_MT_uvs.remove(ui.menu)
    del bpy.types.WindowManager.arcuv
    for cls in reversed(classes):
        bpy.utils.unregister_class(cls)
    library.release()
