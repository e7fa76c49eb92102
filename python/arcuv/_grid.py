"""The grid layout of arcuv_grid_layout.hpp, through the helper that compiles that header:
its status codes and their messages (held to the header by the tests), its refusal, each
island's outcome, and the quads in and out. The binding keeps no copy of the layout's
arithmetic."""

from __future__ import annotations

import ctypes
import enum
import itertools
import struct
import sys
from array import array
from typing import Any, Dict, Iterable, List, NamedTuple, SupportsIndex, Union

#: m quads: an iterable of four UV indexes each (in order round the face), or an int32
#: buffer (a NumPy array of shape (m, 4), array('i')) of 4m indexes.
QuadsLike = Union[Iterable[Iterable[SupportsIndex]], "array[int]", memoryview]


class GridLayoutStatus(enum.IntEnum):
    """arcuv::GridLayoutStatus, as the helper returns it."""

    OK = 0
    NO_QUADS = 1
    BAD_QUAD = 2
    BAD_WEIGHT = 3
    BAD_ORIENTATION = 4
    NOT_FINITE = 5
    COINCIDENT = 6
    NO_AREA = 7
    POLE = 8
    NOT_MANIFOLD = 9
    CLOSED_ROUND = 10
    TWIST = 11
    PINS_DISAGREE = 12


#: describe() of arcuv_grid_layout.hpp, status by status (the tests hold them to it).
MESSAGES: Dict[GridLayoutStatus, str] = {
    GridLayoutStatus.OK: "ok",
    GridLayoutStatus.NO_QUADS: "a grid layout needs at least one quad",
    GridLayoutStatus.BAD_QUAD: "a quad's corner is not the index of a UV, or a quad names one UV twice",
    GridLayoutStatus.BAD_WEIGHT: "the weight must be from 0 (even spacing) to 1 (spacing follows the 3D edge lengths)",
    GridLayoutStatus.BAD_ORIENTATION: "the orientation must be axes or island",
    GridLayoutStatus.NOT_FINITE: "the island has a UV or a 3D position that is not finite (nan or inf)",
    GridLayoutStatus.COINCIDENT: "two corners of one quad lie on the same UV point",
    GridLayoutStatus.NO_AREA: "the island's quads have no UV area to keep",
    GridLayoutStatus.POLE: "a pole: a UV with other than 4 quads round it, or more than 3 on a border",
    GridLayoutStatus.NOT_MANIFOLD:
        "quads meet where no grid can hold them: an edge in more than two quads, or quads touching only at a UV",
    GridLayoutStatus.CLOSED_ROUND:
        "the quads close round on themselves (a cylinder with no seam) or overlap: cut a seam",
    GridLayoutStatus.TWIST: "the quads' rows and columns contradict themselves (a twist or a fold)",
    GridLayoutStatus.PINS_DISAGREE:
        "the pinned UVs fit no grid of positive size in their order, or would hold a quad folded over",
}


def explain(status: GridLayoutStatus, at: int, around: int, columns: int, rows: int) -> str:
    """An outcome in words with its place, as explain() of the header words it."""
    if status == GridLayoutStatus.OK:
        return "laid on a %d x %d grid" % (columns, rows)
    if status == GridLayoutStatus.POLE:
        return "a pole at UV %d (%d quads round it)" % (at, around)
    return MESSAGES[status] + (" (at UV %d)" % at if at >= 0 else "")


#: The orientations the layout takes, as the helper numbers them.
ORIENTATIONS = {"axes": 0, "island": 1}


class GridIsland(NamedTuple):
    """One island's outcome (arcuv::GridIsland): its status, the UV index where it was
    refused (or -1), the quads round a pole, its lowest UV index, its UVs and quads, its
    columns and rows when laid, its pinned UVs, and the outcome in words."""

    status: GridLayoutStatus
    at: int
    around: int
    first: int
    uvs: int
    quads: int
    columns: int
    rows: int
    pins: int
    message: str


class _Island(ctypes.Structure):
    # arcuv_batch_grid_island of arcuv_batch.h
    _fields_ = [(name, ctypes.c_int32) for name in
                ("status", "at", "around", "first", "uvs", "quads", "columns", "rows", "pins")]


class GridLayoutError(ValueError):
    """A refused grid layout, or an island of it refused: .status is the GridLayoutStatus
    (the call's, or the first refused island's), .at the UV index where it was refused (or
    -1), .islands every island's outcome, and .uvs the UVs with the islands that could be
    laid laid (or the out= buffer holding them)."""

    def __init__(self, message: str, status: GridLayoutStatus, at: int, islands: List[GridIsland],
                 uvs: Any) -> None:
        super().__init__(message)
        self.status = status
        self.at = at
        self.islands = islands
        self.uvs = uvs


def pack_quads(quads: Any, n: int) -> Any:
    """The quads as a ctypes array of 4m int32 values (at least one element) and m."""
    numpy = sys.modules.get("numpy")
    if numpy is not None and isinstance(quads, numpy.ndarray):
        if quads.dtype.kind not in "iu" or not (quads.ndim == 2 and quads.shape[1] == 4 or quads.ndim == 1):
            raise TypeError("quads: a NumPy array of quads must hold whole numbers in shape (m, 4), not dtype %s "
                            "shape %s" % (quads.dtype, quads.shape))
        if quads.size and (quads.min() < -(2 ** 31) or quads.max() > 2 ** 31 - 1):
            raise ValueError("quads: an index does not fit 32 bits")
        data = numpy.ascontiguousarray(quads, dtype="<i4").tobytes()
    else:
        try:
            view = memoryview(quads) if not isinstance(quads, (list, tuple)) else None
        except TypeError:
            view = None
        if view is not None:
            if view.format not in ("i", "<i", "=i", "l") or view.itemsize != 4:
                raise TypeError("quads: a buffer of quads must hold int32 values, not format %r" % view.format)
            data = view.cast("B").tobytes()
        else:
            try:
                items = [tuple(q) for q in quads]
            except TypeError:
                raise TypeError("quads must be a sequence of quads (four UV indexes each), not %s"
                                % type(quads).__name__) from None
            for k, q in enumerate(items):
                if len(q) != 4:
                    raise ValueError("quads[%d] has %d corners, not 4" % (k, len(q)))
                for c in q:
                    if isinstance(c, bool) or not hasattr(c, "__index__"):
                        raise TypeError("quads[%d] must hold whole numbers, not %s" % (k, type(c).__name__))
            try:
                data = struct.pack("<%di" % (4 * len(items)), *itertools.chain.from_iterable(items))
            except struct.error:
                raise ValueError("quads: an index does not fit 32 bits") from None
    if len(data) % 16:
        raise ValueError("quads: %d indexes are not whole quads of four" % (len(data) // 4))
    m = len(data) // 16
    return (ctypes.c_int32 * max(4 * m, 1)).from_buffer_copy(data or bytes(4)), m


#: Where each UV's island goes: a list (extended with n ints), or a writable int32 buffer
#: of n values (a NumPy int32 array, array('i')), filled.
IslandOfLike = Union[List[int], "array[int]", memoryview, Any]


def island_buffer(island_of: Any, n: int) -> Any:
    """The int32 values the helper writes each UV's island into: the caller's buffer
    itself, or (for a list) a new one."""
    if isinstance(island_of, list):
        return (ctypes.c_int32 * max(n, 1))()
    try:
        view = memoryview(island_of)
    except TypeError:
        raise TypeError("island_of must be a list or a writable int32 buffer, not %s"
                        % type(island_of).__name__) from None
    if view.readonly or view.format not in ("i", "<i", "=i") or view.itemsize != 4 or not view.c_contiguous:
        raise TypeError("island_of must be a writable, contiguous int32 buffer (a NumPy int32 array, "
                        "array('i')), not format %r" % view.format)
    if view.nbytes != 4 * n:
        raise ValueError("island_of holds %d values where %d are needed" % (view.nbytes // 4, n))
    return (ctypes.c_int32 * max(n, 1)).from_buffer(view.cast("B")) if n else (ctypes.c_int32 * 1)()


def islands_of(records: Any, count: int) -> List[GridIsland]:
    """The helper's island records as GridIslands, each with its words."""
    out = []
    for k in range(count):
        r = records[k]
        status = GridLayoutStatus(r.status)
        out.append(GridIsland(status, r.at, r.around, r.first, r.uvs, r.quads, r.columns, r.rows, r.pins,
                              explain(status, r.at, r.around, r.columns, r.rows)))
    return out
