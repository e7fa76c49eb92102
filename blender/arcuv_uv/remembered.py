"""What Blender's Unwrap remembers, kept as the artist left it.

Unwrap keeps the settings it was last given explicitly (its method and margin, fill holes,
correct aspect, subdivision data, and from 4.3 Minimum Stretch's iterations, weights and
no flip) in the scene's tool settings, which the .blend file saves. A plain Unwrap (UV >
Unwrap, U, or bpy.ops.uv.unwrap() with nothing set) takes them from there: on 3.4 the method
and margin, from 4.3 every one of them. Follow Island's unwrap gives its own method,
margin and options, so that the artist's settings do not change its result; kept() then
gives the artist's settings back, so that their next Unwrap does not take Follow Island's.
Where the layout cannot be read, nothing is given back, and nothing else changes.

These settings are not in Blender's Python API. Where they lie in the tool settings is
read from Blender's own description of the layout of its data, the "DNA", which it writes
into every .blend file: once each time Blender runs, into a temporary file holding no
data. Their bytes are read before the unwrap and written back after it, and only where
the unwrap changed them. (The operator's last-used properties, which a menu's Unwrap
starts from on 3.4, are stored only for an operator the artist calls, never for one an
operator calls.)
"""

import contextlib
import ctypes
import os
import re
import struct
import tempfile

import bpy

_fields = None  # [(offset, size)] in ToolSettings of what Unwrap remembers; () where not found


def _remembered(name):
    """Whether a ToolSettings field is one Unwrap remembers: its method (unwrapper) or one
    of its uvcalc_ settings."""
    return name == "unwrapper" or name.startswith("uvcalc_")


def layout():
    """[(offset, size)] of the fields Unwrap remembers in this Blender's ToolSettings, read
    once each time Blender runs; () where the layout could not be read."""
    global _fields
    if _fields is None:
        try:
            with tempfile.TemporaryDirectory(prefix="arcuv-") as folder:
                path = os.path.join(folder, "layout.blend")
                bpy.data.libraries.write(path, set())
                with open(path, "rb") as f:
                    _fields = fields(f.read(), "ToolSettings", _remembered)
        except (OSError, RuntimeError, ValueError, IndexError, struct.error):
            _fields = ()
    return _fields


def fields(blend, struct_name, wanted):
    """[(offset, size)] of the fields of struct_name whose names wanted(name) holds, from
    the DNA in blend, the bytes of a .blend file this Blender wrote (so in its own byte
    order and pointer size). Raises ValueError where the DNA does not read whole."""
    start = blend.find(b"SDNANAME")
    if start < 0:
        raise ValueError("no DNA in the file")
    pos = start + 4

    def aligned(at):  # each part starts on 4 bytes from the DNA's start
        return start + ((at - start + 3) & ~3)

    def part(at, tag):
        if blend[at:at + 4] != tag:
            raise ValueError("the DNA's %s is not where it should be" % tag.decode())
        (count,) = struct.unpack_from("=i", blend, at + 4)
        return count, at + 8

    def strings(at, count):
        out = []
        for _ in range(count):
            end = blend.index(b"\0", at)
            out.append(blend[at:end].decode("ascii"))
            at = end + 1
        return out, aligned(at)

    count, pos = part(pos, b"NAME")
    names, pos = strings(pos, count)
    count, pos = part(pos, b"TYPE")
    types, pos = strings(pos, count)
    if blend[pos:pos + 4] != b"TLEN":
        raise ValueError("the DNA's TLEN is not where it should be")
    lengths = struct.unpack_from("=%dh" % len(types), blend, pos + 4)
    count, pos = part(aligned(pos + 4 + 2 * len(types)), b"STRC")
    pointer = ctypes.sizeof(ctypes.c_void_p)
    for _ in range(count):
        kind, members = struct.unpack_from("=hh", blend, pos)
        pos += 4
        if types[kind] != struct_name:
            pos += 4 * members
            continue
        out, offset = [], 0
        for k in range(members):
            member_type, member_name = struct.unpack_from("=hh", blend, pos + 4 * k)
            name = names[member_name]
            size = pointer if "*" in name else lengths[member_type]
            for n in re.findall(r"\[(\d+)\]", name):
                size *= int(n)
            bare = re.sub(r"\[.*", "", name).lstrip("*")
            if wanted(bare):
                out.append((offset, size))
            offset += size
        if offset != lengths[kind]:  # the fields must fill the struct exactly
            raise ValueError("%s's fields add up to %d bytes, not %d" % (struct_name, offset, lengths[kind]))
        return out
    raise ValueError("no %s in the DNA" % struct_name)


@contextlib.contextmanager
def kept(tool_settings):
    """Around an unwrap: what Unwrap remembers in these tool settings is what it was."""
    base = tool_settings.as_pointer()
    saved = [(base + offset, ctypes.string_at(base + offset, size)) for offset, size in layout()]
    try:
        yield
    finally:
        for at, was in saved:
            if ctypes.string_at(at, len(was)) != was:
                ctypes.memmove(at, was, len(was))
