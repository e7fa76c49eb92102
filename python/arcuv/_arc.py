"""The arc layout of arcuv_arc_layout.hpp, composed from the exports one call at a time,
and the two facts it shares with that header: its value of pi and the helper's status
codes. Tests hold both, and the layout's bits, to the header."""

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
    flag = 1 if positive else 0
    points = dst._keep
    for i, angle in enumerate(along, 1):
        put(add(p0, c0, angle, flag), radius, c0, points[i])
    points[0], points[n - 1] = _F2(*first), _F2(*last)
    return True
