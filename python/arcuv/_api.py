"""The Library class: one loaded arcuv binary and its exports as Python methods."""

from __future__ import annotations

import ctypes
import os
from typing import Any, Callable, Dict, List, Literal, Optional, SupportsFloat, Tuple, Union, overload

from ._arc import ArcLayoutStatus, layout_by_calls
from ._buffers import (FlagsLike, Out, PointLike, Points, PointsLike, WorkArrays, _Array, _count, _f32, _flags,
                       _int32, _number, _output, _point, _result)
from ._circle import CircleLayoutError, CircleLayoutStatus
from ._circle import layout_by_calls as circle_by_calls
from ._grid import ORIENTATIONS, GridIsland, GridLayoutError, GridLayoutStatus, QuadsLike, _Island, islands_of, pack_quads
from ._exports import _F2, _F3, _P2, _P3, ARC_EXPORT_ORDER, NAMES, SIGNATURES, _ArcExports
from ._loading import ArcuvError, batch_circle_layout, batch_file_name, batch_grid_layout, batch_layout, find_library


class Library:
    """One loaded arcuv binary and its nine exports, as Python functions."""

    def __init__(self, path: Union[str, "os.PathLike[str]", None] = None, batch: bool = True) -> None:
        """batch=False makes every export call from Python even where the package carries
        the whole-chain helper; the results are the same bits either way."""
        self.path = find_library(path)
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
        self._arc_batch, helper = batch_layout() if batch else (None, None)
        self._circle_batch, _ = batch_circle_layout() if batch else (None, None)
        #: The whole-chain helper in use, or None.
        self.batch: Optional[str] = helper
        self._arc_exports = _ArcExports(*(address[key] for key in ARC_EXPORT_ORDER))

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
               cum3d_start: SupportsFloat = ..., out: None = ..., work: Literal[False] = ...,
               closed: bool = ...) -> Points: ...
    @overload
    def smooth(self, uvs: PointsLike, positions: PointsLike, weight: SupportsFloat,
               cum3d_start: SupportsFloat = ..., *, out: Out, work: Literal[False] = ..., closed: bool = ...) -> Out: ...
    @overload
    def smooth(self, uvs: PointsLike, positions: PointsLike, weight: SupportsFloat,
               cum3d_start: SupportsFloat = ..., out: None = ..., *,
               work: Literal[True], closed: bool = ...) -> Tuple[Points, WorkArrays]: ...
    @overload
    def smooth(self, uvs: PointsLike, positions: PointsLike, weight: SupportsFloat,
               cum3d_start: SupportsFloat = ..., *, out: Out, work: Literal[True],
               closed: bool = ...) -> Tuple[Out, WorkArrays]: ...

    def smooth(self, uvs: PointsLike, positions: PointsLike, weight: SupportsFloat,
               cum3d_start: SupportsFloat = 0.0, out: Any = None, work: bool = False, closed: bool = False) -> Any:
        """Slides the interior UVs along their polyline to arc lengths blending even
        spacing (weight 0) with the 3D edge lengths (weight 1).

        uvs: n x 2 points; positions: n x 3 points, in the same order. Returns the n new
        UVs (or out, filled), and with work=True also a dict of the work arrays seg2d,
        cum2d, cum3d (element 0 of seg2d and cum2d is None: the library leaves it alone).

        closed=True smooths a closed loop along itself: uvs and positions are its n points,
        the first not repeated; the loop is cut open at its first point, which is given to
        the library at both ends (n + 1 points), so the first point stays where it is and
        the closing edge counts. The work arrays are then those of the n + 1 points."""
        uv = _Array(uvs, 2, "uvs")
        n = _int32(uv.n, "the number of points")
        pos = _Array(positions, 3, "positions", count=n)
        dst = _output(out, n)
        w = _number(weight, "weight")
        ring = closed and n > 0
        m = n + 1 if ring else n
        if ring:
            _int32(m, "the number of points, the first repeated")
        size = max(m, 1)
        cum3d, seg2d, cum2d = (ctypes.c_float * size)(), (ctypes.c_float * size)(), (ctypes.c_float * size)()
        cum3d[0] = _number(cum3d_start, "cum3d_start")
        if ring:
            # The loop cut open at its first point: that point at both ends.
            ring_uv, ring_pos, ring_out = (_F2 * m)(), (_F3 * m)(), (_F2 * m)()
            ctypes.memmove(ring_uv, uv.ptr, 8 * n)
            ctypes.memmove(ring_pos, pos.ptr, 12 * n)
            ring_uv[n], ring_pos[n] = ring_uv[0], ring_pos[0]
            self._fn["smooth"](m, w, cum3d, ctypes.cast(ring_pos, _P3), seg2d, cum2d, ctypes.cast(ring_uv, _P2),
                               ctypes.cast(ring_out, _P2))
            ctypes.memmove(dst.ptr, ring_out, 8 * n)
        elif n:
            self._fn["smooth"](n, w, cum3d, pos.ptr, seg2d, cum2d, uv.ptr, dst.ptr)
        result = _result(dst, out)
        if not work:
            return result
        arrays: WorkArrays = {"seg2d": [None, *seg2d[1:m]], "cum2d": [None, *cum2d[1:m]],
                              "cum3d": list(cum3d[:m])}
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
            if status not in (ArcLayoutStatus.OK, ArcLayoutStatus.NO_CIRCLE):
                raise ArcuvError("the arcuv batch helper %s refused an arc layout (status %d)" % (self.batch, status))
            done = status == ArcLayoutStatus.OK
        else:
            done = layout_by_calls(self, self._fn, src, dst, n)
        if not done:
            raise ValueError("the first, middle and last points have no circle through them "
                             "(they are collinear, nearly so, or coincide)")
        return _result(dst, out)

    @overload
    def layout_on_circle(self, pts: PointsLike, positions: Optional[PointsLike] = ..., weight: SupportsFloat = ...,
                         radius: Optional[SupportsFloat] = ..., pinned: Optional[FlagsLike] = ...,
                         out: None = ...) -> Points: ...
    @overload
    def layout_on_circle(self, pts: PointsLike, positions: Optional[PointsLike] = ..., weight: SupportsFloat = ...,
                         radius: Optional[SupportsFloat] = ..., pinned: Optional[FlagsLike] = ..., *,
                         out: Out) -> Out: ...

    def layout_on_circle(self, pts: PointsLike, positions: Optional[PointsLike] = None, weight: SupportsFloat = 0.0,
                         radius: Optional[SupportsFloat] = None, pinned: Optional[FlagsLike] = None,
                         out: Any = None) -> Any:
        """The closed loop pts laid on its least-squares circle (arcuv_circle_layout.hpp).

        pts: the loop's n >= 3 UVs in travel order, the first not repeated. positions: its
        n 3D points (the closing edge n-1 -> 0 counts), or None for even angles. weight
        blends even angles (0) with angles that follow the 3D edge lengths (1). radius:
        None or 0 for the fitted radius. pinned: None or n truth values; pinned UVs never
        move, and the points between two pins are spread between the pins' polar angles.
        The loop keeps its direction of travel and, without pins, its first UV its polar
        angle about the centre (with one pin, the pin is that anchor). out may be pts
        itself; it is untouched when the layout is refused. Returns the n points (or out).

        Refusals raise CircleLayoutError, a ValueError whose .status is the
        CircleLayoutStatus. Composed from the exports exactly as the header composes them,
        in one call to the whole-loop helper when the package carries it."""
        src = _Array(pts, 2, "pts")
        n = _int32(src.n, "the number of points")
        pos = _Array(positions, 3, "positions", count=n) if positions is not None else None
        flags = _flags(pinned, n, "pinned") if pinned is not None else None
        w = _f32(_number(weight, "weight"))
        r = _f32(_number(radius, "radius")) if radius is not None else 0.0
        if n < 3:
            raise CircleLayoutError(CircleLayoutStatus.TOO_FEW_POINTS, ", not %d" % n)
        dst = _output(out, n)
        if self._circle_batch is not None:
            status = CircleLayoutStatus(self._circle_batch(
                ctypes.byref(self._arc_exports), n, src.ptr, dst.ptr, pos.ptr if pos is not None else None, w, r,
                flags, None))
        else:
            staged = (_F2 * n)()  # out stays untouched unless the layout is done
            status = circle_by_calls(self, self._fn, src.floats, staged, n,
                                     pos.floats if pos is not None else None, w, r, flags)
            if status == CircleLayoutStatus.OK:
                ctypes.memmove(dst.ptr, staged, 8 * n)
        if status == CircleLayoutStatus.MISSING_EXPORT:
            raise ArcuvError("the arcuv batch helper %s refused a circle layout (status %d)" % (self.batch, status))
        if status != CircleLayoutStatus.OK:
            raise CircleLayoutError(status)
        return _result(dst, out)

    @overload
    def layout_on_grid(self, uvs: PointsLike, quads: QuadsLike, positions: Optional[PointsLike] = ...,
                       weight: SupportsFloat = ..., pinned: Optional[FlagsLike] = ...,
                       orient: Literal["axes", "island"] = ..., out: None = ...,
                       islands: Optional[List[GridIsland]] = ...) -> Points: ...
    @overload
    def layout_on_grid(self, uvs: PointsLike, quads: QuadsLike, positions: Optional[PointsLike] = ...,
                       weight: SupportsFloat = ..., pinned: Optional[FlagsLike] = ...,
                       orient: Literal["axes", "island"] = ..., *, out: Out,
                       islands: Optional[List[GridIsland]] = ...) -> Out: ...

    def layout_on_grid(self, uvs: PointsLike, quads: QuadsLike, positions: Optional[PointsLike] = None,
                       weight: SupportsFloat = 1.0, pinned: Optional[FlagsLike] = None,
                       orient: Literal["axes", "island"] = "axes", out: Any = None,
                       islands: Optional[List[GridIsland]] = None) -> Any:
        """Each island of quads laid on a rectangular grid (arcuv_grid_layout.hpp): every
        row of edges one straight line, every column another.

        uvs: n UVs. quads: m quads, four indexes into uvs each, in order round the face
        (lists, or an int32 NumPy array of shape (m, 4)); quads sharing a UV are one island,
        laid out on its own. positions: n 3D points, or None for even spacing. weight blends
        even columns and rows (0) with the mean 3D lengths of the edges crossing them (1,
        the default).
        pinned: None or n truth values; pinned UVs never move (one pin: the grid is placed
        about it; two or more: the grid's scale and place are fitted to them). orient:
        "axes" (rows along u) or "island" (rows along the island's mean row direction). The
        grid keeps each island's UV area and, without pins, its centroid. Returns the n UVs
        (or out, which may be uvs itself); UVs in no laid island keep their values.
        islands, when a list, receives a GridIsland for each island.

        A refusal raises GridLayoutError, a ValueError with .status (GridLayoutStatus),
        .at (the UV index where the labelling broke, or -1), .islands and .uvs (the islands
        that could be laid, laid). The arithmetic is the header's, compiled into the
        helper this package carries (there is no other copy)."""
        lay, explain, _ = batch_grid_layout()
        if lay is None:
            raise ArcuvError("the grid layout needs the helper %s, which this package does not carry or which "
                             "lacks the grid layout" % batch_file_name())
        src = _Array(uvs, 2, "uvs")
        n = _int32(src.n, "the number of UVs")
        packed, m = pack_quads(quads, n)
        _int32(m, "the number of quads")
        pos = _Array(positions, 3, "positions", count=n) if positions is not None else None
        flags = _flags(pinned, n, "pinned") if pinned is not None else None
        w = _f32(_number(weight, "weight"))
        orientation = ORIENTATIONS.get(orient, -1) if isinstance(orient, str) else -1
        dst = _output(out, n)
        if n:
            ctypes.memmove(dst.ptr, src.ptr, 8 * n)  # UVs in no laid island keep their values
        room = max(1, min(m, n // 4 + 1))
        records = (_Island * room)()
        counts = (ctypes.c_int32 * 4)()
        status = GridLayoutStatus(lay(n, src.ptr, dst.ptr, m, packed, pos.ptr if pos is not None else None, w,
                                      orientation, flags, records, room, counts))
        outcomes = islands_of(records, min(counts[0], room), explain)
        if islands is not None:
            islands.extend(outcomes)
        result = _result(dst, out)
        if status == GridLayoutStatus.OK:
            return result
        refused = [i for i in outcomes if i.status != GridLayoutStatus.OK]
        if refused:
            first = refused[0]
            words = first.message if len(outcomes) == 1 else "%d of %d islands refused; the island of UV %d: %s" % (
                len(refused), len(outcomes), first.first, first.message)
            raise GridLayoutError(words, status, first.at, outcomes, result)
        call = _Island(int(status), -1)
        text = ctypes.create_string_buffer(256)
        explain(ctypes.byref(call), text, len(text))
        words = text.value.decode("utf-8")
        if status == GridLayoutStatus.BAD_QUAD:
            words += " (quad %d)" % counts[3]
        raise GridLayoutError(words, status, -1, [], result)


_default: Optional[Library] = None


def load(path: Union[str, "os.PathLike[str]", None] = None) -> Library:
    """The library at path, else ARCUV_LIBRARY, else the binary inside this package."""
    global _default
    if path is not None:
        return Library(path)
    if _default is None:
        _default = Library()
    return _default
