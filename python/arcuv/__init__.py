"""arcuv for Python: the nine exports of an arcuv binary, through ctypes. For example::

    import arcuv
    lib = arcuv.load()                      # the binary in this package, or ARCUV_LIBRARY
    lib.circle((0, 1), (1, 2), (2, 1))      # -> (1.0, 1.0, 1.0)
    lib.smooth(uvs, positions, weight=0.5)  # -> [(u, v), ...]
    lib.layout_on_circle(loop)              # a closed loop on its best-fit circle
    lib.layout_on_grid(uvs, quads)          # islands of quads on rectangular grids

Points go in as (u, v) pairs and (x, y, z) triples (lists, tuples, any iterable of
numbers), converted to float32 in bulk, or as any object exposing a C-contiguous float32
buffer (array('f'), a NumPy float32 array of shape (n, 2) or (n, 3), ...), which is
passed to the library without copying when it is writable. Other NumPy arrays (float64,
non-contiguous) are copied to float32 for inputs; an `out=` buffer must already be
C-contiguous float32. Results come back as lists of tuples, or are written into `out=`.

Bad input raises TypeError or ValueError naming the argument; a missing library or export
raises ArcuvError. Nothing reaches the library with counts that break its documented
contract.
"""

from __future__ import annotations

from typing import TYPE_CHECKING

# The modules, each importing only those before it: _exports (names and signatures),
# _grid (the grid layout's status codes, outcomes, error and quads), _loading (which
# binaries, where, and the layout helper), _buffers (points in and out), _arc and _circle
# (the layouts' status codes and errors, and the fit), _api (Library).
from ._api import Library as Library
from ._api import load as load
from ._buffers import FlagsLike as FlagsLike
from ._buffers import Out as Out
from ._buffers import PointLike as PointLike
from ._buffers import Points as Points
from ._buffers import PointsLike as PointsLike
from ._buffers import WorkArrays as WorkArrays
from ._circle import CircleLayoutError as CircleLayoutError
from ._circle import CircleLayoutStatus as CircleLayoutStatus
from ._circle import fit_circle as fit_circle
from ._exports import NAMES as NAMES
from ._follow import FacesLike as FacesLike
from ._follow import FollowError as FollowError
from ._follow import FollowStatus as FollowStatus
from ._grid import GridIsland as GridIsland
from ._grid import GridLayoutError as GridLayoutError
from ._grid import GridLayoutStatus as GridLayoutStatus
from ._grid import QuadsLike as QuadsLike
from ._exports import SIGNATURES as SIGNATURES
from ._loading import ArcuvError as ArcuvError
from ._loading import batch_file_name as batch_file_name
from ._loading import library_file_name as library_file_name
from ._version import __version__ as __version__

if TYPE_CHECKING:  # NumPy is optional: its array types exist for type checkers alone
    from ._buffers import NDArrayIn as NDArrayIn
    from ._buffers import NDPoints as NDPoints

__all__ = ["ArcuvError", "Library", "load", "library_file_name", "batch_file_name", "NAMES", "__version__",
           "CircleLayoutStatus", "CircleLayoutError", "fit_circle", "GridLayoutStatus", "GridLayoutError",
           "GridIsland", "FollowStatus", "FollowError"]
