"""The add-on's preferences: which arcuv library it uses."""

import bpy

# Where the field is, as an error that asks for another library names it.
FIELD = "Edit > Preferences > Add-ons > arcuv UV tools > arcuv library"


class ArcuvPreferences(bpy.types.AddonPreferences):
    bl_idname = __package__
    library_path: bpy.props.StringProperty(
        name="arcuv library", subtype="FILE_PATH",
        description="Another libarcuv64.so or arcuv64.dll to use; empty: the one this add-on carries")

    def draw(self, context):
        self.layout.prop(self, "library_path")


def library_path(context):
    """The library set in the preferences field, or "" for the bundled one."""
    prefs = context.preferences.addons.get(__package__)
    return prefs.preferences.library_path if prefs else ""
