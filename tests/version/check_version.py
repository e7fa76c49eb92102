"""check_version.py SOURCE_DIR VERSION TREE: every copy of the version held to its one
source, the project version in CMakeLists.txt (CMake passes it as VERSION).

The checkout's own copies are placeholders that the packers stamp (a checkout names no
release); each is stamped here by the packers' own helper and read back the way its users
read it. The changelog, the documents' file names and what CMake recorded in the tree
must name VERSION itself."""
import ast
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

source, version, tree = sys.argv[1:4]
common = os.path.join(source, "scripts", "common.sh")
problems = []
checked = 0


def check(ok, what):
    global checked
    checked += 1
    print("%s: %s" % ("ok" if ok else "FAIL", what))
    if not ok:
        problems.append(what)


def shell(function, *args):
    """Runs a helper of scripts/common.sh; returns (status, standard error)."""
    r = subprocess.run(["bash", "-c", 'source "$0" && "$@"', common, function] + list(args),
                       capture_output=True, text=True)
    return r.returncode, r.stderr.strip()


def version_py(text):
    scope = {}
    exec(compile(text, "_version.py", "exec"), scope)
    return scope.get("__version__")


def package_json(text):
    return json.loads(text).get("version")


def bl_info(text):
    for node in ast.parse(text).body:
        if isinstance(node, ast.Assign) and any(getattr(t, "id", "") == "bl_info" for t in node.targets):
            return ast.literal_eval(node.value).get("version")
    return None


def manifest(text):
    import tomllib
    return tomllib.loads(text).get("version")


numbers = tuple(int(x) for x in version.split("."))
# Each placeholder copy: its path, how its users read it, what the checkout holds, and
# what a package made for VERSION must hold.
copies = [
    ("python/arcuv/_version.py", version_py, "0+source", version),
    ("web/package.json", package_json, "0.0.0-set-when-packed", version),
    ("blender/arcuv_uv/__init__.py", bl_info, (0, 0, 0), numbers),
    ("blender/arcuv_uv/blender_manifest.toml", manifest, "0.0.0", version),
]
work = tempfile.mkdtemp()
try:
    for path, read, placeholder, stamped in copies:
        with open(os.path.join(source, path), encoding="utf-8") as f:
            text = f.read()
        got = read(text)
        check(got == placeholder, "%s holds the placeholder %r, not a version of its own (it holds %r)"
              % (path, placeholder, got))
        staged = os.path.join(work, path.replace("/", "_") + ".d", os.path.basename(path))
        os.makedirs(os.path.dirname(staged))
        shutil.copyfile(os.path.join(source, path), staged)
        status, err = shell("stamp_version", staged, version)
        with open(staged, encoding="utf-8") as f:
            got = read(f.read()) if status == 0 else err
        check(status == 0 and got == stamped, "%s as packed for %s reads %r (want %r)" % (path, version, got, stamped))
finally:
    shutil.rmtree(work)

status, err = shell("changelog_entry", version)
check(status == 0, "CHANGELOG.md has an entry for %s%s" % (version, " (%s)" % err if err else ""))
with open(os.path.join(source, "CHANGELOG.md"), encoding="utf-8") as f:
    check("## [Unreleased]" in f.read().splitlines(), "CHANGELOG.md has an [Unreleased] section")

# The file names the documents give for this version's packages and libraries.
named = re.compile(r"(?:arcuv(?:_uv)?-|libarcuv(?:32|64)\.so\.|(?:libarcuv(?:32|64)-\d+|libarcuv-dev|arcuv-tools)_)(\d+\.\d+\.\d+)")
docs = sorted(os.path.relpath(p, source) for p in glob.glob(os.path.join(source, "docs", "*.md")))
for doc in ["README.md", "CONTRIBUTING.md", "tests/README.md", "python/README.md", "web/README.md"] + docs:
    p = os.path.join(source, doc)
    if not os.path.exists(p):
        continue
    with open(p, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            for m in named.finditer(line):
                check(m.group(1) == version, "%s:%d names %s" % (doc, n, m.group(0)))

# What CMake made of it in this tree: the recorded version and the generated header.
with open(os.path.join(tree, "arcuv_tree.txt"), encoding="utf-8") as f:
    recorded = dict(l.rstrip("\n").split("=", 1) for l in f if "=" in l)
check(recorded.get("version") == version, "arcuv_tree.txt records %r" % recorded.get("version"))
with open(os.path.join(tree, "include", "arcuv_version.h"), encoding="utf-8") as f:
    header = dict(re.findall(r"#define ARCUV_VERSION_(MAJOR|MINOR|PATCH|STRING) (\S+)", f.read()))
check(header.get("STRING") == '"%s"' % version
      and tuple(int(header.get(k, -1)) for k in ("MAJOR", "MINOR", "PATCH")) == numbers,
      "arcuv_version.h says %s" % header)

print("%d checks, %d failed" % (checked, len(problems)))
sys.exit(1 if problems or checked == 0 else 0)
