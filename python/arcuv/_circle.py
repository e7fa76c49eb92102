"""The circle layout's status codes and their messages, as arcuv_circle_layout.hpp has
them, and its fit of a loop's circle; tests hold the codes and messages to the header. The
layout and the fit are the header's, compiled into the layout helper (python/batch/)."""

from __future__ import annotations

import ctypes
import enum
from typing import Any, Dict, Optional, Tuple

from ._buffers import _Array, _int32
from ._exports import _F3
from ._loading import helper


class CircleLayoutStatus(enum.IntEnum):
    """arcuv::CircleLayoutStatus, as the layout helper returns it."""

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


def fit_circle(pts: Any) -> Optional[Tuple[float, float, float]]:
    """(centre u, centre v, radius) of the closed loop pts' least-squares circle, as the
    circle layout fits it (arcuv_circle_layout.hpp's fit_circle, in double, rounded once to
    float32, through the layout helper; no library is loaded); None when the UVs coincide
    or lie on one line, or nearly so, or are not finite. Raises ArcuvError when the
    package carries no helper."""
    src = _Array(pts, 2, "pts")
    out = _F3()
    if not helper().fit_circle(_int32(src.n, "the number of points"), src.ptr, ctypes.byref(out)):
        return None
    return (out.x, out.y, out.z)
