"""arcuv for Python: the nine exports of an arcuv binary, through ctypes.

    import arcuv
    lib = arcuv.load()                      # ARCUV_LIBRARY, or the binary beside this package
    lib.circle((0, 1), (1, 2), (2, 1))      # -> (1.0, 1.0, 1.0)
    lib.smooth(uvs, positions, weight=0.5)  # -> [(u, v), ...]

Points go in as (u, v) pairs and (x, y, z) triples, or as any object exposing a
C-contiguous float32 buffer (array('f'), a NumPy float32 array of shape (n, 2) or
(n, 3), ...), which is passed to the library without copying when it is writable. Results
come back as lists of tuples, or are written into an `out=` buffer given the same way.

Bad input raises TypeError or ValueError naming the argument; a missing library or export
raises ArcuvError. Nothing reaches the library with counts that break its documented
contract.
"""

import ctypes
import math
import os
import struct
import sys

__all__ = ["ArcuvError", "Library", "load", "library_file_name", "NAMES"]

# The export names (UTF-8), in ordinal order.
NAMES = {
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


class ArcuvError(Exception):
    """The library could not be loaded, or lacks an export."""


class _F2(ctypes.Structure):
    _fields_ = [("x", ctypes.c_float), ("y", ctypes.c_float)]


class _F3(ctypes.Structure):
    _fields_ = [("x", ctypes.c_float), ("y", ctypes.c_float), ("z", ctypes.c_float)]


_P2 = ctypes.POINTER(_F2)
_P3 = ctypes.POINTER(_F3)
_PF = ctypes.POINTER(ctypes.c_float)

_SIGNATURES = {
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


def library_file_name():
    """The binary for this Python's platform and bitness."""
    bits = struct.calcsize("P") * 8
    if sys.platform == "win32":
        return "arcuv%d.dll" % bits
    return "libarcuv%d.so" % bits


def _number(value, what):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        try:
            import numbers
            if isinstance(value, numbers.Real) and not isinstance(value, bool):
                return float(value)
        except ImportError:  # pragma: no cover
            pass
        raise TypeError("%s must be a number, not %s" % (what, type(value).__name__))
    return float(value)


def _int32(value, what):
    if isinstance(value, bool) or not isinstance(value, int):
        try:
            value = int(value.__index__())
        except (AttributeError, TypeError):
            raise TypeError("%s must be a whole number, not %s" % (what, type(value).__name__))
    if not _INT32[0] <= value <= _INT32[1]:
        raise ValueError("%s = %d does not fit a 32-bit count" % (what, value))
    return value


def _point(value, what):
    try:
        items = list(value)
    except TypeError:
        raise TypeError("%s must be a (u, v) pair, not %s" % (what, type(value).__name__))
    if len(items) != 2:
        raise ValueError("%s must be a (u, v) pair, not %d numbers" % (what, len(items)))
    return _F2(_number(items[0], what + "[0]"), _number(items[1], what + "[1]"))


def _float_buffer(obj):
    """A memoryview of obj as flat float32s, or None when obj is no such buffer."""
    if isinstance(obj, (list, tuple)):
        return None
    try:
        view = memoryview(obj)
    except TypeError:
        return None
    if view.format not in ("f", "<f", "=f") or view.itemsize != 4:
        raise TypeError("a buffer of points must hold float32 values, not format %r" % view.format)
    if not view.c_contiguous:
        raise ValueError("a buffer of points must be C-contiguous")
    return view.cast("B").cast("f") if view.ndim != 1 or view.format != "f" else view


class _Array:
    """n records of `width` floats, as a ctypes pointer, from a sequence or a buffer."""

    def __init__(self, value, width, what, count=None, writable=False):
        ctype = _F2 if width == 2 else _F3
        view = _float_buffer(value)
        if view is not None:
            if len(view) % width:
                raise ValueError("%s: a buffer of %d floats does not hold whole %s" %
                                 (what, len(view), "(u, v) pairs" if width == 2 else "(x, y, z) triples"))
            self.n = len(view) // width
            if count is not None and self.n != count:
                raise ValueError("%s holds %d points where %d are needed" % (what, self.n, count))
            if view.readonly:
                if writable:
                    raise ValueError("%s: the buffer is read-only" % what)
                self._keep = (ctype * self.n).from_buffer_copy(view)  # a read-only buffer is copied
            else:
                self._keep = (ctype * self.n).from_buffer(view)
            self.buffer = value
        else:
            if writable:
                raise TypeError("%s must be a writable float32 buffer" % what)
            try:
                items = list(value)
            except TypeError:
                raise TypeError("%s must be a sequence of points, not %s" % (what, type(value).__name__))
            self.n = len(items)
            if count is not None and self.n != count:
                raise ValueError("%s holds %d points where %d are needed" % (what, self.n, count))
            self._keep = (ctype * max(self.n, 1))()
            for i, p in enumerate(items):
                try:
                    coords = list(p)
                except TypeError:
                    raise TypeError("%s[%d] must be a point, not %s" % (what, i, type(p).__name__))
                if len(coords) != width:
                    raise ValueError("%s[%d] has %d numbers, not %d" % (what, i, len(coords), width))
                rec = self._keep[i]
                rec.x = _number(coords[0], "%s[%d][0]" % (what, i))
                rec.y = _number(coords[1], "%s[%d][1]" % (what, i))
                if width == 3:
                    rec.z = _number(coords[2], "%s[%d][2]" % (what, i))
            self.buffer = None
        self.ptr = ctypes.cast(self._keep, _P2 if width == 2 else _P3)

    def tuples(self, n=None):
        n = self.n if n is None else n
        if n == 0:
            return []
        return [(r.x, r.y) if len(r._fields_) == 2 else (r.x, r.y, r.z) for r in self._keep[:n]]


def _result(out_arr, n):
    """The caller's buffer when they gave one, else a list of tuples."""
    return out_arr.buffer if out_arr.buffer is not None else out_arr.tuples(n)


class Library:
    """One loaded arcuv binary and its nine exports, as Python functions."""

    def __init__(self, path=None):
        self.path = self._find(path)
        try:
            self._dll = ctypes.CDLL(self.path)
        except OSError as e:
            raise ArcuvError("cannot load arcuv library '%s': %s" % (self.path, e)) from None
        missing = []
        self._fn = {}
        for key, name in NAMES.items():
            try:
                fn = getattr(self._dll, name)
            except AttributeError:
                missing.append("%s (%s)" % (name, key))
                continue
            fn.restype, fn.argtypes = _SIGNATURES[key]
            self._fn[key] = fn
        if missing:
            raise ArcuvError("arcuv library '%s' lacks the export(s): %s" % (self.path, ", ".join(missing)))

    @staticmethod
    def _find(path):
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

    def circle(self, p1, p2, p3):
        """(centre_u, centre_v, radius) of the circle through three points, or None when
        there is none (one common v, collinear or nearly so, coincident points)."""
        out = _F3()
        ok = self._fn["circle"](_point(p1, "p1"), _point(p2, "p2"), _point(p3, "p3"), ctypes.byref(out))
        return (out.x, out.y, out.z) if ok else None

    def vertex_angle(self, p1, p2, vertex):
        """The angle p1-vertex-p2 in radians, in [0, pi]; NaN when vertex is p1 or p2."""
        return self._fn["vertex_angle"](_point(p1, "p1"), _point(p2, "p2"), _point(vertex, "vertex"))

    def add_arc(self, p, centre, arc, positive=True):
        """p's polar angle about centre plus (or minus) arc, folded as the library folds."""
        return self._fn["add_arc"](_point(p, "p"), _point(centre, "centre"), _number(arc, "arc"),
                                   1 if positive else 0)

    def point_on_arc(self, angle, radius, centre):
        """(u, v) at angle radians and radius from centre."""
        out = _F2()
        self._fn["point_on_arc"](_number(angle, "angle"), _number(radius, "radius"),
                                 _point(centre, "centre"), ctypes.byref(out))
        return (out.x, out.y)

    def clockwise(self, a, b, c, centre):
        """True when the polar angles of a, b, c about centre rise in cyclic order."""
        return bool(self._fn["clockwise"](_point(a, "a"), _point(b, "b"), _point(c, "c"),
                                          _point(centre, "centre")))

    # The chain exports.

    def smooth(self, uvs, positions, weight, cum3d_start=0.0, out=None, work=False):
        """Slides the interior UVs along their polyline to arc lengths blending even
        spacing (weight 0) with the 3D edge lengths (weight 1). Returns the new UVs, and
        with work=True also a dict of the work arrays seg2d, cum2d, cum3d (element 0 of
        seg2d and cum2d is None: the library leaves it alone)."""
        uv = _Array(uvs, 2, "uvs")
        n = _int32(uv.n, "the number of points")
        pos = _Array(positions, 3, "positions", count=n)
        dst = _Array(out, 2, "out", count=n, writable=True) if out is not None else _Array([(0, 0)] * n, 2, "out")
        w = _number(weight, "weight")
        size = max(n, 1)
        cum3d, seg2d, cum2d = (ctypes.c_float * size)(), (ctypes.c_float * size)(), (ctypes.c_float * size)()
        cum3d[0] = _number(cum3d_start, "cum3d_start")
        if n:
            self._fn["smooth"](n, w, cum3d, pos.ptr, seg2d, cum2d, uv.ptr, dst.ptr)
        result = _result(dst, n)
        if not work:
            return result
        return result, {"seg2d": [None] + list(seg2d[1:n]), "cum2d": [None] + list(cum2d[1:n]),
                        "cum3d": list(cum3d[:n])}

    def straighten(self, n, a, b, out=None):
        """n points evenly spaced from a to b."""
        n = _int32(n, "n")
        if n < 0:
            raise ValueError("n = %d: the number of points cannot be negative" % n)
        dst = _Array(out, 2, "out", count=n, writable=True) if out is not None else _Array([(0, 0)] * n, 2, "out")
        self._fn["straighten"](n, _point(a, "a"), _point(b, "b"), dst.ptr)
        return _result(dst, n)

    def auto_align(self, n, a, b, out=None):
        """Flattens a->b onto the nearer axis through their midpoint and spaces n points
        along it. Returns (points, a) with a as the library moved it."""
        n = _int32(n, "n")
        if n < 0:
            raise ValueError("n = %d: the number of points cannot be negative" % n)
        dst = _Array(out, 2, "out", count=n, writable=True) if out is not None else _Array([(0, 0)] * n, 2, "out")
        start = _point(a, "a")
        self._fn["auto_align"](n, ctypes.byref(start), _point(b, "b"), dst.ptr)
        return _result(dst, n), (start.x, start.y)

    def propagate(self, pts, ref, steps, step, out=None):
        """The chain shifted towards ref by step/steps of ref's distance from its chord."""
        src = _Array(pts, 2, "pts")
        n = _int32(src.n, "the number of points")
        dst = _Array(out, 2, "out", count=n, writable=True) if out is not None else _Array([(0, 0)] * n, 2, "out")
        steps, step = _int32(steps, "steps"), _int32(step, "step")
        if n:
            self._fn["propagate"](n, steps, step, src.ptr, _point(ref, "ref"), dst.ptr)
        return _result(dst, n)

    def layout_on_arc(self, pts):
        """The chain laid evenly on the circular arc through its first, middle and last
        points, ends kept (the long way round when the middle point says so). Composed
        from the exports exactly as arcuv_arc_layout.hpp composes them. Raises ValueError
        for fewer than three points or when those three have no circle."""
        chain = _Array(pts, 2, "pts").tuples()
        n = len(chain)
        if n < 3:
            raise ValueError("an arc layout needs at least three points, not %d" % n)
        first, middle, last = chain[0], chain[n // 2], chain[-1]
        circle = self.circle(first, middle, last)
        if circle is None:
            raise ValueError("the first, middle and last points have no circle through them "
                             "(they are collinear, nearly so, or coincide)")
        centre, radius = (circle[0], circle[1]), circle[2]
        positive = self.clockwise(first, middle, last, centre)
        opening = self.vertex_angle(first, last, centre)
        if not opening >= 0:
            raise ValueError("the first, middle and last points have no circle through them "
                             "(they are collinear, nearly so, or coincide)")
        ahead = self.point_on_arc(self.add_arc(first, centre, opening, positive), radius, centre)
        behind = self.point_on_arc(self.add_arc(first, centre, opening, not positive), radius, centre)
        f = _f32
        da = f(f(f(ahead[0] - last[0]) ** 2) + f(f(ahead[1] - last[1]) ** 2))
        db = f(f(f(behind[0] - last[0]) ** 2) + f(f(behind[1] - last[1]) ** 2))
        sweep = opening if da <= db else f(f(2 * f(3.14159265)) - opening)
        out = [first]
        for i in range(1, n - 1):
            along = f(f(sweep * f(i)) / f(n - 1))
            out.append(self.point_on_arc(self.add_arc(first, centre, along, positive), radius, centre))
        out.append(last)
        return out


def _f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


_default = None


def load(path=None):
    """The library at path, else ARCUV_LIBRARY, else the binary beside this package."""
    global _default
    if path is not None:
        return Library(path)
    if _default is None:
        _default = Library()
    return _default
