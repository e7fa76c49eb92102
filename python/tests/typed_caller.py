"""A small caller that mypy --strict checks against the installed package's annotations."""
from array import array
from typing import List, Optional, Tuple

import numpy
import numpy.typing as npt

import arcuv


def uv_chain(lib: arcuv.Library) -> List[Tuple[float, float]]:
    uvs = [(0.0, 0.0), (1.0, 0.0), (3.0, 0.0)]
    positions = [(0.0, 0.0, 0.0), (2.0, 0.0, 0.0), (3.0, 0.0, 0.0)]
    smoothed = lib.smooth(uvs, positions, 0.5)
    line, start = lib.auto_align(3, smoothed[0], smoothed[-1])
    return lib.propagate(line, start, steps=4, step=1)


def into_buffers(lib: arcuv.Library) -> "array[float]":
    out = array("f", bytes(24))
    filled: "array[float]" = lib.straighten(3, (0, 0), (1, 1), out=out)
    return filled


def with_numpy(lib: arcuv.Library) -> npt.NDArray[numpy.float32]:
    uv = numpy.zeros((4, 2), dtype=numpy.float32)
    pos = numpy.zeros((4, 3), dtype=numpy.float32)
    out = numpy.empty_like(uv)
    result, work = lib.smooth(uv, pos, 1.0, out=out, work=True)
    seg: List[Optional[float]] = work["seg2d"]
    assert len(seg) == 4
    # NumPy in, NumPy out, without out=; lists in, lists out.
    fresh: npt.NDArray[numpy.float32] = lib.smooth(uv, pos, 1.0)
    line: npt.NDArray[numpy.float32] = lib.straighten(4, uv[0], uv[-1])
    aligned: npt.NDArray[numpy.float32] = lib.auto_align(4, uv[0], uv[-1])[0]
    moved: npt.NDArray[numpy.float32] = lib.propagate(uv, (0, 1), 2, 1)
    laid, _ = lib.smooth(uv, pos, 0.5, work=True, closed=True)
    listed: List[Tuple[float, float]] = lib.smooth(uv.tolist(), pos, 1.0)
    assert len(fresh) == len(line) == len(aligned) == len(moved) == len(laid) == len(listed)
    return result


def arc(lib: arcuv.Library) -> Optional[Tuple[float, float, float]]:
    angle: float = lib.add_arc((1, 0), (0, 0), 0.5, positive=False)
    lib.point_on_arc(angle, 2.0, (0, 0))
    return lib.circle((0, 1), (1, 2), (2, 1))


def arc_layouts(lib: arcuv.Library) -> npt.NDArray[numpy.float32]:
    listed: List[Tuple[float, float]] = lib.layout_on_arc([(1, 0), (0, 1), (-1, 0)])
    assert len(listed) == 3
    pts = numpy.array([(1, 0), (0, 1), (-1, 0)], dtype=numpy.float32)
    helper: Optional[str] = lib.batch
    assert helper is None or helper.endswith(arcuv.batch_file_name())
    laid: npt.NDArray[numpy.float32] = lib.layout_on_arc(pts, out=pts)
    fresh: npt.NDArray[numpy.float32] = lib.layout_on_arc(pts)
    assert fresh.shape == (3, 2)
    return laid


def circle_layouts(lib: arcuv.Library) -> npt.NDArray[numpy.float32]:
    loop = [(1.0, 0.0), (0.0, 1.0), (-1.0, 0.0), (0.0, -1.0)]
    listed: List[Tuple[float, float]] = lib.layout_on_circle(loop, weight=0.5, radius=None)
    assert len(listed) == 4
    pts = numpy.array(loop, dtype=numpy.float32)
    positions = numpy.zeros((4, 3), dtype=numpy.float32)
    pinned = numpy.array([True, False, False, False])
    laid: npt.NDArray[numpy.float32] = lib.layout_on_circle(pts, positions, 1.0, 0.0, pinned, out=pts)
    fresh: npt.NDArray[numpy.float32] = lib.layout_on_circle(pts, positions, 0.5)
    assert fresh.shape == (4, 2)
    try:
        lib.layout_on_circle(loop[:2], pinned=[False, True])
    except arcuv.CircleLayoutError as e:
        status: arcuv.CircleLayoutStatus = e.status
        assert status == arcuv.CircleLayoutStatus.TOO_FEW_POINTS
    fitted: Optional[Tuple[float, float, float]] = arcuv.fit_circle(loop)
    assert fitted is not None
    closed: List[Tuple[float, float]] = lib.smooth(loop, [(0.0, 0.0, 0.0)] * 4, 0.5, closed=True)
    assert len(closed) == 4
    return laid


def grid_layout(lib: arcuv.Library) -> npt.NDArray[numpy.float32]:
    uvs = [(0.0, 0.0), (1.0, 0.1), (1.1, 1.0), (0.0, 0.9)]
    islands: List[arcuv.GridIsland] = []
    listed: List[Tuple[float, float]] = lib.layout_on_grid(uvs, [(0, 1, 2, 3)], weight=0.5, orient="island",
                                                           islands=islands)
    assert len(listed) == 4 and islands[0].status is arcuv.GridLayoutStatus.OK
    pts = numpy.array(uvs, dtype=numpy.float32)
    try:
        laid: npt.NDArray[numpy.float32] = lib.layout_on_grid(pts, numpy.array([[0, 1, 2, 3]]), out=pts)
    except arcuv.GridLayoutError as e:
        status: arcuv.GridLayoutStatus = e.status
        at: int = e.at
        raise ValueError("refused (%s at UV %d)" % (status.name, at)) from e
    return laid


def follow(lib: arcuv.Library) -> npt.NDArray[numpy.float32]:
    uvs = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0), (0.4, 0.6)]
    positions = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (1.0, 1.0, 0.0), (0.0, 1.0, 0.0), (0.5, 0.5, 0.2)]
    faces = [(0, 1, 4), (1, 2, 4), (2, 3, 4), (3, 0, 4)]
    listed: List[Tuple[float, float]] = lib.follow(uvs, positions, faces, [True, True, True, True, False])
    assert len(listed) == 5
    pts = numpy.array(uvs, dtype=numpy.float32)
    starts = numpy.array([0, 3, 6, 9, 12], dtype=numpy.int32)
    corners = numpy.array([c for f in faces for c in f], dtype=numpy.int32)
    try:
        laid: npt.NDArray[numpy.float32] = lib.follow(pts, numpy.array(positions), (starts, corners),
                                                      numpy.array([1, 1, 1, 1, 0]))
    except arcuv.FollowError as e:
        status: arcuv.FollowStatus = e.status
        raise ValueError("refused (%s at face %d, UV %d)" % (status.name, e.face, e.uv)) from e
    return laid
