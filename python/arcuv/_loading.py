"""Which binaries this Python loads, where they are found, and the whole-chain helper."""

from __future__ import annotations

import ctypes
import functools
import os
import platform
import struct
import sys
from typing import Any, List, Optional, Tuple, Union

from ._exports import _P2, _P3, _PF, _ArcExports

#: The folder of the package, where the wheel puts its binaries.
_HERE = os.path.dirname(os.path.abspath(__file__))


class ArcuvError(Exception):
    """The library could not be loaded, or lacks an export."""


def _bits() -> int:
    return struct.calcsize("P") * 8


#: The binaries a package carries for each platform, by the wheel platform tag of the
#: Python that loads them: (library, whole-chain helper). One package folder may hold
#: several platforms' binaries (the Blender add-on does), so each machine's have their
#: own names; the packers ask this table which names to give them.
PACKAGE_FILES = {
    "linux_x86_64": ("libarcuv64.so", "libarcuvbatch64.so"),
    "linux_i686": ("libarcuv32.so", "libarcuvbatch32.so"),
    "linux_aarch64": ("libarcuv64-arm64.so", "libarcuvbatch64-arm64.so"),
    "win_amd64": ("arcuv64.dll", "arcuvbatch64.dll"),
    "win32": ("arcuv32.dll", "arcuvbatch32.dll"),
}


def platform_tag(system: Optional[str] = None, machine: Optional[str] = None,
                 bits: Optional[int] = None) -> Optional[str]:
    """This Python's platform as wheels tag it (linux_x86_64, linux_aarch64, win_amd64,
    ...), from the process itself: sys.platform, the machine it runs on and its own
    pointer size (or the ones given). None for a platform no package of arcuv is made for."""
    system = sys.platform if system is None else system
    bits = _bits() if bits is None else bits
    if system == "win32":
        return "win_amd64" if bits == 64 else "win32"
    if not system.startswith("linux"):
        return None
    # The kernel's machine: a 32-bit Python on a 64-bit kernel still says x86_64 or
    # aarch64, so the pointer size decides.
    machine = (platform.machine() if machine is None else machine).lower()
    if machine in ("x86_64", "amd64", "i386", "i486", "i586", "i686"):
        return "linux_x86_64" if bits == 64 else "linux_i686"
    if machine in ("aarch64", "arm64") and bits == 64:
        return "linux_aarch64"
    return None


def _package_files() -> Tuple[str, str]:
    tag = platform_tag()
    if tag is not None:
        return PACKAGE_FILES[tag]
    # Another machine: the plain names, for a library built for it and put beside this
    # package by hand.
    if sys.platform == "win32":
        return "arcuv%d.dll" % _bits(), "arcuvbatch%d.dll" % _bits()
    return "libarcuv%d.so" % _bits(), "libarcuvbatch%d.so" % _bits()


def library_file_name() -> str:
    """The binary for this Python's platform, machine and bitness."""
    return _package_files()[0]


def batch_file_name() -> str:
    """The whole-chain helper for this Python's platform, machine and bitness."""
    return _package_files()[1]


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
def _batch_library() -> Tuple[Any, Optional[str]]:
    """The whole-chain helper this package carries, loaded once per process, and its
    path; (None, None) when there is none or it does not load."""
    path = os.path.join(_HERE, batch_file_name())
    if not os.path.exists(path):
        return None, None
    try:
        return ctypes.CDLL(path), path
    except OSError:
        return None, None  # the calls one by one give the same results


def _batch_function(name: str, argtypes: List[Any]) -> Tuple[Any, Optional[str]]:
    dll, path = _batch_library()
    try:
        fn = getattr(dll, name) if dll is not None else None
    except AttributeError:
        fn = None  # an older helper: the calls one by one give the same results
    if fn is None:
        return None, None
    fn.restype = ctypes.c_int32
    fn.argtypes = argtypes
    return fn, path


@functools.lru_cache(maxsize=None)
def batch_layout() -> Tuple[Any, Optional[str]]:
    """The helper's arc layout function and its path when this package carries the
    helper, else (None, None)."""
    return _batch_function("arcuv_batch_layout_on_arc", [ctypes.POINTER(_ArcExports), ctypes.c_int32, _P2, _P2, _PF])


@functools.lru_cache(maxsize=None)
def batch_circle_layout() -> Tuple[Any, Optional[str]]:
    """The helper's circle layout function and its path, else (None, None)."""
    return _batch_function("arcuv_batch_layout_on_circle",
                           [ctypes.POINTER(_ArcExports), ctypes.c_int32, _P2, _P2, _P3, ctypes.c_float,
                            ctypes.c_float, ctypes.POINTER(ctypes.c_uint8), _PF])


@functools.lru_cache(maxsize=None)
def batch_grid_layout() -> Tuple[Any, Any, Optional[str]]:
    """The helper's grid layout and explain functions and its path, else (None, None, None)."""
    from ._grid import _Island  # the record the helper fills
    lay, path = _batch_function("arcuv_batch_layout_on_grid",
                                [ctypes.c_int32, _P2, _P2, ctypes.c_int32, ctypes.POINTER(ctypes.c_int32), _P3,
                                 ctypes.c_float, ctypes.c_int32, ctypes.POINTER(ctypes.c_uint8),
                                 ctypes.POINTER(_Island), ctypes.c_int32, ctypes.POINTER(ctypes.c_int32)])
    explain, _ = _batch_function("arcuv_batch_grid_explain",
                                 [ctypes.POINTER(_Island), ctypes.c_char_p, ctypes.c_int32])
    if lay is None or explain is None:
        return None, None, None
    return lay, explain, path
