"""The manylinux policy check (scripts/manylinux.py) and scripts/wheel.sh on planted
libraries: each that needs more than the policy allows is refused, naming the library,
the symbol and the version; the tree's own libraries fit.

    ARCUV_CC=cc python3 test_manylinux.py TREE

TREE is the x86-64 Linux build tree; ARCUV_CC its C compiler, which builds the plants.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CHECK = os.path.join(ROOT, "scripts", "manylinux.py")
TREE = os.path.abspath(sys.argv.pop(1))
CC = os.environ.get("ARCUV_CC", "cc").split()
TAG = "manylinux_2_17_x86_64.manylinux2014_x86_64"


def tree_fact(key):
    with open(os.path.join(TREE, "arcuv_tree.txt")) as f:
        return next(l.split("=", 1)[1].strip() for l in f if l.startswith(key + "="))


# Plants: name, C source, extra link arguments, and the fragments the refusal must hold
# (None: the library fits).
PTHREAD = "#include <pthread.h>\nstatic void *run(void *a) { return a; }\n" \
          "int plant(void) { pthread_t t; return pthread_create(&t, 0, run, 0); }\n"
PLAIN = "float plant(float x) { return x * x; }\n"
OTHER = "int other(void);\nint plant(void) { return other(); }\n"
PLANTS = [
    ("glibc-2.34-symbol", PTHREAD, [], ["libplant.so", "pthread_create", "GLIBC_2.34", "libc.so.6", "GLIBC_2.17"]),
    ("needed-outside-the-policy", OTHER, ["-L{d}", "-lother"], ["libplant.so", "needs libother.so", "statically"]),
    ("rpath-outside-the-wheel", PLAIN, ["-Wl,-rpath,/opt/lib"], ["libplant.so", "RPATH/RUNPATH /opt/lib"]),
    ("runpath-beside-itself-fits", PLAIN, ["-Wl,--enable-new-dtags,-rpath,$ORIGIN"], None),
    ("nothing-needed-fits", PLAIN, [], None),
]


def run(*argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, timeout=120, **kw)


class Policy(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.d = self.tmp.name
        with open(os.path.join(self.d, "other.c"), "w") as f:
            f.write("int other(void) { return 1; }\n")
        self.build("libother.so", os.path.join(self.d, "other.c"), [])

    def tearDown(self):
        self.tmp.cleanup()

    def build(self, name, source, extra):
        out = os.path.join(self.d, name)
        p = run(*CC, "-shared", "-fPIC", "-o", out, source, *[a.replace("{d}", self.d) for a in extra])
        self.assertEqual(p.returncode, 0, p.stderr)
        return out

    def plant(self, source, extra, name="libplant.so"):
        path = os.path.join(self.d, "plant.c")
        with open(path, "w") as f:
            f.write(source)
        return self.build(name, path, extra)

    def test_plants(self):
        for name, source, extra, fragments in PLANTS:
            with self.subTest(name):
                lib = self.plant(source, extra)
                p = run(sys.executable, CHECK, "tag", "x86_64", lib)
                if fragments is None:
                    self.assertEqual((p.returncode, p.stdout.strip()), (0, TAG), p.stderr)
                    continue
                self.assertNotEqual(p.returncode, 0, "%s: accepted: %s" % (name, p.stdout))
                refusals = [l for l in p.stderr.splitlines() if l.startswith("refused: ")]
                self.assertTrue(refusals, p.stderr)
                for fragment in fragments:
                    self.assertIn(fragment, "\n".join(refusals), name)

    def test_the_trees_libraries_fit_and_name_what_they_need(self):
        libs = [os.path.join(TREE, tree_fact("library")), os.path.join(TREE, tree_fact("batch"))]
        p = run(sys.executable, CHECK, "tag", "x86_64", *libs)
        self.assertEqual((p.returncode, p.stdout.strip()), (0, TAG), p.stderr)
        self.assertRegex(p.stderr, r"needs %s: libm\.so\.6 GLIBC_2\.2\.5 \(acosf" % tree_fact("library"))

    def test_another_machines_tag_is_refused(self):
        lib = self.plant(PLAIN, [])
        p = run(sys.executable, CHECK, "tag", "aarch64", lib)
        self.assertNotEqual(p.returncode, 0)
        self.assertIn("libplant.so: built for Advanced Micro Devices X86-64, not aarch64", p.stderr)

    def wheel(self, lib, tags, name="arcuv/libplant.so"):
        path = os.path.join(self.d, "arcuv-1.0.0-py3-none-%s.whl" % ".".join(tags))
        with zipfile.ZipFile(path, "w") as z:
            z.writestr("arcuv-1.0.0.dist-info/WHEEL", "Wheel-Version: 1.0\nRoot-Is-Purelib: false\n"
                       + "".join("Tag: py3-none-%s\n" % t for t in tags))
            z.write(lib, name)
        return path

    def test_a_wheel_is_held_to_the_tags_it_claims(self):
        fits = self.plant(PLAIN, [], "fits.so")
        cases = [
            # tags, library, its path in the wheel, refusal fragments (None: fits)
            (TAG.split("."), fits, "arcuv/libplant.so", None),
            (["manylinux2014_x86_64"], self.plant(PTHREAD, [], "pthread.so"), "arcuv/libplant.so",
             ["arcuv/libplant.so", "pthread_create", "GLIBC_2.34"]),
            (["manylinux_2_28_x86_64"], fits, "arcuv/libplant.so", ["the tag manylinux_2_28_x86_64 is not"]),
            (["linux_x86_64"], fits, "arcuv/libplant.so", ["the tag linux_x86_64 is not"]),
            (["manylinux2014_x86_64"], self.plant(PLAIN, ["-Wl,-rpath,$ORIGIN/../.."], "up2.so"), "arcuv/libplant.so",
             ["RPATH/RUNPATH $ORIGIN/../.. is outside the wheel"]),
            (["manylinux2014_x86_64"], self.plant(PLAIN, ["-Wl,-rpath,$ORIGIN/.."], "up1.so"), "arcuv/libplant.so",
             None),
        ]
        for tags, lib, name, fragments in cases:
            with self.subTest(tags=tags, lib=os.path.basename(lib)):
                wheel = self.wheel(lib, tags, name)
                p = run(sys.executable, CHECK, "wheel", wheel)
                if fragments is None:
                    self.assertEqual(p.returncode, 0, p.stderr)
                    self.assertIn("fit " + TAG, p.stdout)
                else:
                    self.assertNotEqual(p.returncode, 0, p.stdout)
                    for fragment in fragments:
                        self.assertIn(fragment, p.stderr)
                os.remove(wheel)

    def test_wheel_sh_refuses_a_planted_library(self):
        # A copy of the tree whose library is the plant: the wheel script writes nothing.
        tree = os.path.join(self.d, "tree")
        os.mkdir(tree)
        shutil.copy(os.path.join(TREE, "arcuv_tree.txt"), tree)
        shutil.copy(os.path.join(TREE, tree_fact("batch")), tree)
        shutil.copy(self.plant(PTHREAD, []), os.path.join(tree, tree_fact("library")))
        out = os.path.join(self.d, "out")
        p = run("bash", os.path.join(ROOT, "scripts", "wheel.sh"), tree, out)
        self.assertNotEqual(p.returncode, 0, p.stdout)
        for fragment in ("refused: %s: pthread_create needs GLIBC_2.34 from libc.so.6" % tree_fact("library"),
                         "link what they need statically"):
            self.assertIn(fragment, p.stderr)
        self.assertEqual(os.listdir(out), [], "no wheel written")


if __name__ == "__main__":
    unittest.main(verbosity=2)
