"""The circle layout of arcuv_circle_layout.hpp, composed from the exports one call at a
time, and the facts it shares with that header: its status codes and their messages, and
its constants. The arithmetic follows the header's steps operation by operation (Python
floats are IEEE doubles, unfused); tests hold its bits, and the facts, to the header."""

from __future__ import annotations

import ctypes
import enum
import math
from typing import TYPE_CHECKING, Any, Callable, Dict, Optional, Sequence, Tuple

from ._arc import TURN, polar_angle_of, step_clear_of_fold
from ._buffers import _Array, _f32
from ._exports import _F2

if TYPE_CHECKING:
    from ._api import Library

#: kCircleLayoutMinRadius (2^-64) and kCircleLayoutFlat of arcuv_circle_layout.hpp.
MIN_RADIUS = 2.0 ** -64
FLAT = 1e-12


class CircleLayoutStatus(enum.IntEnum):
    """arcuv::CircleLayoutStatus, as the whole-loop helper returns it."""

    OK = 0
    TOO_FEW_POINTS = 1
    NO_CIRCLE = 2
    NOT_FINITE = 3
    BAD_RADIUS = 4
    BAD_WEIGHT = 5
    POINT_AT_CENTRE = 6
    PINS_OUT_OF_ORDER = 7
    MISSING_EXPORT = 8


#: describe() of arcuv_circle_layout.hpp, status by status.
MESSAGES: Dict[CircleLayoutStatus, str] = {
    CircleLayoutStatus.OK: "ok",
    CircleLayoutStatus.TOO_FEW_POINTS: "a circle layout needs a closed loop of at least three points",
    CircleLayoutStatus.NO_CIRCLE:
        "the loop's UVs have no circle to lay them on (they coincide or lie on one line, or nearly so)",
    CircleLayoutStatus.NOT_FINITE: "the loop has a UV or a 3D position that is not finite (nan or inf)",
    CircleLayoutStatus.BAD_RADIUS: "the radius must be 0 (the fitted circle's) or a finite number of at least 2^-64",
    CircleLayoutStatus.BAD_WEIGHT: "the weight must be from 0 (even angles) to 1 (angles follow the 3D edge lengths)",
    CircleLayoutStatus.POINT_AT_CENTRE:
        "the loop's first UV, or a pinned UV, lies on the circle's centre and has no polar angle to keep",
    CircleLayoutStatus.PINS_OUT_OF_ORDER:
        "the pinned UVs do not go once round the circle in the loop's direction of travel",
    CircleLayoutStatus.MISSING_EXPORT: "the library lacks one of the exports the circle layout uses",
}


class CircleLayoutError(ValueError):
    """A refused circle layout; .status is the CircleLayoutStatus."""

    def __init__(self, status: CircleLayoutStatus, detail: str = "") -> None:
        super().__init__(MESSAGES[status] + detail)
        self.status = status


def fit(fl: Sequence[float], n: int) -> Optional[Tuple[float, float, float, float]]:
    """(centre u, centre v, radius, twice the signed area) of the loop whose n points are
    the floats fl (u, v, u, v, ...), as the header fits them; None when there is no circle."""
    su = sv = 0.0
    for i in range(n):
        su += fl[2 * i]
        sv += fl[2 * i + 1]
    mu, mv = su / n, sv / n
    suu = svv = suv = suuu = svvv = suvv = svuu = area = 0.0
    for i in range(n):
        x, y = fl[2 * i] - mu, fl[2 * i + 1] - mv
        k = 2 * (i + 1) if i + 1 < n else 0
        xn, yn = fl[k] - mu, fl[k + 1] - mv
        area += x * yn - xn * y
        xx, yy = x * x, y * y
        suu += xx
        svv += yy
        suv += x * y
        suuu += xx * x
        svvv += yy * y
        suvv += x * yy
        svuu += y * xx
    r1, r2 = (suuu + suvv) * 0.5, (svvv + svuu) * 0.5
    det, spread = suu * svv - suv * suv, suu + svv
    if not det > (FLAT * spread) * spread:
        return None
    a, b = (r1 * svv - r2 * suv) / det, (r2 * suu - r1 * suv) / det
    radius = _f32(math.sqrt((a * a + b * b) + spread / n))
    cu, cv = _f32(mu + a), _f32(mv + b)
    if not (math.isfinite(cu) and math.isfinite(cv) and math.isfinite(radius)):
        return None
    return cu, cv, radius, area


def _edge(pos: Sequence[float], n: int, k: int) -> float:
    i, j = 3 * ((k + 1) % n), 3 * (k % n)
    dx, dy, dz = pos[i] - pos[j], pos[i + 1] - pos[j + 1], pos[i + 2] - pos[j + 2]
    return math.sqrt((dx * dx + dy * dy) + dz * dz)


def layout_by_calls(lib: "Library", fn: Dict[str, Callable[..., Any]], fl: Sequence[float], dst: Any, n: int,
                    pos: Optional[Sequence[float]], weight: float, radius: float,
                    pinned: Optional[Sequence[int]]) -> CircleLayoutStatus:
    """Lays the loop fl (n points as floats) on its circle into the ctypes array dst as
    the header does, and returns the status; dst is untouched unless OK. weight and radius
    are float32 values; pinned, when given, n numbers, non-zero for a pinned point."""
    S = CircleLayoutStatus
    if n < 3:
        return S.TOO_FEW_POINTS
    if not all(map(math.isfinite, fl)) or (pos is not None and not all(map(math.isfinite, pos))):
        return S.NOT_FINITE
    if not 0 <= weight <= 1:
        return S.BAD_WEIGHT
    if not (radius == 0 or (radius >= MIN_RADIUS and math.isfinite(radius))):
        return S.BAD_RADIUS
    got = fit(fl, n)
    if got is None:
        return S.NO_CIRCLE
    cu, cv, r, area = got
    if radius != 0:
        r = radius
    elif not r >= MIN_RADIUS:
        return S.NO_CIRCLE
    biggest = 3.4028234663852886e38
    if abs(cu) + r > biggest or abs(cv) + r > biggest:
        return S.BAD_RADIUS if radius != 0 else S.NO_CIRCLE
    centre = (cu, cv)
    if area != 0:
        positive = area > 0
    else:
        third, two_thirds = n // 3, 2 * n // 3
        positive = lib.clockwise((fl[0], fl[1]), (fl[2 * third], fl[2 * third + 1]),
                                 (fl[2 * two_thirds], fl[2 * two_thirds + 1]), centre)
    sign = 1.0 if positive else -1.0
    pins = [i for i in range(n) if pinned[i]] if pinned is not None else []
    add, put = fn["add_arc"], fn["point_on_arc"]
    c0 = _F2(cu, cv)

    def polar(i: int) -> float:
        return polar_angle_of(add, _F2(fl[2 * i], fl[2 * i + 1]), c0)

    def lay(a: int, steps: int, span: float, t: float, place_start: bool) -> None:
        start = _F2(fl[2 * a], fl[2 * a + 1])
        total = 0.0
        if pos is not None:
            for k in range(a, a + steps):
                total += _edge(pos, n, k)
        run = 0.0
        for j in range(0 if place_start else 1, steps):
            if j > 0 and pos is not None:
                run += _edge(pos, n, a + j - 1)
            e = j / steps
            p = run / total if (pos is not None and total > 0) else e
            f = e + (p - e) * weight
            offset = sign * f * span
            put(add(start, c0, step_clear_of_fold(t, offset), 1), r, c0, ctypes.byref(dst[(a + j) % n]))

    if len(pins) == n:
        for i in range(n):
            dst[i] = _F2(fl[2 * i], fl[2 * i + 1])
        return S.OK
    if len(pins) <= 1:
        a = pins[0] if pins else 0
        t = polar(a)
        if math.isnan(t):
            return S.POINT_AT_CENTRE
        if pins:
            dst[a] = _F2(fl[2 * a], fl[2 * a + 1])
        lay(a, n, TURN, t, not pins)
        return S.OK
    pieces = []
    spans = 0.0
    for k, i in enumerate(pins):
        end = pins[k + 1] if k + 1 < len(pins) else pins[0]
        steps = end - i if k + 1 < len(pins) else n - i + pins[0]
        ti, te = polar(i), polar(end)
        if math.isnan(ti) or math.isnan(te):
            return S.POINT_AT_CENTRE
        d = sign * (te - ti)
        if d < 0:
            d += TURN
        spans += d
        pieces.append((i, steps, d, ti))
    if not (spans > 0.5 * TURN and spans < 1.5 * TURN):
        return S.PINS_OUT_OF_ORDER
    for i, steps, d, ti in pieces:
        dst[i] = _F2(fl[2 * i], fl[2 * i + 1])
        lay(i, steps, d, ti, False)
    return S.OK


def fit_circle(pts: Any) -> Optional[Tuple[float, float, float]]:
    """(centre u, centre v, radius) of the closed loop pts' least-squares circle, as the
    circle layout fits it (in double, rounded once to float32); None when the UVs coincide
    or lie on one line, or nearly so, or are not finite. Needs no library."""
    src = _Array(pts, 2, "pts")
    if src.n == 0 or not all(map(math.isfinite, src.floats)):
        return None
    got = fit(src.floats, src.n)
    return None if got is None else got[:3]
