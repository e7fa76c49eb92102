"""check_wheel.py WHEEL PLATFORM LIBRARY: a wheel's tags and contents, as pip reads them.
PLATFORM is the build tree's machine (linux_x86_64, win_amd64, ...): a Windows wheel
carries it as its tag, a Linux one manylinux tags of that machine (never linux_*, which
the Package Index refuses), the same in its file name and its WHEEL file. LIBRARY is the
arcuv binary; its layout helper (libarcuvbatch64.so beside libarcuv64.so, ...) must
be there too."""
import glob
import os
import sys
import zipfile

wheel, platform, library = sys.argv[1:4]
native = {"arcuv/" + library, "arcuv/" + library.replace("arcuv", "arcuvbatch", 1)}
problems = []
with zipfile.ZipFile(wheel) as z:
    names = set(z.namelist())
    info = [n for n in names if n.endswith(".dist-info/WHEEL")]
    meta = z.read(info[0]).decode() if info else ""
    version = next((l.split(": ", 1)[1] for l in z.read(info[0].replace("WHEEL", "METADATA")).decode().splitlines()
                    if l.startswith("Version: ")), None) if info else None
# The platform tags the file name claims, and those of the WHEEL file, must be the same.
claimed = os.path.basename(wheel)[:-len(".whl")].split("-")[-1].split(".")
tags = sorted(l[len("Tag: "):] for l in meta.splitlines() if l.startswith("Tag: "))
if tags != sorted("py3-none-" + t for t in claimed):
    problems.append("WHEEL's tags %s are not the file name's %s" % (tags, claimed))
if platform.startswith("linux_"):
    machine = platform[len("linux_"):]
    if not all(t.startswith("manylinux") and t.endswith("_" + machine) for t in claimed):
        problems.append("Linux tags %s are not all manylinux tags of %s" % (claimed, machine))
elif claimed != [platform]:
    problems.append("tags %s, where %s was wanted" % (claimed, platform))
if "Root-Is-Purelib: false" not in meta.splitlines():
    problems.append("WHEEL lacks 'Root-Is-Purelib: false'")
# Every module of the package in the checkout, as the wheel must carry them all.
source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "arcuv")
modules = sorted("arcuv/" + os.path.basename(m) for m in glob.glob(os.path.join(source, "*.py")))
if "arcuv/__init__.py" not in modules or "arcuv/_version.py" not in modules:
    problems.append("no package modules found in %s" % source)
for want in modules + ["arcuv/py.typed"] + sorted(native):
    if want not in names:
        problems.append("missing %s" % want)
others = [n for n in names if n.startswith("arcuv/") and (n.endswith(".so") or n.endswith(".dll"))
          and n not in native]
if others:
    problems.append("libraries of other platforms: %s" % ", ".join(sorted(others)))
if not os.path.basename(wheel).startswith("arcuv-%s-py3-none-" % version):
    problems.append("file name does not match version %s" % version)
for p in problems:
    print("%s: %s" % (wheel, p))
if not problems:
    print("%s: tags, version and contents as expected" % wheel)
sys.exit(1 if problems else 0)
