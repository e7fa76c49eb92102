"""The add-on installed as its users install it, for the test scripts, with nothing else
set: a package holding a blender_manifest.toml is an extension (Blender 4.2 and later),
installed through Install from Disk; any other is the legacy add-on zip, installed through
Preferences > Add-ons > Install (Blender 3.4 to 4.1). The scripts load this file by path,
so nothing is added to sys.path:

    install = runpy.run_path(os.path.join(os.path.dirname(__file__), "install.py"))
    addon = install["Installed"](ZIP)
"""
import importlib
import importlib.machinery
import os
import sys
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
        self.path_before = list(sys.path)
        # Where Blender installs an extension's wheels (the legacy add-on has none).
        self.site_packages = None
        if self.extension:
            self.site_packages = os.path.join(bpy.utils.user_resource("EXTENSIONS"), ".local", "lib",
                                              "python%d.%d" % sys.version_info[:2], "site-packages")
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

    def binding_files(self):
        """The files of the arcuv package and its metadata in the wheels' site-packages."""
        if not self.site_packages or not os.path.isdir(self.site_packages):
            return []
        return sorted(os.path.join(self.site_packages, f) for f in os.listdir(self.site_packages)
                      if f == "arcuv" or f.startswith("arcuv-"))

    def remove(self):
        """Removes it as the user does; returns what it left behind: in its folder's parent,
        and for an extension the wheel's files and an arcuv package still importable."""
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
        left = [f for f in os.listdir(parent) if f.startswith(ID)] if os.path.isdir(parent) else []
        if self.extension:
            left += self.binding_files()
            if "arcuv" in sys.modules:
                left.append("the module arcuv, still loaded")
            importlib.invalidate_caches()
            found = importlib.machinery.PathFinder.find_spec("arcuv")
            if found is not None:
                left.append("an importable arcuv package at %s" % found.origin)
        return left
