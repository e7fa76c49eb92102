"""Following the 3D shape (arcuv_follow.hpp), through the helper that compiles that
header: its status codes and their messages (held to the header by the tests), its
refusal, and the faces in. The binding keeps no copy of the solve."""

from __future__ import annotations

import ctypes
import enum
import struct
import sys
from typing import Any, Dict, Iterable, SupportsIndex, Tuple, Union

#: Faces: an iterable of faces, each the UV indexes of its corners in order round it (3
#: or more, any polygon); or a pair (starts, corners) of int32 buffers (NumPy arrays,
#: array('i')): face f is corners[starts[f]:starts[f + 1]], starts of faces + 1 values
#: from 0.
FacesLike = Union[Iterable[Iterable[SupportsIndex]], Tuple[Any, Any]]


class FollowStatus(enum.IntEnum):
    """arcuv::FollowStatus, as the helper returns it."""

    OK = 0
    NO_FACES = 1
    NO_POSITIONS = 2
    BAD_FACE = 3
    NOT_FINITE = 4
    FLAT_FACE = 5
    NO_HELD = 6
    NOT_CONVERGED = 7
    FLIPPED = 8
    FOLDED = 9
    TOO_LARGE = 10


#: describe() of arcuv_follow.hpp, status by status (the tests hold them to it).
MESSAGES: Dict[FollowStatus, str] = {
    FollowStatus.OK: "ok",
    FollowStatus.NO_FACES: "following the 3D shape needs at least one face",
    FollowStatus.NO_POSITIONS: "following the 3D shape needs the UVs' 3D positions",
    FollowStatus.BAD_FACE: "a face has fewer than 3 corners, a corner that is not the index of a UV, or one UV twice",
    FollowStatus.NOT_FINITE: "the region has a UV or a 3D position that is not finite (nan or inf)",
    FollowStatus.FLAT_FACE: "a face has no area in 3D, so it gives no shape to follow",
    FollowStatus.NO_HELD: "a part of the region holds fewer than two UVs, so nothing fixes where it goes: hold two",
    FollowStatus.NOT_CONVERGED: "the re-flattening did not settle within its bound of steps",
    FollowStatus.FLIPPED: "re-flattening would flip a face: hold more UVs or grow the region",
    FollowStatus.FOLDED: "re-flattening would fold a face: hold more UVs or grow the region",
    FollowStatus.TOO_LARGE: "the region is too large for one call",
}


class FollowError(ValueError):
    """A refused re-flattening: .status is the FollowStatus, .face the face it was refused
    at (or -1), .uv the UV (or -1), .faces every face that would flip or fold (for FLIPPED
    and FOLDED; else empty), so that a caller can hold them all and try again. Nothing was
    written."""

    def __init__(self, message: str, status: FollowStatus, face: int, uv: int, faces: Any = ()) -> None:
        super().__init__(message)
        self.status = status
        self.face = face
        self.uv = uv
        self.faces = list(faces)


def explain(status: FollowStatus, face: int, uv: int) -> str:
    """A refusal in words with its place."""
    where = []
    if face >= 0:
        where.append("face %d" % face)
    if uv >= 0:
        where.append("UV %d" % uv)
    return MESSAGES[status] + (" (at %s)" % ", ".join(where) if where else "")


def _int32_buffer(value: Any, what: str) -> Any:
    """An int32 ctypes array of a NumPy array or buffer's values, and their count."""
    numpy = sys.modules.get("numpy")
    if numpy is not None and isinstance(value, numpy.ndarray):
        if value.dtype.kind not in "iu" or value.ndim != 1:
            raise TypeError("%s: a NumPy array of indexes must hold whole numbers in one dimension, not dtype %s "
                            "shape %s" % (what, value.dtype, value.shape))
        if value.size and (value.min() < -(2 ** 31) or value.max() > 2 ** 31 - 1):
            raise ValueError("%s: an index does not fit 32 bits" % what)
        data = numpy.ascontiguousarray(value, dtype="<i4").tobytes()
    else:
        try:
            view = memoryview(value)
        except TypeError:
            raise TypeError("%s must be an int32 buffer (a NumPy array, array('i')), not %s"
                            % (what, type(value).__name__)) from None
        if view.format not in ("i", "<i", "=i", "l") or view.itemsize != 4:
            raise TypeError("%s: a buffer of indexes must hold int32 values, not format %r" % (what, view.format))
        data = view.cast("B").tobytes()
    k = len(data) // 4
    return (ctypes.c_int32 * max(k, 1)).from_buffer_copy(data or bytes(4)), k


def _is_buffer(value: Any) -> bool:
    numpy = sys.modules.get("numpy")
    if numpy is not None and isinstance(value, numpy.ndarray):
        return True
    try:
        memoryview(value)
    except TypeError:
        return False
    return True


def pack_faces(faces: Any) -> Tuple[Any, Any, int, int]:
    """The faces as int32 ctypes arrays (starts, corners), their number and corners'."""
    if isinstance(faces, tuple) and len(faces) == 2 and all(_is_buffer(f) for f in faces):
        starts, count = _int32_buffer(faces[0], "faces' starts")
        corners, total = _int32_buffer(faces[1], "faces' corners")
        if count < 1:
            raise ValueError("faces' starts must hold the faces + 1 offsets, the first 0")
        if starts[count - 1] != total:
            raise ValueError("faces' starts end at %d where the corners are %d" % (starts[count - 1], total))
        return starts, corners, count - 1, total
    try:
        items = [tuple(f) for f in faces]
    except TypeError:
        raise TypeError("faces must be a sequence of faces (the UV indexes of each one's corners) or a pair "
                        "(starts, corners), not %s" % type(faces).__name__) from None
    flat = []
    starts_list = [0]
    for k, f in enumerate(items):
        for c in f:
            if isinstance(c, bool) or not hasattr(c, "__index__"):
                raise TypeError("faces[%d] must hold whole numbers, not %s" % (k, type(c).__name__))
            flat.append(c.__index__())
        starts_list.append(len(flat))
    try:
        corners_data = struct.pack("<%di" % len(flat), *flat)
    except struct.error:
        raise ValueError("faces: an index does not fit 32 bits") from None
    if len(flat) > 2 ** 31 - 1:
        raise ValueError("faces: more corners than a 32-bit count holds")
    starts = (ctypes.c_int32 * len(starts_list))(*starts_list)
    corners = (ctypes.c_int32 * max(len(flat), 1)).from_buffer_copy(corners_data or bytes(4))
    return starts, corners, len(items), len(flat)
