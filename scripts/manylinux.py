"""The manylinux policy check for the Linux wheels, read from the ELF files with readelf.

    manylinux.py tag MACHINE LIBRARY ...   prints the platform tag the libraries fit
                                           (manylinux_2_17_x86_64.manylinux2014_x86_64)
    manylinux.py wheel WHEEL               checks every ELF file of a wheel against the
                                           manylinux tags the wheel claims
    manylinux.py tags                      prints "MACHINE TAG" for each machine the
                                           policy is checked for here

The policy's own checker is not packaged for Debian, so this checks the same rules, for
the one policy the wheels are made for: manylinux_2_17, which is manylinux2014 (the
table of PEP 599, and of its successor PEP 600's manylinux_2_17):

  1. every ELF file is built for the tag's machine;
  2. every NEEDED entry is one of the policy's libraries (LIBRARIES below);
  3. every symbol version a file needs of a namespace the policy bounds (GLIBC_,
     GLIBCXX_, CXXABI_, GCC_) is at or below the policy's version (CEILINGS below;
     CXXABI_TM_1 allowed too); any other version of those libraries (GLIBC_PRIVATE) is
     refused;
  4. no RPATH or RUNPATH entry reaches outside the wheel: each must start with $ORIGIN
     and stay inside the wheel from the file's folder.

A file that breaks a rule is refused, naming the file, the library, the symbol and the
version. If the libraries ever need more, the fix is to link the rest statically, not to
raise the tag (the tag would shut out the systems the policy promises).
"""
import os
import posixpath
import re
import subprocess
import sys
import tempfile
import zipfile

POLICY = "manylinux_2_17"
ALIAS = "manylinux2014"
# The policy's libraries (PEP 599): what a system of the policy provides.
LIBRARIES = {
    "libgcc_s.so.1", "libstdc++.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libc.so.6",
    "libnsl.so.1", "libutil.so.1", "libpthread.so.0", "libresolv.so.2", "libX11.so.6",
    "libXext.so.6", "libXrender.so.1", "libICE.so.6", "libSM.so.6", "libGL.so.1",
    "libgobject-2.0.so.0", "libgthread-2.0.so.0", "libglib-2.0.so.0",
}
# The highest symbol version of each bounded namespace.
CEILINGS = {"GLIBC": (2, 17), "CXXABI": (1, 3, 7), "GLIBCXX": (3, 4, 19), "GCC": (4, 8, 0)}
ALSO_ALLOWED = {"CXXABI_TM_1"}
# The machines of the policy that wheels are made for here: the tag's name for it and
# what readelf calls it.
MACHINES = {"x86_64": "Advanced Micro Devices X86-64", "aarch64": "AArch64"}


def tag(machine):
    return "%s_%s.%s_%s" % (POLICY, machine, ALIAS, machine)


def readelf(path, *options):
    try:
        p = subprocess.run(["readelf", "-W", *options, path], capture_output=True, text=True,
                           env=dict(os.environ, LC_ALL="C"))
    except FileNotFoundError:
        sys.exit("error: readelf is missing (Debian: binutils); run scripts/setup.sh")
    if p.returncode != 0:
        sys.exit("error: readelf could not read %s: %s" % (path, p.stderr.strip()))
    return p.stdout


def facts(path):
    """The machine, NEEDED entries, RPATH/RUNPATH entries and, per needed version
    (library, version), the symbols that need it."""
    header = readelf(path, "-h")
    machine = re.search(r"^\s*Machine:\s*(.*?)\s*$", header, re.M)
    dynamic = readelf(path, "-d")
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.*?)\]", dynamic)
    paths = [p for entry in re.findall(r"\((?:RPATH|RUNPATH)\)\s+Library r(?:un)?path: \[(.*?)\]", dynamic)
             for p in entry.split(":")]
    versions = readelf(path, "-V")
    wanted = {}  # version index -> (library, version)
    library = None
    for line in versions[versions.find(".gnu.version_r"):].splitlines() if ".gnu.version_r" in versions else []:
        m = re.search(r"File: (\S+)", line)
        if m:
            library = m.group(1)
        m = re.search(r"Name: (\S+)\s+Flags: \S+\s+Version: (\d+)", line)
        if m:
            wanted[m.group(2)] = (library, m.group(1))
    users = {v: [] for v in wanted.values()}
    for line in readelf(path, "--dyn-syms").splitlines():
        m = re.search(r"\sUND\s+([^@\s]+)@(\S+) \((\d+)\)", line)
        if m and m.group(3) in wanted:
            users[wanted[m.group(3)]].append(m.group(1))
    return (machine.group(1) if machine else "?"), needed, paths, users


def version_tuple(text):
    return tuple(int(x) for x in text.split("."))


def check(path, machine, shown=None, inside=None):
    """The refusals for one ELF file (empty when it fits), and what it needs, as lines.
    shown: the name to give it; inside: its folder's path within the wheel (for RPATH)."""
    shown = shown or path
    found, needed, paths, users = facts(path)
    refusals, report = [], []
    if found != MACHINES[machine]:
        refusals.append("%s: built for %s, not %s" % (shown, found, machine))
    for lib in needed:
        if lib not in LIBRARIES:
            refusals.append("%s: needs %s, which is not one of the %s policy's libraries (link it statically)"
                            % (shown, lib, POLICY))
    for (lib, version), symbols in sorted(users.items()):
        report.append("%s: %s %s (%s)" % (shown, lib, version, ", ".join(sorted(symbols)) or "no symbol"))
        namespace, _, number = version.partition("_")
        if version in ALSO_ALLOWED:
            continue
        if namespace not in CEILINGS:
            continue  # a version of a library that is refused above, or one the policy does not bound
        ceiling = CEILINGS[namespace]
        if not re.fullmatch(r"\d+(\.\d+)*", number):
            refusals.append("%s: %s needs %s from %s, which the %s policy does not allow"
                            % (shown, ", ".join(sorted(symbols)) or "a symbol", version, lib, POLICY))
        elif version_tuple(number) > ceiling:
            refusals.append("%s: %s needs %s from %s, above the %s policy's %s_%s"
                            % (shown, ", ".join(sorted(symbols)) or "a symbol", version, lib, POLICY,
                               namespace, ".".join(map(str, ceiling))))
    for entry in paths:
        if not (entry == "$ORIGIN" or entry.startswith("$ORIGIN/")):
            refusals.append("%s: RPATH/RUNPATH %s is outside the wheel" % (shown, entry))
            continue
        if inside is None:
            # Not yet in a wheel: only the file's own folder is sure to be inside it.
            if entry != "$ORIGIN":
                refusals.append("%s: RPATH/RUNPATH %s may lead outside the wheel (only $ORIGIN is sure not to)"
                                % (shown, entry))
            continue
        target = posixpath.normpath(posixpath.join(inside, entry[len("$ORIGIN"):].lstrip("/")))
        if target == ".." or target.startswith("../"):
            refusals.append("%s: RPATH/RUNPATH %s is outside the wheel" % (shown, entry))
    return refusals, report


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def main(argv):
    if len(argv) >= 3 and argv[0] == "tag":
        machine, files = argv[1], argv[2:]
        if machine not in MACHINES:
            sys.exit("error: no %s policy known here for the machine %r (known: %s)"
                     % (POLICY, machine, ", ".join(MACHINES)))
        refusals = []
        for path in files:
            r, report = check(path, machine, shown=os.path.basename(path))
            refusals += r
            for line in report:
                print("  needs " + line, file=sys.stderr)
        if refusals:
            for r in refusals:
                print("refused: " + r, file=sys.stderr)
            sys.exit("error: the libraries do not fit the %s policy (%s); see above" % (POLICY, tag(machine)))
        print(tag(machine))
        return
    if len(argv) == 2 and argv[0] == "wheel":
        wheel = argv[1]
        with zipfile.ZipFile(wheel) as z, tempfile.TemporaryDirectory() as tmp:
            info = next((n for n in z.namelist() if n.endswith(".dist-info/WHEEL")), None)
            if info is None:
                sys.exit("error: %s has no .dist-info/WHEEL" % wheel)
            tags = [l.split(": ", 1)[1].split("-")[2] for l in z.read(info).decode().splitlines()
                    if l.startswith("Tag: ")]
            linux = [t for t in tags if t.startswith(("manylinux", "linux_"))]
            if not linux:
                sys.exit("error: %s claims no Linux platform tag (its tags: %s)" % (wheel, ", ".join(tags)))
            refusals = []
            machines = set()
            for t in linux:
                for prefix in (POLICY + "_", ALIAS + "_"):
                    if t.startswith(prefix):
                        machines.add(t[len(prefix):])
                        break
                else:
                    refusals.append("%s: the tag %s is not the %s policy's, which is what this checks"
                                    % (wheel, t, POLICY))
            if not machines and refusals:
                sys.exit("\n".join("refused: " + r for r in refusals))
            if len(machines) != 1 or next(iter(machines)) not in MACHINES:
                sys.exit("error: %s claims tags of the machines %s (known: %s)"
                         % (wheel, ", ".join(sorted(machines)) or "none", ", ".join(MACHINES)))
            machine = machines.pop()
            elves = []
            for name in z.namelist():
                if name.endswith("/"):
                    continue
                path = z.extract(name, tmp)
                if is_elf(path):
                    elves.append((name, path))
            if not elves:
                refusals.append("%s: no ELF file in it" % wheel)
            for name, path in elves:
                r, report = check(path, machine, shown=name, inside=posixpath.dirname(name))
                refusals += r
                for line in report:
                    print("  needs " + line)
        if refusals:
            for r in refusals:
                print("refused: " + r, file=sys.stderr)
            sys.exit("error: %s does not fit the %s policy it claims (see above)" % (wheel, POLICY))
        print("%s: %d ELF files fit %s" % (os.path.basename(wheel), len(elves), tag(machine)))
        return
    if argv == ["tags"]:
        for machine in MACHINES:
            print(machine, tag(machine))
        return
    sys.exit(__doc__.split("\n\n")[1])


if __name__ == "__main__":
    main(sys.argv[1:])
