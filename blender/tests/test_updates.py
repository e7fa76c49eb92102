"""Updates as a studio's artists get them, in a factory-settings Blender 4.2 or later:

    blender -b --factory-startup --python-exit-code 1 --python blender/tests/test_updates.py -- \\
        URL SERVED NEXT

A web server on 127.0.0.1 serves the folder SERVED at URL; it holds the add-on's static
extension repository (scripts/addon.sh --extension) of this version, and NEXT is the same
for a newer version. As an artist would: removes the factory settings' remote repository
before anything goes online, allows online access, adds URL as a remote repository, syncs
that repository alone and installs the add-on from it; then the studio puts NEXT in
SERVED, and a sync has Blender count one update available, which it applies. The exit
status is the result.
"""
import importlib
import os
import runpy
import shutil
import sys
import time
import tomllib

import addon_utils
import bpy

URL, SERVED, NEXT = sys.argv[sys.argv.index("--") + 1:]
HERE = os.path.dirname(os.path.abspath(__file__))
ID = runpy.run_path(os.path.join(HERE, "install.py"))["ID"]
STEPS = runpy.run_path(os.path.join(HERE, "steps.py"))["Steps"]()
check = STEPS.check


def listed_version(folder):
    """The version in the one listing of a static repository folder."""
    import json
    with open(os.path.join(folder, "index.json")) as f:
        versions = {p["version"] for p in json.load(f)["data"] if p["id"] == ID}
    assert len(versions) == 1, versions
    return versions.pop()


def installed_version(repo):
    with open(os.path.join(repo.directory, ID, "blender_manifest.toml"), "rb") as f:
        return tomllib.load(f)["version"]


def site_packages():
    """Where Blender installs the extensions' wheels."""
    return os.path.join(bpy.utils.user_resource("EXTENSIONS"), ".local", "lib", "python%d.%d" % sys.version_info[:2],
                        "site-packages")


def wheel_versions():
    """The versions of the arcuv wheel installed there, by their metadata folders."""
    site = site_packages()
    return sorted(f[len("arcuv-"):-len(".dist-info")] for f in (os.listdir(site) if os.path.isdir(site) else [])
                  if f.startswith("arcuv-") and f.endswith(".dist-info"))


def updates_offered(repo):
    """Blender's own count of this repository's installed extensions with another version
    listed: the number its status bar shows as updates available (it counts only with a
    window, so the same function is asked here)."""
    import bl_pkg
    return bl_pkg.repo_stats_calc_outdated_for_repo_directory(bl_pkg.repo_cache_store_ensure(), repo.directory)


def steps():
    prefs = bpy.context.preferences
    repos = prefs.extensions.repos
    this, following = listed_version(SERVED), listed_version(NEXT)
    check(this != following, "the served repository lists %s, the next one %s" % (this, following))

    # Offline first: the factory settings' remote repository goes before any online step.
    for i in reversed(range(len(repos))):
        if repos[i].use_remote_url:
            bpy.ops.preferences.extension_repo_remove(index=i, remove_files=True)
    check(not any(r.use_remote_url for r in repos), "no remote repository is left from the factory settings")
    prefs.system.use_online_access = True
    check(bpy.app.online_access, "online access is allowed")

    bpy.ops.preferences.extension_repo_add(name="Studio", remote_url=URL + "/index.json", type="REMOTE",
                                           use_sync_on_startup=False)
    index = next(i for i, r in enumerate(repos) if r.use_remote_url)
    repo = repos[index]
    check([r.remote_url for r in repos if r.use_remote_url] == [URL + "/index.json"],
          "the studio's repository is the only remote one")

    bpy.ops.extensions.repo_sync(repo_index=index)
    bpy.ops.extensions.package_install(repo_index=index, pkg_id=ID)
    module = "bl_ext.%s.%s" % (repo.module, ID)
    check(addon_utils.check(module)[1], "installed from the repository and enabled as %s" % module)
    check(installed_version(repo) == this, "the installed version is %s" % this)
    check(hasattr(bpy.ops.uv, "arcuv_straighten"), "its operators are registered")
    carried = sorted(f for f in os.listdir(os.path.join(site_packages(), "arcuv")) if f.endswith((".so", ".dll")))
    check(carried == ["libarcuv64.so", "libarcuvbatch64.so"], "Linux got the Linux wheel: %s" % carried)
    check(wheel_versions() == [this], "the wheel installed is %s's: %s" % (this, wheel_versions()))
    check(updates_offered(repo) == 0, "no update is offered while the repository lists what is installed")

    # The studio publishes the next version in the same folder, later: Blender keeps the
    # listing it synced by its file's modification time in whole seconds, so a second
    # sync within the same second as the first would read the first's listing.
    time.sleep(1.1)
    for name in os.listdir(SERVED):
        os.remove(os.path.join(SERVED, name))
    for name in os.listdir(NEXT):
        shutil.copy(os.path.join(NEXT, name), SERVED)

    bpy.ops.extensions.repo_sync(repo_index=index)
    check(updates_offered(repo) == 1, "after a sync, Blender offers one update")
    bpy.ops.extensions.package_upgrade_all()
    check(installed_version(repo) == following, "the update installed %s" % following)
    check(addon_utils.check(module)[1], "the updated add-on is enabled")
    check(importlib.import_module(module).library.arcuv.__version__ == following, "and its code is the new version's")
    check(wheel_versions() == [following], "the update brought the new wheel, in place of the old: %s" % wheel_versions())
    check(hasattr(bpy.ops.uv, "arcuv_straighten"), "its operators are registered")
    check(updates_offered(repo) == 0, "no update is offered once applied")


raise SystemExit(STEPS.run(steps))
