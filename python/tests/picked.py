"""picked.py WHEEL: run by the Python of a virtual environment into which pip installed
arcuv by name from a folder of wheels for several platforms: the installed one must be
WHEEL, the one of this machine (the others carry a marker file, arcuv/DECOY)."""
import importlib.metadata
import os
import sys

import arcuv

wheel = os.path.basename(sys.argv[1])
want = sorted("py3-none-" + t for t in wheel[:-len(".whl")].split("-")[-1].split("."))
got = sorted(l[len("Tag: "):] for l in importlib.metadata.distribution("arcuv").read_text("WHEEL").splitlines()
             if l.startswith("Tag: "))
decoy = os.path.join(os.path.dirname(arcuv.__file__), "DECOY")
if os.path.exists(decoy):
    with open(decoy) as f:
        sys.exit("pip installed the wrong wheel: %s" % f.read().strip())
if got != want:
    sys.exit("pip installed a wheel tagged %s, where %s (%s) was wanted" % (got, want, wheel))
print("pip picked %s by itself" % wheel)
