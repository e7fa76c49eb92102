"""decoys.py WHEEL DIR PLATFORM ...: copies of WHEEL tagged for the other platforms, into
DIR beside it, each carrying a marker file arcuv/DECOY, made with Debian's wheel
unpack and pack (so their RECORD is right). pip given DIR and a name must pick the
wheel of the machine it runs on: one of these installed means it picked wrong."""
import os
import subprocess
import sys
import tempfile

wheel, out, *platforms = sys.argv[1:]
for platform in platforms:
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, "-m", "wheel", "unpack", "-d", tmp, wheel], check=True, stdout=subprocess.DEVNULL)
        (root,) = [os.path.join(tmp, d) for d in os.listdir(tmp)]
        (info,) = [os.path.join(root, d) for d in os.listdir(root) if d.endswith(".dist-info")]
        path = os.path.join(info, "WHEEL")
        with open(path) as f:
            text = f.read()
        lines = [l for l in text.splitlines() if not l.startswith("Tag: ")]
        lines += ["Tag: py3-none-%s" % t for t in platform.split(".")]
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        with open(os.path.join(root, "arcuv", "DECOY"), "w") as f:
            f.write("a wheel for %s\n" % platform)
        subprocess.run([sys.executable, "-m", "wheel", "pack", "-d", out, root], check=True, stdout=subprocess.DEVNULL)
names = sorted(os.listdir(out))
written = [set(n[:-len(".whl")].split("-")[-1].split(".")) for n in names if n.endswith(".whl")]
missing = [p for p in platforms if set(p.split(".")) not in written]
if missing:
    sys.exit("error: no decoy wheel was written for %s (the folder holds %s)" % (", ".join(missing), ", ".join(names)))
