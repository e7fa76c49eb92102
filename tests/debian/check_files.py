"""debian/ against the facts it copies: debian/changelog is CHANGELOG.md's released
sections (scripts/debian_changelog.py), each library package's symbols file lists
exactly the exports of src/exports/arcuv.def under its SONAME, and debian/copyright
carries LICENSE's notice and text.

    check_files.py SOURCE_DIR VERSION
"""
import re
import subprocess
import sys

src, version = sys.argv[1], sys.argv[2]
failures = []


def read(path):
    with open(src + "/" + path, encoding="utf-8") as f:
        return f.read()


changelog = subprocess.run([sys.executable, src + "/scripts/debian_changelog.py", src, "--check"],
                           capture_output=True, text=True)
if changelog.returncode != 0:
    failures.append(changelog.stderr.strip())
elif not read("debian/changelog").startswith("arcuv (%s) " % version):
    failures.append("debian/changelog's newest entry is not %s (the version in CMakeLists.txt); "
                    "give CHANGELOG.md its section" % version)

exports = sorted(re.findall(r'^\s*"([^"]+)"\s+@\d+', read("src/exports/arcuv.def"), re.M))
major = version.split(".")[0]
for bits in ("64", "32"):
    package, soname = "libarcuv%s-%s" % (bits, major), "libarcuv%s.so.%s" % (bits, major)
    lines = read("debian/%s.symbols" % package).splitlines()
    if lines[0] != "%s %s #MINVER#" % (soname, package):
        failures.append("debian/%s.symbols: first line %r, not the SONAME %s and the package" % (package, lines[0], soname))
    listed = sorted(re.sub(r"@Base \S+$", "", line.strip()) for line in lines[1:] if line.startswith(" "))
    if listed != exports:
        failures.append("debian/%s.symbols lists %s; arcuv.def exports %s" % (package, listed, exports))
    if package not in read("debian/control"):
        failures.append("debian/control has no package %s for %s" % (package, soname))

licence = read("LICENSE").splitlines()
notice = next(line for line in licence if line.startswith("Copyright (c) "))[len("Copyright (c) "):]
body = "\n".join(licence[licence.index("Copyright (c) " + notice) + 1:]).strip("\n").splitlines()
copyright_text = read("debian/copyright")
if "\nCopyright: %s\n" % notice not in copyright_text:
    failures.append("debian/copyright does not give LICENSE's notice %r" % notice)
expected = "\n".join(" " + line if line else " ." for line in body)
if expected not in copyright_text:
    failures.append("debian/copyright's licence text is not LICENSE's")

for f in failures:
    print("FAIL:", f)
if failures:
    sys.exit(1)
print("ok: debian/changelog, the two symbols files (%d exports each) and debian/copyright agree with their sources"
      % len(exports))
