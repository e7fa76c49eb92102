"""The Python binding and the arcuv library the add-on loads through it.

The legacy add-on (Blender 3.4 to 4.1) carries the binding as a subpackage; the
extension (4.2 and later) brings it as the wheel listed in its manifest, which Blender
installs into the extensions' own site-packages as the top-level package arcuv.
"""

import os
import sys

import bpy

from . import preferences

try:
    from . import arcuv
except ImportError:
    import arcuv


class Library:
    """The library the add-on uses: the preferences field, else the one bundled for this
    platform. Loaded once per path."""

    path = None
    lib = None

    @classmethod
    def get(cls, context):
        custom = preferences.library_path(context)
        path = bpy.path.abspath(custom) if custom else os.path.join(os.path.dirname(arcuv.__file__),
                                                                     arcuv.library_file_name())
        if cls.lib is None or cls.path != path:
            if not os.path.exists(path):
                if custom:
                    raise arcuv.ArcuvError("the arcuv library '%s' set in %s does not exist"
                                           % (path, preferences.FIELD))
                raise arcuv.ArcuvError("this add-on carries no arcuv library for this platform (%s); set one in %s"
                                       % (arcuv.library_file_name(), preferences.FIELD))
            try:
                cls.lib = arcuv.Library(path)
            except arcuv.ArcuvError as e:
                raise arcuv.ArcuvError("%s; set a working one in %s" % (e, preferences.FIELD)) from None
            cls.path = path
        return cls.lib


def release():
    """Forgets the wheel's package, when the binding is one: once Blender removes or
    updates the wheel with the extension, nothing may keep importing the copy already
    loaded. (The legacy add-on's subpackage goes with the add-on's own modules.)"""
    if arcuv.__name__ == "arcuv":
        for name in [n for n in sys.modules if n == "arcuv" or n.startswith("arcuv.")]:
            del sys.modules[name]
