"""The arc layout's status codes, as the layout helper returns them from
arcuv_arc_layout.hpp; a test holds them to the header. The layout itself is the header's,
compiled into the helper (python/batch/)."""

from __future__ import annotations

import enum


class ArcLayoutStatus(enum.IntEnum):
    """arcuv::ArcLayoutStatus, as the layout helper returns it."""

    OK = 0
    TOO_FEW_POINTS = 1
    NO_CIRCLE = 2
    MISSING_EXPORT = 3
