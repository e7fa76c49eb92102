"""The arc layout of arcuv_arc_layout.hpp, composed from the exports one call at a time,
and the facts it shares with that header: its value of pi, the helper's status codes and
the stepping clear of the arc-stepping export's fold, which the circle layout uses too.
Tests hold them, and the layout's bits, to the header."""

from __future__ import annotations

import enum
from array import array
from typing import TYPE_CHECKING, Any, Callable, Dict

from ._buffers import _Array, _f32
from ._exports import _F2

if TYPE_CHECKING:
    from ._api import Library

#: kArcLayoutPi of arcuv_arc_layout.hpp, rounded to float32 where it is used.
ARC_LAYOUT_PI = 3.14159265
#: kArcTurn, kArcFoldGuard and kArcProbe of arcuv_arc_layout.hpp.
TURN = 6.283185307179586
FOLD_GUARD = 6.0
PROBE = 3.0


def polar_angle_of(add: Callable[..., Any], p: _F2, centre: _F2) -> float:
    """polar_angle_of of the header: p's polar angle about centre as the library measures
    it, read clear of the fold; add is the arc-stepping export."""
    return float(add(p, centre, -PROBE, 1)) + PROBE


def step_clear_of_fold(t: float, offset: float) -> float:
    """step_clear_of_fold of the header: the float32 arc to hand the arc-stepping export
    (positive) for the angle t + offset."""
    u = t + offset
    turns = 2.0 if u >= FOLD_GUARD + TURN else 1.0 if u >= FOLD_GUARD else 0.0
    return _f32(offset - turns * TURN)


class ArcLayoutStatus(enum.IntEnum):
    """arcuv::ArcLayoutStatus, as the whole-chain helper returns it."""

    OK = 0
    TOO_FEW_POINTS = 1
    NO_CIRCLE = 2
    MISSING_EXPORT = 3


def layout_by_calls(lib: "Library", fn: Dict[str, Callable[..., Any]], src: _Array, dst: _Array, n: int) -> bool:
    """Lays src (n >= 3 points) on its arc into dst as the header does; False when the
    first, middle and last points have no circle, and dst is then untouched."""
    fl = src.floats
    first, middle, last = (fl[0], fl[1]), (fl[2 * (n // 2)], fl[2 * (n // 2) + 1]), (fl[-2], fl[-1])
    circle = lib.circle(first, middle, last)
    if circle is None:
        return False
    centre, radius = (circle[0], circle[1]), circle[2]
    positive = lib.clockwise(first, middle, last, centre)
    opening = lib.vertex_angle(first, last, centre)
    if not opening >= 0:
        return False
    ahead = lib.point_on_arc(lib.add_arc(first, centre, opening, positive), radius, centre)
    behind = lib.point_on_arc(lib.add_arc(first, centre, opening, not positive), radius, centre)
    f = _f32
    da = f(f(f(ahead[0] - last[0]) ** 2) + f(f(ahead[1] - last[1]) ** 2))
    db = f(f(f(behind[0] - last[0]) ** 2) + f(f(behind[1] - last[1]) ** 2))
    sweep = opening if da <= db else f(f(2 * f(ARC_LAYOUT_PI)) - opening)
    # The angles along the arc, each (sweep * i) / (n - 1) in float32: a double product
    # of a float and a small integer is exact, and a double quotient rounds to the
    # float quotient, so storing into array('f') rounds each step as C does.
    steps = array("f", [sweep * i for i in range(1, n - 1)])
    along = array("f", [a / float(n - 1) for a in steps])
    add, put = fn["add_arc"], fn["point_on_arc"]
    p0, c0 = _F2(*first), _F2(*centre)
    t = polar_angle_of(add, p0, c0)
    sign = 1.0 if positive else -1.0
    points = dst._keep
    for i, angle in enumerate(along, 1):
        put(add(p0, c0, step_clear_of_fold(t, sign * angle), 1), radius, c0, points[i])
    points[0], points[n - 1] = _F2(*first), _F2(*last)
    return True
