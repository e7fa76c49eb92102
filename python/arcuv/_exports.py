"""The export tables: each export's UTF-8 name and ctypes signature, and the layout
helper's table of the exports. Tests hold them against the export table and the headers."""

from __future__ import annotations

import ctypes
from typing import Any, Dict, List, Tuple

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

class _Exports(ctypes.Structure):
    # The layout helper's table of every export (arcuv_batch_exports in arcuv_batch.h), in
    # the order of NAMES, which is arcuv.h's ARCUV_EXPORTS order; a test holds the two.
    _fields_ = [(key, ctypes.c_void_p) for key in NAMES]
