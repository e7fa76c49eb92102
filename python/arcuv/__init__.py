"""arcuv for Python: the nine exports of an arcuv binary, through ctypes.

    import arcuv
    lib = arcuv.load()                      # the binary in this package, or ARCUV_LIBRARY
    lib.circle((0, 1), (1, 2), (2, 1))      # -> (1.0, 1.0, 1.0)
    lib.smooth(uvs, positions, weight=0.5)  # -> [(u, v), ...]

Points go in as (u, v) pairs and (x, y, z) triples (lists, tuples, any iterable of
numbers), converted to float32 in bulk, or as any object exposing a C-contiguous float32
buffer (array('f'), a NumPy float32 array of shape (n, 2) or (n, 3), ...), which is
passed to the library without copying when it is writable. Other NumPy arrays (float64,
non-contiguous) are copied to float32 for inputs; an `out=` buffer must already be
C-contiguous float32. Results come back as lists of tuples, or are written into `out=`.

Bad input raises TypeError or ValueError naming the argument; a missing library or export
raises ArcuvError. Nothing reaches the library with counts that break its documented
contract.
"""

from __future__ import annotations

import ctypes
import itertools
import os
import struct
import sys
from array import array
from typing import (Any, Callable, Dict, Iterable, List, Literal, Optional, Sequence, Sized,
                    SupportsFloat, Tuple, TypeVar, Union, overload)

from ._version import __version__

__all__ = ["ArcuvError", "Library", "load", "library_file_name", "batch_file_name", "NAMES", "__version__"]

# The export names (UTF-8), in ordinal order; a test holds them against the export table.
NAMES: Dict[str, str] = {
    "clockwise": "bΔΔ检测总弧是否顺时针",
    "circle": "bΔΔ求圆心与半径坐标给f3四",
    "add_arc": "fΔΔ求加弧正真",
    "vertex_angle": "fΔΔ知三点求对角弧",
    "smooth": "ΔΔUV平滑给Lf2八",
    "propagate": "ΔΔ传播平行点",
    "straighten": "ΔΔ拉直UV给Lf2四",
    "point_on_arc": "ΔΔ知弧求点给f2四真",
    "auto_align": "ΔΔ自动对齐UV给Lf2四",
}

_INT32 = (-(2 ** 31), 2 ** 31 - 1)

#: A (u, v) pair: any iterable of two numbers.
PointLike = Iterable[SupportsFloat]
#: n points: an iterable of pairs (or triples), or a float32 buffer of n x 2 (n x 3) floats.
PointsLike = Union[Iterable[Iterable[SupportsFloat]], "array[float]", memoryview, bytearray]
#: Points as results come back.
Points = List[Tuple[float, float]]
#: A writable, C-contiguous float32 buffer given as out=, handed back as the result.
Out = TypeVar("Out", bound=Sized)
#: smooth's work arrays: seg2d, cum2d (element 0 None) and cum3d.
WorkArrays = Dict[str, List[Optional[float]]]


class ArcuvError(Exception):
    """The library could not be loaded, or lacks an export."""


class _F2(ctypes.Structure):
    _fields_ = [("x", ctypes.c_float), ("y", ctypes.c_float)]


class _F3(ctypes.Structure):
    _fields_ = [("x", ctypes.c_float), ("y", ctypes.c_float), ("z", ctypes.c_float)]


_P2 = ctypes.POINTER(_F2)
_P3 = ctypes.POINTER(_F3)
_PF = ctypes.POINTER(ctypes.c_float)

# Result and parameter types per export; a test holds them against arcuv.h.
SIGNATURES: Dict[str, Tuple[Any, List[Any]]] = {
    "clockwise": (ctypes.c_uint8, [_P2, _P2, _P2, _P2]),
    "circle": (ctypes.c_uint8, [_P2, _P2, _P2, _P3]),
    "add_arc": (ctypes.c_float, [_P2, _P2, ctypes.c_float, ctypes.c_uint8]),
    "vertex_angle": (ctypes.c_float, [_P2, _P2, _P2]),
    "smooth": (None, [ctypes.c_int32, ctypes.c_float, _PF, _P3, _PF, _PF, _P2, _P2]),
    "propagate": (None, [ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, _P2, _P2, _P2]),
    "straighten": (None, [ctypes.c_int32, _P2, _P2, _P2]),
    "point_on_arc": (None, [ctypes.c_float, ctypes.c_float, _P2, _P2]),
    "auto_align": (None, [ctypes.c_int32, _P2, _P2, _P2]),
}

_RECORD = {2: "(u, v) pairs", 3: "(x, y, z) triples"}


def library_file_name() -> str:
    """The binary for this Python's platform and bitness."""
    bits = struct.calcsize("P") * 8
    if sys.platform == "win32":
        return "arcuv%d.dll" % bits
    return "libarcuv%d.so" % bits


def batch_file_name() -> str:
    """The whole-chain helper for this Python's platform and bitness."""
    bits = struct.calcsize("P") * 8
    if sys.platform == "win32":
        return "arcuvbatch%d.dll" % bits
    return "libarcuvbatch%d.so" % bits


class _ArcExports(ctypes.Structure):
    # The helper's table of the five exports an arc layout uses, in its order.
    _fields_ = [(key, ctypes.c_void_p) for key in ("circle", "clockwise", "vertex_angle", "add_arc",
                                                    "point_on_arc")]


_batch_dll: Dict[str, Any] = {}


def _batch_layout() -> Any:
    """The helper's arc layout when this package carries the helper, else None."""
    if "fn" not in _batch_dll:
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), batch_file_name())
        fn = None
        if os.path.exists(path):
            try:
                fn = ctypes.CDLL(path).arcuv_batch_layout_on_arc
                fn.restype = ctypes.c_int32
                fn.argtypes = [ctypes.POINTER(_ArcExports), ctypes.c_int32, _P2, _P2, _PF]
            except (OSError, AttributeError):
                fn = None  # the calls one by one give the same results
        _batch_dll["fn"], _batch_dll["path"] = fn, path if fn is not None else None
    return _batch_dll["fn"]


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
    flat = view.cast("B").cast("f")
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


def _output(out: Any, n: int) -> _Array:
    return _Array(out, 2, "out", count=n, writable=True) if out is not None else _Array.zeros(n)


def _result(dst: _Array, out: Any) -> Any:
    """The caller's buffer when they gave one, else a list of tuples."""
    return out if out is not None else dst.pairs()


class Library:
    """One loaded arcuv binary and its nine exports, as Python functions."""

    def __init__(self, path: Union[str, "os.PathLike[str]", None] = None, batch: bool = True) -> None:
        """batch=False makes every export call from Python even where the package carries
        the whole-chain helper; the results are the same bits either way."""
        self.path = self._find(path)
        try:
            self._dll = ctypes.CDLL(self.path)
        except OSError as e:
            raise ArcuvError("cannot load arcuv library '%s': %s" % (self.path, e)) from None
        missing = []
        self._fn: Dict[str, Callable[..., Any]] = {}
        address: Dict[str, Optional[int]] = {}
        for key, name in NAMES.items():
            try:
                fn = getattr(self._dll, name)
            except AttributeError:
                missing.append("%s (%s)" % (name, key))
                continue
            fn.restype, fn.argtypes = SIGNATURES[key]
            self._fn[key] = fn
            address[key] = ctypes.cast(fn, ctypes.c_void_p).value
        if missing:
            raise ArcuvError("arcuv library '%s' lacks the export(s): %s" % (self.path, ", ".join(missing)))
        # The helper calls this library's own exports, so a library given by path is the
        # one that does the arithmetic.
        self._arc_batch = _batch_layout() if batch else None
        #: The whole-chain helper in use, or None.
        self.batch: Optional[str] = _batch_dll["path"] if self._arc_batch is not None else None
        self._arc_exports = _ArcExports(*(address[key] for key, _ in _ArcExports._fields_))

    @staticmethod
    def _find(path: Union[str, "os.PathLike[str]", None]) -> str:
        if path:
            return os.fspath(path)
        env = os.environ.get("ARCUV_LIBRARY")
        if env:
            return env
        beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), library_file_name())
        if os.path.exists(beside):
            return beside
        raise ArcuvError("no arcuv library: pass its path, set ARCUV_LIBRARY, or put %s beside %s"
                         % (library_file_name(), os.path.dirname(os.path.abspath(__file__))))

    # The arc and circle exports.

    def circle(self, p1: PointLike, p2: PointLike, p3: PointLike) -> Optional[Tuple[float, float, float]]:
        """(centre_u, centre_v, radius) of the circle through three points, or None when
        there is none (one common v, collinear or nearly so, coincident points)."""
        out = _F3()
        ok = self._fn["circle"](_point(p1, "p1"), _point(p2, "p2"), _point(p3, "p3"), ctypes.byref(out))
        return (out.x, out.y, out.z) if ok else None

    def vertex_angle(self, p1: PointLike, p2: PointLike, vertex: PointLike) -> float:
        """The angle p1-vertex-p2 in radians, in [0, pi]; NaN when vertex is p1 or p2."""
        return float(self._fn["vertex_angle"](_point(p1, "p1"), _point(p2, "p2"), _point(vertex, "vertex")))

    def add_arc(self, p: PointLike, centre: PointLike, arc: SupportsFloat, positive: bool = True) -> float:
        """p's polar angle about centre plus (or minus) arc, folded as the library folds."""
        return float(self._fn["add_arc"](_point(p, "p"), _point(centre, "centre"), _number(arc, "arc"),
                                         1 if positive else 0))

    def point_on_arc(self, angle: SupportsFloat, radius: SupportsFloat, centre: PointLike) -> Tuple[float, float]:
        """(u, v) at angle radians and radius from centre."""
        out = _F2()
        self._fn["point_on_arc"](_number(angle, "angle"), _number(radius, "radius"),
                                 _point(centre, "centre"), ctypes.byref(out))
        return (out.x, out.y)

    def clockwise(self, a: PointLike, b: PointLike, c: PointLike, centre: PointLike) -> bool:
        """True when the polar angles of a, b, c about centre rise in cyclic order."""
        return bool(self._fn["clockwise"](_point(a, "a"), _point(b, "b"), _point(c, "c"),
                                          _point(centre, "centre")))

    # The chain exports.

    @overload
    def smooth(self, uvs: PointsLike, positions: PointsLike, weight: SupportsFloat,
               cum3d_start: SupportsFloat = ..., out: None = ..., work: Literal[False] = ...) -> Points: ...
    @overload
    def smooth(self, uvs: PointsLike, positions: PointsLike, weight: SupportsFloat,
               cum3d_start: SupportsFloat = ..., *, out: Out, work: Literal[False] = ...) -> Out: ...
    @overload
    def smooth(self, uvs: PointsLike, positions: PointsLike, weight: SupportsFloat,
               cum3d_start: SupportsFloat = ..., out: None = ..., *,
               work: Literal[True]) -> Tuple[Points, WorkArrays]: ...
    @overload
    def smooth(self, uvs: PointsLike, positions: PointsLike, weight: SupportsFloat,
               cum3d_start: SupportsFloat = ..., *, out: Out, work: Literal[True]) -> Tuple[Out, WorkArrays]: ...

    def smooth(self, uvs: PointsLike, positions: PointsLike, weight: SupportsFloat,
               cum3d_start: SupportsFloat = 0.0, out: Any = None, work: bool = False) -> Any:
        """Slides the interior UVs along their polyline to arc lengths blending even
        spacing (weight 0) with the 3D edge lengths (weight 1).

        uvs: n x 2 points; positions: n x 3 points, in the same order. Returns the n new
        UVs (or out, filled), and with work=True also a dict of the work arrays seg2d,
        cum2d, cum3d (element 0 of seg2d and cum2d is None: the library leaves it alone)."""
        uv = _Array(uvs, 2, "uvs")
        n = _int32(uv.n, "the number of points")
        pos = _Array(positions, 3, "positions", count=n)
        dst = _output(out, n)
        w = _number(weight, "weight")
        size = max(n, 1)
        cum3d, seg2d, cum2d = (ctypes.c_float * size)(), (ctypes.c_float * size)(), (ctypes.c_float * size)()
        cum3d[0] = _number(cum3d_start, "cum3d_start")
        if n:
            self._fn["smooth"](n, w, cum3d, pos.ptr, seg2d, cum2d, uv.ptr, dst.ptr)
        result = _result(dst, out)
        if not work:
            return result
        arrays: WorkArrays = {"seg2d": [None, *seg2d[1:n]], "cum2d": [None, *cum2d[1:n]],
                              "cum3d": list(cum3d[:n])}
        return result, arrays

    @overload
    def straighten(self, n: int, a: PointLike, b: PointLike, out: None = ...) -> Points: ...
    @overload
    def straighten(self, n: int, a: PointLike, b: PointLike, out: Out) -> Out: ...

    def straighten(self, n: int, a: PointLike, b: PointLike, out: Any = None) -> Any:
        """n points evenly spaced from a to b (a list of n pairs, or out, filled)."""
        n = _count(n, "n")
        dst = _output(out, n)
        self._fn["straighten"](n, _point(a, "a"), _point(b, "b"), dst.ptr)
        return _result(dst, out)

    @overload
    def auto_align(self, n: int, a: PointLike, b: PointLike,
                   out: None = ...) -> Tuple[Points, Tuple[float, float]]: ...
    @overload
    def auto_align(self, n: int, a: PointLike, b: PointLike, out: Out) -> Tuple[Out, Tuple[float, float]]: ...

    def auto_align(self, n: int, a: PointLike, b: PointLike, out: Any = None) -> Any:
        """Flattens a->b onto the nearer axis through their midpoint and spaces n points
        along it. Returns (points, a) with a as the library moved it."""
        n = _count(n, "n")
        dst = _output(out, n)
        start = _point(a, "a")
        self._fn["auto_align"](n, ctypes.byref(start), _point(b, "b"), dst.ptr)
        return _result(dst, out), (start.x, start.y)

    @overload
    def propagate(self, pts: PointsLike, ref: PointLike, steps: int, step: int, out: None = ...) -> Points: ...
    @overload
    def propagate(self, pts: PointsLike, ref: PointLike, steps: int, step: int, out: Out) -> Out: ...

    def propagate(self, pts: PointsLike, ref: PointLike, steps: int, step: int, out: Any = None) -> Any:
        """The n x 2 chain pts shifted towards ref by step/steps of ref's distance from its
        chord. out may be pts itself (a writable float32 buffer): the chain moves in place."""
        src = _Array(pts, 2, "pts")
        n = _int32(src.n, "the number of points")
        dst = _output(out, n)
        steps, step = _int32(steps, "steps"), _int32(step, "step")
        if n:
            self._fn["propagate"](n, steps, step, src.ptr, _point(ref, "ref"), dst.ptr)
        return _result(dst, out)

    @overload
    def layout_on_arc(self, pts: PointsLike, out: None = ...) -> Points: ...
    @overload
    def layout_on_arc(self, pts: PointsLike, out: Out) -> Out: ...

    def layout_on_arc(self, pts: PointsLike, out: Any = None) -> Any:
        """The chain laid evenly on the circular arc through its first, middle and last
        points, ends kept (the long way round when the middle point says so). Composed
        from the exports exactly as arcuv_arc_layout.hpp composes them, in one call to
        the whole-chain helper when the package carries it. out may be pts itself; it is
        untouched when the layout is refused. Raises ValueError for fewer than three
        points or when those three have no circle."""
        src = _Array(pts, 2, "pts")
        n = _int32(src.n, "the number of points")
        if n < 3:
            raise ValueError("an arc layout needs at least three points, not %d" % n)
        dst = _output(out, n)
        if out is None:
            # A point the point-on-arc export declines to write stays where it was.
            ctypes.memmove(dst.ptr, src.ptr, 8 * n)
        if self._arc_batch is not None:
            status = self._arc_batch(ctypes.byref(self._arc_exports), n, src.ptr, dst.ptr, None)
            if status not in (0, 2):
                raise ArcuvError("the arcuv batch helper %s refused an arc layout (status %d)" % (self.batch, status))
            done = status == 0
        else:
            done = self._layout_on_arc_by_calls(src, dst, n)
        if not done:
            raise ValueError("the first, middle and last points have no circle through them "
                             "(they are collinear, nearly so, or coincide)")
        return _result(dst, out)

    def _layout_on_arc_by_calls(self, src: _Array, dst: _Array, n: int) -> bool:
        fl = src.floats
        first, middle, last = (fl[0], fl[1]), (fl[2 * (n // 2)], fl[2 * (n // 2) + 1]), (fl[-2], fl[-1])
        circle = self.circle(first, middle, last)
        if circle is None:
            return False
        centre, radius = (circle[0], circle[1]), circle[2]
        positive = self.clockwise(first, middle, last, centre)
        opening = self.vertex_angle(first, last, centre)
        if not opening >= 0:
            return False
        ahead = self.point_on_arc(self.add_arc(first, centre, opening, positive), radius, centre)
        behind = self.point_on_arc(self.add_arc(first, centre, opening, not positive), radius, centre)
        f = _f32
        da = f(f(f(ahead[0] - last[0]) ** 2) + f(f(ahead[1] - last[1]) ** 2))
        db = f(f(f(behind[0] - last[0]) ** 2) + f(f(behind[1] - last[1]) ** 2))
        sweep = opening if da <= db else f(f(2 * f(3.14159265)) - opening)
        # The angles along the arc, each (sweep * i) / (n - 1) in float32: a double product
        # of a float and a small integer is exact, and a double quotient rounds to the
        # float quotient, so storing into array('f') rounds each step as C does.
        steps = array("f", [sweep * i for i in range(1, n - 1)])
        along = array("f", [a / float(n - 1) for a in steps])
        add, put = self._fn["add_arc"], self._fn["point_on_arc"]
        p0, c0 = _F2(*first), _F2(*centre)
        flag = 1 if positive else 0
        points = dst._keep
        for i, angle in enumerate(along, 1):
            put(add(p0, c0, angle, flag), radius, c0, points[i])
        points[0], points[n - 1] = _F2(*first), _F2(*last)
        return True


_default: Optional[Library] = None


def load(path: Union[str, "os.PathLike[str]", None] = None) -> Library:
    """The library at path, else ARCUV_LIBRARY, else the binary inside this package."""
    global _default
    if path is not None:
        return Library(path)
    if _default is None:
        _default = Library()
    return _default
