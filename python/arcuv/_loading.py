"""Which binaries this Python loads, where they are found, and the whole-chain helper."""

from __future__ import annotations

import ctypes
import functools
import os
import struct
import sys
from typing import Any, Optional, Tuple, Union

from ._exports import _P2, _PF, _ArcExports

#: The folder of the package, where the wheel puts its binaries.
_HERE = os.path.dirname(os.path.abspath(__file__))


class ArcuvError(Exception):
    """The library could not be loaded, or lacks an export."""


def _bits() -> int:
    return struct.calcsize("P") * 8


def library_file_name() -> str:
    """The binary for this Python's platform and bitness."""
    if sys.platform == "win32":
        return "arcuv%d.dll" % _bits()
    return "libarcuv%d.so" % _bits()


def batch_file_name() -> str:
    """The whole-chain helper for this Python's platform and bitness."""
    if sys.platform == "win32":
        return "arcuvbatch%d.dll" % _bits()
    return "libarcuvbatch%d.so" % _bits()


def find_library(path: Union[str, "os.PathLike[str]", None]) -> str:
    """path, else ARCUV_LIBRARY, else the binary beside this package."""
    if path:
        return os.fspath(path)
    env = os.environ.get("ARCUV_LIBRARY")
    if env:
        return env
    beside = os.path.join(_HERE, library_file_name())
    if os.path.exists(beside):
        return beside
    raise ArcuvError("no arcuv library: pass its path, set ARCUV_LIBRARY, or put %s beside %s"
                     % (library_file_name(), _HERE))


@functools.lru_cache(maxsize=None)
def batch_layout() -> Tuple[Any, Optional[str]]:
    """The helper's arc layout function and its path when this package carries the
    helper, else (None, None). Loaded once per process."""
    path = os.path.join(_HERE, batch_file_name())
    if not os.path.exists(path):
        return None, None
    try:
        fn = ctypes.CDLL(path).arcuv_batch_layout_on_arc
    except (OSError, AttributeError):
        return None, None  # the calls one by one give the same results
    fn.restype = ctypes.c_int32
    fn.argtypes = [ctypes.POINTER(_ArcExports), ctypes.c_int32, _P2, _P2, _PF]
    return fn, path
