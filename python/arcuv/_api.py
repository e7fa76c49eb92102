"""The Library class: one loaded arcuv binary and its exports as Python methods."""

from __future__ import annotations

import ctypes
import os
from typing import TYPE_CHECKING, Any, Callable, Dict, List, Literal, Optional, SupportsFloat, Tuple, Union, overload

from ._arc import ArcLayoutStatus
from ._buffers import (FlagsLike, Out, PointLike, Points, PointsLike, WorkArrays, _Array, _count, _f32, _flags,
                       _int32, _ndarray, _number, _output, _point, _result)
from ._circle import CircleLayoutError, CircleLayoutStatus
from ._exports import _F2, _F3, NAMES, SIGNATURES, _Exports
from ._follow import FacesLike, FollowError, FollowStatus, explain, pack_faces
from ._grid import (MESSAGES, ORIENTATIONS, GridIsland, GridLayoutError, GridLayoutStatus, IslandOfLike,
                    QuadsLike, _Island, island_buffer, islands_of, pack_quads)
from ._loading import ArcuvError, Helper, find_helper, find_library, helper

if TYPE_CHECKING:
    from ._buffers import NDArrayIn, NDPoints


class Library:
    """One loaded arcuv binary and its nine exports, as Python functions.

    Points given as a NumPy array come back as a new float32 NumPy array of shape (n, 2)
    (unless out= is given); any other points come back as a list of (u, v) tuples."""

    def __init__(self, path: Union[str, "os.PathLike[str]", None] = None) -> None:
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
        self._exports = _Exports(*(address[key] for key in NAMES))
        found = find_helper()
        #: The layout helper's path, or None when the package carries none (the layouts
        #: then raise ArcuvError; the nine exports work without it).
        self.batch: Optional[str] = found.path if found is not None else None

    def _helper(self) -> Helper:
        return helper()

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

    # The chain exports. Each has an overload for NumPy input, which gives a new float32
    # array of shape (n, 2), before the one for any other points, which gives a list.

    @overload
    def smooth(self, uvs: "NDArrayIn", positions: PointsLike, weight: SupportsFloat,  # type: ignore[misc]
               cum3d_start: SupportsFloat = ..., out: None = ..., work: Literal[False] = ...,
               closed: bool = ...) -> "NDPoints": ...
    @overload
    def smooth(self, uvs: PointsLike, positions: PointsLike, weight: SupportsFloat,
               cum3d_start: SupportsFloat = ..., out: None = ..., work: Literal[False] = ...,
               closed: bool = ...) -> Points: ...
    @overload
    def smooth(self, uvs: PointsLike, positions: PointsLike, weight: SupportsFloat,
               cum3d_start: SupportsFloat = ..., *, out: Out, work: Literal[False] = ..., closed: bool = ...) -> Out: ...
    @overload
    def smooth(self, uvs: "NDArrayIn", positions: PointsLike, weight: SupportsFloat,  # type: ignore[misc]
               cum3d_start: SupportsFloat = ..., out: None = ..., *,
               work: Literal[True], closed: bool = ...) -> Tuple["NDPoints", WorkArrays]: ...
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
        UVs: out, filled, when given; a new float32 NumPy array of shape (n, 2) when uvs is
        a NumPy array; else a list of (u, v) tuples. With work=True also a dict of the work
        arrays seg2d, cum2d, cum3d (element 0 of seg2d and cum2d is None: the library
        leaves it alone).

        closed=True smooths a closed loop along itself (arcuv_smooth_closed.hpp, through
        the layout helper): uvs and positions are its n points, the first not repeated; the
        loop is cut open at its first point, which is given to the library at both ends
        (n + 1 points), so the first point stays where it is and the closing edge counts.
        The work arrays are then those of the n + 1 points. Raises ArcuvError when the
        package carries no helper."""
        uv = _Array(uvs, 2, "uvs")
        n = _int32(uv.n, "the number of points")
        pos = _Array(positions, 3, "positions", count=n)
        dst = _output(out, n, uvs)
        w = _number(weight, "weight")
        ring = closed and n > 0
        m = n + 1 if ring else n
        if ring:
            _int32(m, "the number of points, the first repeated")
        size = max(m, 1)
        cum3d, seg2d, cum2d = (ctypes.c_float * size)(), (ctypes.c_float * size)(), (ctypes.c_float * size)()
        cum3d[0] = _number(cum3d_start, "cum3d_start")
        if closed:
            scratch = (ctypes.c_float * (7 * size))()  # the n + 1 UVs, 3D points and results
            if self._helper().smooth_closed(ctypes.byref(self._exports), n, w, cum3d, pos.ptr, seg2d, cum2d, uv.ptr,
                                            dst.ptr, scratch):
                raise ArcuvError("the arcuv layout helper %s refused to smooth a closed loop" % self.batch)
        elif n:
            self._fn["smooth"](n, w, cum3d, pos.ptr, seg2d, cum2d, uv.ptr, dst.ptr)
        result = _result(dst, out)
        if not work:
            return result
        arrays: WorkArrays = {"seg2d": [None, *seg2d[1:m]], "cum2d": [None, *cum2d[1:m]],
                              "cum3d": list(cum3d[:m])}
        return result, arrays

    @overload
    def straighten(self, n: int, a: "NDArrayIn", b: PointLike, out: None = ...) -> "NDPoints": ...  # type: ignore[misc]
    @overload
    def straighten(self, n: int, a: PointLike, b: PointLike, out: None = ...) -> Points: ...
    @overload
    def straighten(self, n: int, a: PointLike, b: PointLike, out: Out) -> Out: ...

    def straighten(self, n: int, a: PointLike, b: PointLike, out: Any = None) -> Any:
        """n points evenly spaced from a to b: out, filled, when given; a new float32 NumPy
        array of shape (n, 2) when a or b is a NumPy array; else a list of n pairs."""
        n = _count(n, "n")
        dst = _output(out, n, a if _ndarray(a) is not None else b)
        self._fn["straighten"](n, _point(a, "a"), _point(b, "b"), dst.ptr)
        return _result(dst, out)

    @overload
    def auto_align(self, n: int, a: "NDArrayIn", b: PointLike,  # type: ignore[misc]
                   out: None = ...) -> Tuple["NDPoints", Tuple[float, float]]: ...
    @overload
    def auto_align(self, n: int, a: PointLike, b: PointLike,
                   out: None = ...) -> Tuple[Points, Tuple[float, float]]: ...
    @overload
    def auto_align(self, n: int, a: PointLike, b: PointLike, out: Out) -> Tuple[Out, Tuple[float, float]]: ...

    def auto_align(self, n: int, a: PointLike, b: PointLike, out: Any = None) -> Any:
        """Flattens a->b onto the nearer axis through their midpoint and spaces n points
        along it. Returns (points, a) with a as the library moved it; the points are out,
        filled, when given, a new float32 NumPy array of shape (n, 2) when a or b is a
        NumPy array, else a list of pairs."""
        n = _count(n, "n")
        dst = _output(out, n, a if _ndarray(a) is not None else b)
        start = _point(a, "a")
        self._fn["auto_align"](n, ctypes.byref(start), _point(b, "b"), dst.ptr)
        return _result(dst, out), (start.x, start.y)

    @overload
    def propagate(self, pts: "NDArrayIn", ref: PointLike, steps: int, step: int,  # type: ignore[misc]
                  out: None = ...) -> "NDPoints": ...
    @overload
    def propagate(self, pts: PointsLike, ref: PointLike, steps: int, step: int, out: None = ...) -> Points: ...
    @overload
    def propagate(self, pts: PointsLike, ref: PointLike, steps: int, step: int, out: Out) -> Out: ...

    def propagate(self, pts: PointsLike, ref: PointLike, steps: int, step: int, out: Any = None) -> Any:
        """The n x 2 chain pts shifted towards ref by step/steps of ref's distance from its
        chord: out, filled, when given (it may be pts itself, a writable float32 buffer: the
        chain moves in place); a new float32 NumPy array of shape (n, 2) when pts is a
        NumPy array; else a list of pairs."""
        src = _Array(pts, 2, "pts")
        n = _int32(src.n, "the number of points")
        dst = _output(out, n, pts)
        steps, step = _int32(steps, "steps"), _int32(step, "step")
        if n:
            self._fn["propagate"](n, steps, step, src.ptr, _point(ref, "ref"), dst.ptr)
        return _result(dst, out)

    # The composed layouts: the C++ headers' own, compiled into the layout helper, which
    # calls this library's exports; each is one call to it.

    @overload
    def layout_on_arc(self, pts: "NDArrayIn", out: None = ...) -> "NDPoints": ...  # type: ignore[misc]
    @overload
    def layout_on_arc(self, pts: PointsLike, out: None = ...) -> Points: ...
    @overload
    def layout_on_arc(self, pts: PointsLike, out: Out) -> Out: ...

    def layout_on_arc(self, pts: PointsLike, out: Any = None) -> Any:
        """The chain laid evenly on the circular arc through its first, middle and last
        points, ends kept (the long way round when the middle point says so):
        arcuv_arc_layout.hpp's layout, in one call to the layout helper. Returns out,
        filled, when given (it may be pts itself; it is untouched when the layout is
        refused); a new float32 NumPy array of shape (n, 2) when pts is a NumPy array; else
        a list of pairs. Raises ValueError for fewer than three points or when those three
        have no circle, and ArcuvError when the package carries no helper."""
        src = _Array(pts, 2, "pts")
        n = _int32(src.n, "the number of points")
        if n < 3:
            raise ValueError("an arc layout needs at least three points, not %d" % n)
        batch = self._helper()
        dst = _output(out, n, pts)
        if out is None:
            # A point the point-on-arc export declines to write stays where it was.
            ctypes.memmove(dst.ptr, src.ptr, 8 * n)
        status = batch.layout_on_arc(ctypes.byref(self._exports), n, src.ptr, dst.ptr, None)
        if status == ArcLayoutStatus.NO_CIRCLE:
            raise ValueError("the first, middle and last points have no circle through them "
                             "(they are collinear, nearly so, or coincide)")
        if status != ArcLayoutStatus.OK:
            raise ArcuvError("the arcuv layout helper %s refused an arc layout (status %d)" % (batch.path, status))
        return _result(dst, out)

    @overload
    def layout_on_circle(self, pts: "NDArrayIn", positions: Optional[PointsLike] = ...,  # type: ignore[misc]
                         weight: SupportsFloat = ..., radius: Optional[SupportsFloat] = ...,
                         pinned: Optional[FlagsLike] = ..., out: None = ...) -> "NDPoints": ...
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
        """The closed loop pts laid on its least-squares circle: arcuv_circle_layout.hpp's
        layout, in one call to the layout helper.

        pts: the loop's n >= 3 UVs in travel order, the first not repeated. positions: its
        n 3D points (the closing edge n-1 -> 0 counts), or None for even angles. weight
        blends even angles (0) with angles that follow the 3D edge lengths (1). radius:
        None or 0 for the fitted radius. pinned: None or n truth values; pinned UVs never
        move, and the points between two pins are spread between the pins' polar angles.
        The loop keeps its direction of travel and, without pins, its first UV its polar
        angle about the centre (with one pin, the pin is that anchor). Returns out, filled,
        when given (it may be pts itself; it is untouched when the layout is refused); a
        new float32 NumPy array of shape (n, 2) when pts is a NumPy array; else a list of
        pairs.

        Refusals raise CircleLayoutError, a ValueError whose .status is the
        CircleLayoutStatus; ArcuvError when the package carries no helper."""
        src = _Array(pts, 2, "pts")
        n = _int32(src.n, "the number of points")
        pos = _Array(positions, 3, "positions", count=n) if positions is not None else None
        flags = _flags(pinned, n, "pinned") if pinned is not None else None
        w = _f32(_number(weight, "weight"))
        r = _f32(_number(radius, "radius")) if radius is not None else 0.0
        if n < 3:
            raise CircleLayoutError(CircleLayoutStatus.TOO_FEW_POINTS, ", not %d" % n)
        batch = self._helper()
        dst = _output(out, n, pts)
        status = CircleLayoutStatus(batch.layout_on_circle(ctypes.byref(self._exports), n, src.ptr, dst.ptr,
                                                           pos.ptr if pos is not None else None, w, r, flags, None))
        if status == CircleLayoutStatus.MISSING_EXPORT:
            raise ArcuvError("the arcuv layout helper %s refused a circle layout (status %d)" % (batch.path, status))
        if status != CircleLayoutStatus.OK:
            raise CircleLayoutError(status)
        return _result(dst, out)

    @overload
    def layout_on_grid(self, uvs: "NDArrayIn", quads: QuadsLike,  # type: ignore[misc]
                       positions: Optional[PointsLike] = ..., weight: SupportsFloat = ...,
                       pinned: Optional[FlagsLike] = ..., orient: Literal["axes", "island"] = ...,
                       out: None = ..., islands: Optional[List[GridIsland]] = ...,
                       island_of: Optional[IslandOfLike] = ...,
                       corner_positions: Optional[PointsLike] = ...) -> "NDPoints": ...
    @overload
    def layout_on_grid(self, uvs: PointsLike, quads: QuadsLike, positions: Optional[PointsLike] = ...,
                       weight: SupportsFloat = ..., pinned: Optional[FlagsLike] = ...,
                       orient: Literal["axes", "island"] = ..., out: None = ...,
                       islands: Optional[List[GridIsland]] = ...,
                       island_of: Optional[IslandOfLike] = ...,
                       corner_positions: Optional[PointsLike] = ...) -> Points: ...
    @overload
    def layout_on_grid(self, uvs: PointsLike, quads: QuadsLike, positions: Optional[PointsLike] = ...,
                       weight: SupportsFloat = ..., pinned: Optional[FlagsLike] = ...,
                       orient: Literal["axes", "island"] = ..., *, out: Out,
                       islands: Optional[List[GridIsland]] = ...,
                       island_of: Optional[IslandOfLike] = ...,
                       corner_positions: Optional[PointsLike] = ...) -> Out: ...

    def layout_on_grid(self, uvs: PointsLike, quads: QuadsLike, positions: Optional[PointsLike] = None,
                       weight: SupportsFloat = 1.0, pinned: Optional[FlagsLike] = None,
                       orient: Literal["axes", "island"] = "axes", out: Any = None,
                       islands: Optional[List[GridIsland]] = None, island_of: Optional[IslandOfLike] = None,
                       corner_positions: Optional[PointsLike] = None) -> Any:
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
        (out when given, which may be uvs itself; a new float32 NumPy array of shape (n, 2)
        when uvs is a NumPy array; else a list of pairs); UVs in no laid island keep
        their values.
        islands, when a list, receives a GridIsland for each island. island_of, when
        given, receives per UV the index of its island in that order, or -1 for a UV in no
        quad: a list is extended with the n values, a writable int32 buffer of n values (a
        NumPy int32 array, array('i')) is filled; it is left as it was when the call itself
        is refused (a bad quad, weight or orientation). corner_positions, when given, are
        the 3D points of the quads' corners (4m, quad by quad in corner order), in place of
        positions: where one UV is used by corners at different places in 3D (an OBJ's
        shared vt, mirrored or stacked faces), each quad's lengths are its own corners'.

        A refusal raises GridLayoutError, a ValueError with .status (GridLayoutStatus),
        .at (the UV index where the labelling broke, or -1), .islands and .uvs (the islands
        that could be laid, laid); ArcuvError when the package carries no helper. The
        arithmetic is the header's, compiled into the layout helper (there is no other copy)."""
        src = _Array(uvs, 2, "uvs")
        n = _int32(src.n, "the number of UVs")
        packed, m = pack_quads(quads, n)
        _int32(m, "the number of quads")
        pos = _Array(positions, 3, "positions", count=n) if positions is not None else None
        cpos = _Array(corner_positions, 3, "corner_positions", count=4 * m) if corner_positions is not None else None
        flags = _flags(pinned, n, "pinned") if pinned is not None else None
        w = _f32(_number(weight, "weight"))
        orientation = ORIENTATIONS.get(orient, -1) if isinstance(orient, str) else -1
        where = island_buffer(island_of, n) if island_of is not None else None
        batch = self._helper()
        dst = _output(out, n, uvs)
        if n:
            ctypes.memmove(dst.ptr, src.ptr, 8 * n)  # UVs in no laid island keep their values
        room = max(1, min(m, n // 4 + 1))
        records = (_Island * room)()
        counts = (ctypes.c_int32 * 4)()
        bytes_needed = batch.grid_work_bytes(n, m)
        if bytes_needed <= 0:
            raise ValueError("uvs and quads: %d UVs and %d quads need more memory than this process can address"
                             % (n, m))
        work = (ctypes.c_uint64 * (bytes_needed // 8 + 1))()
        status = GridLayoutStatus(batch.layout_on_grid(n, src.ptr, dst.ptr, m, packed,
                                                       pos.ptr if pos is not None else None, w, orientation,
                                                       flags, work, records, room, counts, where,
                                                       cpos.ptr if cpos is not None else None))
        outcomes = islands_of(records, min(counts[0], room))
        if islands is not None:
            islands.extend(outcomes)
        if isinstance(island_of, list) and counts[0] > 0:
            island_of.extend(where[:n])
        result = _result(dst, out)
        if status == GridLayoutStatus.OK:
            return result
        refused = [i for i in outcomes if i.status != GridLayoutStatus.OK]
        if refused:
            first = refused[0]
            words = first.message if len(outcomes) == 1 else "%d of %d islands refused; the island of UV %d: %s" % (
                len(refused), len(outcomes), first.first, first.message)
            raise GridLayoutError(words, status, first.at, outcomes, result)
        words = MESSAGES[status]
        if status == GridLayoutStatus.BAD_QUAD:
            words += " (quad %d)" % counts[3]
        raise GridLayoutError(words, status, -1, [], result)


    # Following the 3D shape.

    @overload
    def follow(self, uvs: "NDArrayIn", positions: PointsLike, faces: FacesLike,  # type: ignore[misc]
               held: Optional[FlagsLike] = ..., out: None = ...) -> "NDPoints": ...
    @overload
    def follow(self, uvs: PointsLike, positions: PointsLike, faces: FacesLike, held: Optional[FlagsLike] = ...,
               out: None = ...) -> Points: ...
    @overload
    def follow(self, uvs: PointsLike, positions: PointsLike, faces: FacesLike, held: Optional[FlagsLike] = ...,
               *, out: Out) -> Out: ...

    def follow(self, uvs: PointsLike, positions: PointsLike, faces: FacesLike, held: Optional[FlagsLike] = None,
               out: Any = None) -> Any:
        """The free UVs of the faces laid out again to follow their 3D shape, the held ones
        kept bit for bit (arcuv_follow.hpp): each free UV the mean of its neighbours,
        weighted by the 3D triangles' cotangents, and the result checked, so that no face
        flips or folds.

        uvs: n UVs; positions: their n 3D points. faces: each face's corners' UV indexes in
        order round it (3 or more: triangles, quads and n-gons alike), or a pair (starts,
        corners) of int32 buffers, face f being corners[starts[f]:starts[f + 1]]. held:
        None or n truth values (the laid chains or grids, the pins, the region's border:
        what fixes where the rest goes). Returns the n UVs (out when given, which may be
        uvs itself; a new float32 NumPy array of shape (n, 2) when uvs is a NumPy array;
        else a list of pairs); UVs in no face keep their values.

        A refusal raises FollowError, a ValueError with .status (FollowStatus), .face and
        .uv (where it was refused, or -1) and .faces (every face that would flip or fold);
        nothing is written. ArcuvError when the package
        carries no helper."""
        src = _Array(uvs, 2, "uvs")
        n = _int32(src.n, "the number of UVs")
        pos = _Array(positions, 3, "positions", count=n)
        starts, corners, count, total = pack_faces(faces)
        flags = _flags(held, n, "held") if held is not None else None
        batch = self._helper()
        bytes_needed = batch.follow_work_bytes(n, count, total)
        if bytes_needed <= 0:
            raise ValueError("uvs and faces: %d UVs and %d faces need more memory than this process can address"
                             % (n, count))
        work = (ctypes.c_uint64 * (bytes_needed // 8 + 1))()
        how = (ctypes.c_int32 * 4)()
        dst = _output(out, n, uvs)
        staged = (_F2 * max(n, 1))()  # written only when done, so that a refusal leaves out as it was
        if n:
            ctypes.memmove(staged, src.ptr, 8 * n)
        bad = (ctypes.c_uint8 * max(count, 1))()
        status = FollowStatus(batch.follow_region(n, src.ptr, staged, pos.ptr, count, starts, corners, flags, work,
                                                  how, bad))
        if status != FollowStatus.OK:
            faces_bad = [f for f in range(count) if bad[f]] if status in (FollowStatus.FLIPPED, FollowStatus.FOLDED) \
                else []
            raise FollowError(explain(status, how[0], how[1]), status, how[0], how[1], faces_bad)
        if n:
            ctypes.memmove(dst.ptr, staged, 8 * n)
        return _result(dst, out)


_default: Optional[Library] = None


def load(path: Union[str, "os.PathLike[str]", None] = None) -> Library:
    """The library at path, else ARCUV_LIBRARY, else the binary inside this package."""
    global _default
    if path is not None:
        return Library(path)
    if _default is None:
        _default = Library()
    return _default
