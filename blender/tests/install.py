"""The add-on installed as its users install it, for the test scripts, with nothing else
set: a package holding a blender_manifest.toml is an extension (Blender 4.2 and later),
installed through Install from Disk; any other is the legacy add-on zip, installed through
Preferences > Add-ons > Install (Blender 3.4 to 4.1). The scripts load this file by path,
so nothing is added to sys.path:

    install = runpy.run_path(os.path.join(os.path.dirname(__file__), "install.py"))
    addon = install["Installed"](ZIP)
"""
import importlib
import os
import zipfile

import addon_utils
import bpy

ID = "arcuv_uv"
REPO = "user_default"


class Installed:
    """One package, installed and enabled: its module name and its folder."""

    def __init__(self, package):
        with zipfile.ZipFile(package) as z:
            self.extension = "blender_manifest.toml" in z.namelist()
        if self.extension:
            # Install from Disk with what its dialog offers: the "User Default" repository
            # (the first local one, which a script must name) and enabled on install.
            bpy.ops.extensions.package_install_files(filepath=package, repo=REPO)
            repo = next(r for r in bpy.context.preferences.extensions.repos if r.module == REPO)
            self.repo = repo
            self.module = "bl_ext.%s.%s" % (repo.module, ID)
            self.folder = os.path.join(repo.directory, ID)
        else:
            bpy.ops.preferences.addon_install(filepath=package)
            bpy.ops.preferences.addon_enable(module=ID)
            self.module = ID
            self.folder = os.path.join(bpy.utils.user_resource("SCRIPTS", path="addons"), ID)

    def enabled(self):
        return bool(addon_utils.check(self.module)[1])

    def package(self):
        """The add-on's module, as Blender imported it."""
        return importlib.import_module(self.module)

    def remove(self):
        """Removes it as the user does; returns what it left behind in its folder's parent."""
        if self.extension:
            bpy.ops.extensions.package_uninstall(repo_directory=self.repo.directory, pkg_id=ID)
        else:
            bpy.ops.preferences.addon_disable(module=ID)
            try:
                bpy.ops.preferences.addon_remove(module=ID)
            except RuntimeError as e:  # without a window it fails redrawing the area, after removing
                if "tag_redraw" not in str(e):
                    raise
        parent = os.path.dirname(self.folder)
        return [f for f in os.listdir(parent) if f.startswith(ID)] if os.path.isdir(parent) else []
