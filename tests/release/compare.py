"""Two release folders (build/packages of two builds of the same source) against each
other: each lists every artifact it holds in SHA256SUMS, the two lists name the same
files, and each file is the same bytes in both. Names each artifact that differs and,
inside a zip or tar archive, the first entries that differ and how (order, date, mode,
owner, contents), so the cause shows without unpacking by hand.

    compare.py ONE TWO
"""
import hashlib
import io
import os
import sys
import tarfile
import zipfile

# Written beside the artifacts and not listed, by design: Debian's record of the build
# itself (its date and environment), the list and its signature, the apt repository
# (its own Release lists its files' hashes, signed).
UNLISTED_SUFFIXES = (".buildinfo", ".changes")
UNLISTED_NAMES = {"SHA256SUMS", "SHA256SUMS.asc"}
UNLISTED_FOLDERS = ("apt/",)


def listed(folder):
    with open(os.path.join(folder, "SHA256SUMS"), encoding="utf-8") as f:
        return [line.rstrip("\n").split("  ", 1)[1] for line in f if line.strip()]


def present(folder):
    names = []
    for d, _, files in os.walk(folder):
        for f in files:
            rel = os.path.relpath(os.path.join(d, f), folder).replace(os.sep, "/")
            if rel in UNLISTED_NAMES or rel.endswith(UNLISTED_SUFFIXES) or rel.startswith(UNLISTED_FOLDERS):
                continue
            names.append(rel)
    return sorted(names)


def members(data, name):
    """(entry name, date, mode, owner, contents hash) of each entry, in archive order."""
    if name.endswith((".zip", ".whl")):
        z = zipfile.ZipFile(io.BytesIO(data))
        return [(i.filename, i.date_time, oct(i.external_attr >> 16), "-",
                 hashlib.sha256(z.read(i)).hexdigest()[:16]) for i in z.infolist()]
    if name.endswith((".tar.gz", ".tgz", ".tar.xz")):
        out = []
        with tarfile.open(fileobj=io.BytesIO(data)) as t:
            for m in t.getmembers():
                f = t.extractfile(m) if m.isfile() else None
                out.append((m.name, m.mtime, oct(m.mode), "%s:%s %s:%s" % (m.uid, m.gid, m.uname, m.gname),
                            hashlib.sha256(f.read()).hexdigest()[:16] if f else m.linkname or m.type.decode()))
        if name.endswith((".tar.gz", ".tgz")) and data[4:8] != b"\0\0\0\0":
            out.insert(0, ("(gzip header)", int.from_bytes(data[4:8], "little"), "-", "-", "-"))
        return out
    return None


FIELDS = ("date", "mode", "owner", "contents")


def explain(a, b, name):
    ma, mb = members(a, name), members(b, name)
    if ma is None:
        at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        return ["%d and %d bytes, first difference at byte %d" % (len(a), len(b), at)]
    why = []
    if [m[0] for m in ma] != [m[0] for m in mb]:
        same = sorted(m[0] for m in ma) == sorted(m[0] for m in mb)
        why.append("the entries are in another order" if same else "the entries differ")
    db = {m[0]: m for m in mb}
    by_field = {}
    for m in ma:
        other = db.get(m[0])
        if other is None:
            continue
        for field, x, y in zip(FIELDS, m[1:], other[1:]):
            if x != y:
                by_field.setdefault(field, []).append((m[0], x, y))
    for field in FIELDS:
        seen = by_field.get(field, [])
        if field == "contents" and seen:
            why.append("contents of %d entries: %s" % (len(seen), ", ".join(n for n, _, _ in seen[:8])))
        elif seen:
            n, x, y = seen[0]
            why.append("%s of %d entries (%s: %s against %s)" % (field, len(seen), n, x, y))
    if not why:
        why.append("the entries are the same; the archive's own bytes (compression, headers) differ")
    return why


def main(one, two):
    failures = []
    for folder in (one, two):
        lst, have = listed(folder), present(folder)
        if sorted(lst) != have:
            failures.append("%s/SHA256SUMS does not list every artifact: not listed %s, listed but missing %s"
                            % (folder, sorted(set(have) - set(lst)), sorted(set(lst) - set(have))))
    la, lb = listed(one), listed(two)
    if la != lb:
        failures.append("the two builds wrote other artifacts: only in the first %s, only in the second %s"
                        % (sorted(set(la) - set(lb)), sorted(set(lb) - set(la))))
    same = 0
    for name in la:
        if name not in lb:
            continue
        with open(os.path.join(one, name), "rb") as f:
            a = f.read()
        with open(os.path.join(two, name), "rb") as f:
            b = f.read()
        if a == b:
            same += 1
            continue
        failures.append("%s differs between the two builds:\n    %s" % (name, "\n    ".join(explain(a, b, name))))
    for f in failures:
        print("FAIL: " + f)
    print("%d of %d artifacts byte-identical in the two builds" % (same, len(la)))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
