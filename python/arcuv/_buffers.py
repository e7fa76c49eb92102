"""Converting points: Python numbers, sequences and float32 buffers to the library's
records and back, refusing what does not fit the library's contract."""

from __future__ import annotations

import ctypes
import itertools
import struct
import sys
from array import array
from typing import (TYPE_CHECKING, Any, Dict, Iterable, List, Optional, Sequence, Sized, SupportsFloat, Tuple,
                    TypeVar, Union)

from ._exports import _F2, _F3, _P2, _P3

_INT32 = (-(2 ** 31), 2 ** 31 - 1)

#: A (u, v) pair: any iterable of two numbers.
PointLike = Iterable[SupportsFloat]
#: n points: an iterable of pairs (or triples), or a float32 buffer of n x 2 (n x 3) floats.
PointsLike = Union[Iterable[Iterable[SupportsFloat]], "array[float]", memoryview, bytearray]
#: Points as results come back.
Points = List[Tuple[float, float]]
#: A writable, C-contiguous float32 buffer given as out=, handed back as the result.
Out = TypeVar("Out", bound=Sized)
if TYPE_CHECKING:  # NumPy is optional: its types only for the checker
    import numpy
    import numpy.typing

    #: Any NumPy array of points given as input.
    NDArrayIn = numpy.typing.NDArray[Any]
    #: What NumPy input gives back: a new float32 array of shape (n, 2).
    NDPoints = numpy.typing.NDArray[numpy.float32]
#: smooth's work arrays: seg2d, cum2d (element 0 None) and cum3d.
WorkArrays = Dict[str, List[Optional[float]]]

_RECORD = {2: "(u, v) pairs", 3: "(x, y, z) triples"}


def _number(value: Any, what: str) -> float:
    if isinstance(value, bool):
        raise TypeError("%s must be a number, not bool" % what)
    try:
        return float(value)
    except (TypeError, ValueError):
        raise TypeError("%s must be a number, not %s" % (what, type(value).__name__)) from None


def _int32(value: Any, what: str) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        try:
            value = int(value.__index__())
        except (AttributeError, TypeError):
            raise TypeError("%s must be a whole number, not %s" % (what, type(value).__name__)) from None
    if not _INT32[0] <= value <= _INT32[1]:
        raise ValueError("%s = %d does not fit a 32-bit count" % (what, value))
    return int(value)


def _count(value: Any, what: str) -> int:
    n = _int32(value, what)
    if n < 0:
        raise ValueError("%s = %d: the number of points cannot be negative" % (what, n))
    return n


def _point(value: Any, what: str) -> _F2:
    try:
        items = list(value)
    except TypeError:
        raise TypeError("%s must be a (u, v) pair, not %s" % (what, type(value).__name__)) from None
    if len(items) != 2:
        raise ValueError("%s must be a (u, v) pair, not %d numbers" % (what, len(items)))
    return _F2(_number(items[0], what + "[0]"), _number(items[1], what + "[1]"))


def _f32(x: float) -> float:
    return float(ctypes.c_float(x).value)


def _view(obj: Any, width: int, what: str, writable: bool) -> Optional[memoryview]:
    """obj as a flat float32 memoryview of whole records, None when obj is no buffer.

    A NumPy array of another dtype or layout becomes a float32 copy for inputs; any other
    buffer must already be C-contiguous float32."""
    if isinstance(obj, (list, tuple)):
        return None
    try:
        view = memoryview(obj)
    except TypeError:
        return None
    if view.format not in ("f", "<f", "=f") or not view.c_contiguous:
        numpy = sys.modules.get("numpy")
        how = "numpy.ascontiguousarray(a, dtype=numpy.float32)"
        if writable:
            raise TypeError("%s must be a C-contiguous float32 buffer, not format %r%s; pass %s and "
                            "read the result from it" % (what, view.format, "" if view.c_contiguous
                                                         else " (non-contiguous)", how))
        if numpy is not None and isinstance(obj, numpy.ndarray):
            if obj.dtype.kind not in "fiu":
                raise TypeError("%s: a NumPy array of points must hold numbers, not dtype %s" % (what, obj.dtype))
            view = memoryview(numpy.ascontiguousarray(obj, dtype=numpy.float32))  # a documented copy
        else:
            raise TypeError("%s: a buffer of points must hold C-contiguous float32 values, not format %r; "
                            "pass array('f', ...) or %s" % (what, view.format, how))
    shape = view.shape or ()
    if len(shape) > 2 or (len(shape) == 2 and shape[1] != width):
        raise ValueError("%s: an array of shape %s does not hold %s; its shape must be (n, %d)"
                         % (what, tuple(shape), _RECORD[width], width))
    if writable and view.readonly:
        raise ValueError("%s: the buffer is read-only" % what)
    # (an empty array's shape has a zero, which a memoryview will not cast)
    flat = view.cast("B").cast("f") if view.nbytes else memoryview(bytearray()).cast("f")
    if len(flat) % width:
        raise ValueError("%s: a buffer of %d floats does not hold whole %s" % (what, len(flat), _RECORD[width]))
    return flat


def _slow_pack(items: Sequence[Any], width: int, what: str) -> "array[float]":
    """Record by record, for the inputs the bulk pass refuses: names the first bad point,
    and keeps the library's single-precision view of numbers past float32's range."""
    out = array("f")
    for i, p in enumerate(items):
        try:
            coords = list(p)
        except TypeError:
            raise TypeError("%s[%d] must be a point, not %s" % (what, i, type(p).__name__)) from None
        if len(coords) != width:
            raise ValueError("%s[%d] has %d numbers, not %d" % (what, i, len(coords), width))
        out.extend(_f32(_number(c, "%s[%d][%d]" % (what, i, k))) for k, c in enumerate(coords))
    return out


def _pack(value: Any, width: int, what: str) -> "array[float]":
    """A sequence of points as one float32 array, in bulk."""
    if isinstance(value, (list, tuple)):
        items: Sequence[Any] = value
    else:
        try:
            items = list(value)
        except TypeError:
            raise TypeError("%s must be a sequence of points, not %s" % (what, type(value).__name__)) from None
    n = len(items)
    try:
        if n and set(map(len, items)) != {width}:
            return _slow_pack(items, width, what)
        # One C-level pass over every number; strings and out-of-range values fail it.
        flat = array("f")
        flat.frombytes(struct.pack("<%df" % (n * width), *itertools.chain.from_iterable(items)))
    except (TypeError, struct.error, OverflowError):
        return _slow_pack(items, width, what)
    return flat


class _Array:
    """n records of `width` floats for the library: a caller's buffer or a packed copy."""

    def __init__(self, value: Any, width: int, what: str, count: Optional[int] = None,
                 writable: bool = False) -> None:
        view = _view(value, width, what, writable)
        if view is not None:
            self.floats: Any = view
            self.buffer: Any = value
        elif writable:
            raise TypeError("%s must be a writable float32 buffer (array('f'), a NumPy float32 array), not %s"
                            % (what, type(value).__name__))
        else:
            self.floats = _pack(value, width, what)
            self.buffer = None
        self.n = len(self.floats) // width
        #: True for a result array made here for NumPy input (_output), handed back as it is.
        self.fresh = False
        if count is not None and self.n != count:
            raise ValueError("%s holds %d points where %d are needed" % (what, self.n, count))
        ctype = _F2 if width == 2 else _F3
        if self.n == 0:
            self._keep: Any = (ctype * 1)()
        elif isinstance(self.floats, memoryview) and self.floats.readonly:
            self._keep = (ctype * self.n).from_buffer_copy(self.floats)  # read-only inputs are copied
        else:
            self._keep = (ctype * self.n).from_buffer(self.floats)
        self.ptr: Any
        if width == 2:
            self.ptr = ctypes.cast(self._keep, _P2)
        else:
            self.ptr = ctypes.cast(self._keep, _P3)

    @classmethod
    def zeros(cls, n: int) -> "_Array":
        return cls(array("f", bytes(8 * n)), 2, "out", writable=True)

    def pairs(self) -> Points:
        it = iter(self.floats.tolist())
        return list(zip(it, it))


def _ndarray(value: Any) -> Any:
    """NumPy, when value is a NumPy array (NumPy is never imported here); else None."""
    numpy = sys.modules.get("numpy")
    return numpy if numpy is not None and isinstance(value, numpy.ndarray) else None


def _output(out: Any, n: int, like: Any = None) -> _Array:
    """Where a result of n points goes: out itself, a new float32 array of shape (n, 2)
    when the input like is a NumPy array, else a buffer whose points come back as a list."""
    if out is not None:
        return _Array(out, 2, "out", count=n, writable=True)
    numpy = _ndarray(like)
    if numpy is not None:
        fresh = _Array(numpy.empty((n, 2), dtype=numpy.float32), 2, "out", writable=True)
        fresh.fresh = True
        return fresh
    return _Array.zeros(n)


def _result(dst: _Array, out: Any) -> Any:
    """The caller's buffer when they gave one, the new NumPy array for NumPy input, else a
    list of tuples."""
    if out is not None:
        return out
    return dst.buffer if dst.fresh else dst.pairs()


#: n truth values: a sequence of bools or numbers, or a NumPy array.
FlagsLike = Union[Iterable[Any], bytes, bytearray, memoryview]


def _flags(value: Any, n: int, what: str) -> Any:
    """n truth values as a ctypes array of n bytes, 1 for true: a NumPy array in bulk,
    anything else item by item."""
    numpy = sys.modules.get("numpy")
    if numpy is not None and isinstance(value, numpy.ndarray):
        if value.ndim != 1:
            raise ValueError("%s: an array of shape %s is not one truth value per point" % (what, value.shape))
        flat = numpy.ascontiguousarray(value != 0, dtype=numpy.uint8)
        items: Any = flat.tobytes()
    else:
        try:
            values = list(value)
        except TypeError:
            raise TypeError("%s must be a sequence of truth values, not %s" % (what, type(value).__name__)) from None
        items = bytes(1 if v else 0 for v in values)
    if len(items) != n:
        raise ValueError("%s holds %d values where %d are needed" % (what, len(items), n))
    return (ctypes.c_uint8 * max(n, 1)).from_buffer_copy(items if n else b"\0")
