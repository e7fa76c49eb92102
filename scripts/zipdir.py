"""Zip archives that come out the same bytes from the same files, wherever and whenever
they are made: entries in name order, each dated SOURCE_DATE_EPOCH (UTC; zip dates have
no zone), mode 644 or 755 (755 where the file is executable), no owners.

    zipdir.py pack OUT DIR NAME ...   OUT holds DIR/NAME, each file, or each file under a
                                      folder, as NAME/...
    zipdir.py repack ZIP              ZIP written again in place, its entries and their
                                      contents unchanged, each compressed as it was
"""
import os
import sys
import time
import zipfile


def epoch_date():
    value = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not value.isdigit():
        sys.exit("error: SOURCE_DATE_EPOCH is %r; set it to the release's time in seconds (scripts/common.sh's release_epoch)" % value)
    # Zip dates start in 1980.
    return time.gmtime(max(int(value), 315532800))[:6]


def entry(name, executable, compress_type):
    info = zipfile.ZipInfo(name, epoch_date())
    info.create_system = 3  # Unix, so the mode below is read
    info.external_attr = (0o100755 if executable else 0o100644) << 16
    info.compress_type = compress_type
    return info


def pack(out, base, names):
    files = []
    for name in names:
        path = os.path.join(base, name)
        if not os.path.exists(path):
            sys.exit("error: %s is missing; nothing to zip" % path)
        if os.path.isdir(path):
            for d, _, fs in os.walk(path):
                files += [os.path.relpath(os.path.join(d, f), base) for f in fs]
        else:
            files.append(name)
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name in sorted(files, key=lambda n: n.replace(os.sep, "/").encode()):
            path = os.path.join(base, name)
            with open(path, "rb") as f:
                data = f.read()
            info = entry(name.replace(os.sep, "/"), bool(os.stat(path).st_mode & 0o111), zipfile.ZIP_DEFLATED)
            z.writestr(info, data, compresslevel=9)
    os.replace(tmp, out)


def repack(path):
    tmp = path + ".tmp"
    with zipfile.ZipFile(path) as src, zipfile.ZipFile(tmp, "w") as z:
        for old in sorted(src.infolist(), key=lambda i: i.filename.encode()):
            executable = bool((old.external_attr >> 16) & 0o111)
            info = entry(old.filename, executable, old.compress_type)
            z.writestr(info, src.read(old), compresslevel=9)
    os.replace(tmp, path)


if __name__ == "__main__":
    if len(sys.argv) >= 5 and sys.argv[1] == "pack":
        pack(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif len(sys.argv) == 3 and sys.argv[1] == "repack":
        repack(sys.argv[2])
    else:
        sys.exit(__doc__)
