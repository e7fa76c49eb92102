"""Which binaries this Python loads, where they are found, and the layout helper."""

from __future__ import annotations

import ctypes
import functools
import os
import platform
import struct
import sys
from typing import Any, List, Optional, Tuple, Union

from ._exports import _P2, _P3, _PF, _Exports
from ._grid import _Island

#: The folder of the package, where the wheel puts its binaries.
_HERE = os.path.dirname(os.path.abspath(__file__))


class ArcuvError(Exception):
    """The library could not be loaded, or lacks an export."""


def _bits() -> int:
    return struct.calcsize("P") * 8


#: The binaries a package carries for each platform, by the wheel platform tag of the
#: Python that loads them: (library, layout helper). One package folder may hold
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
    """The layout helper for this Python's platform, machine and bitness."""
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


class Helper:
    """The layout helper this package carries (python/batch/arcuv_batch.h): the composed
    layouts of the C++ headers, each one call over a whole chain or loop."""

    def __init__(self, path: str) -> None:
        self.path = path
        try:
            dll = ctypes.CDLL(path)
        except OSError as e:
            raise ArcuvError("cannot load the arcuv layout helper '%s': %s" % (path, e)) from None

        def bind(name: str, argtypes: List[Any]) -> Any:
            try:
                fn = getattr(dll, name)
            except AttributeError:
                raise ArcuvError("the arcuv layout helper '%s' lacks %s: it is older than this package; "
                                 "put the one built with it there" % (path, name)) from None
            fn.restype = ctypes.c_int32
            fn.argtypes = argtypes
            return fn

        table = ctypes.POINTER(_Exports)
        self.layout_on_arc = bind("arcuv_batch_layout_on_arc", [table, ctypes.c_int32, _P2, _P2, _PF])
        self.layout_on_circle = bind("arcuv_batch_layout_on_circle",
                                     [table, ctypes.c_int32, _P2, _P2, _P3, ctypes.c_float, ctypes.c_float,
                                      ctypes.POINTER(ctypes.c_uint8), _PF])
        self.fit_circle = bind("arcuv_batch_fit_circle", [ctypes.c_int32, _P2, _P3])
        self.smooth_closed = bind("arcuv_batch_smooth_closed",
                                  [table, ctypes.c_int32, ctypes.c_float, _PF, _P3, _PF, _PF, _P2, _P2,
                                   ctypes.c_void_p])
        island = ctypes.POINTER(_Island)
        self.grid_work_bytes = bind("arcuv_batch_grid_work_bytes", [ctypes.c_int32, ctypes.c_int32])
        self.grid_work_bytes.restype = ctypes.c_int64
        self.layout_on_grid = bind("arcuv_batch_layout_on_grid",
                                   [ctypes.c_int32, _P2, _P2, ctypes.c_int32, ctypes.POINTER(ctypes.c_int32), _P3,
                                    ctypes.c_float, ctypes.c_int32, ctypes.POINTER(ctypes.c_uint8), ctypes.c_void_p,
                                    island, ctypes.c_int32, ctypes.POINTER(ctypes.c_int32),
                                    ctypes.POINTER(ctypes.c_int32), _P3])
        self.follow_work_bytes = bind("arcuv_batch_follow_work_bytes", [ctypes.c_int32] * 3)
        self.follow_work_bytes.restype = ctypes.c_int64
        indexes = ctypes.POINTER(ctypes.c_int32)
        self.follow_region = bind("arcuv_batch_follow_region",
                                  [ctypes.c_int32, _P2, _P2, _P3, ctypes.c_int32, indexes, indexes,
                                   ctypes.POINTER(ctypes.c_uint8), ctypes.c_void_p, indexes,
                                   ctypes.POINTER(ctypes.c_uint8)])


def helper_path() -> str:
    """Where this package's layout helper is: beside the package, under batch_file_name()."""
    return os.path.join(_HERE, batch_file_name())


@functools.lru_cache(maxsize=None)
def _helper() -> Tuple[Optional[Helper], Optional[ArcuvError]]:
    path = helper_path()
    if not os.path.exists(path):
        return None, ArcuvError(
            "the arcuv layout helper %s is missing: looked for it at %s. The layouts (layout_on_arc, "
            "layout_on_circle, layout_on_grid, follow, fit_circle, smooth with closed=True) are compiled into it; install the arcuv "
            "wheel, or put the %s built with your library beside the package. The nine exports work without "
            "it." % (batch_file_name(), path, batch_file_name()))
    try:
        return Helper(path), None
    except ArcuvError as e:
        return None, e


def find_helper() -> Optional[Helper]:
    """The layout helper, loaded once per process, or None when it is missing."""
    return _helper()[0]


def helper() -> Helper:
    """The layout helper; raises ArcuvError naming the file looked for, and where, when it
    is missing or does not load."""
    found, error = _helper()
    if found is None:
        assert error is not None
        raise error
    return found
