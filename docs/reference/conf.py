# The API reference: the Python package from its docstrings and type hints, the C header
# from its comments (scripts/c_reference.py writes c.rst beside this file when
# scripts/reference.sh stages it). Built with warnings as errors.
import os
import sys

sys.path.insert(0, os.environ["ARCUV_PYTHON_SOURCE"])

project = "arcuv"
author = "The arcuv authors"
version = release = os.environ.get("ARCUV_VERSION", "")
extensions = ["sphinx.ext.autodoc"]
autodoc_member_order = "bysource"
autodoc_typehints = "signature"
# The signatures keep the package's own names for its point and buffer types.
autodoc_type_aliases = {name: name
                        for name in ("PointLike", "PointsLike", "Points", "Out", "WorkArrays", "FlagsLike")}
autodoc_default_options = {"members": True, "undoc-members": False, "show-inheritance": True}
primary_domain = "py"
html_theme = "alabaster"
html_static_path = []
# No date or build path in the pages: a rebuild of the same source gives the same text.
html_last_updated_fmt = None
html_show_sourcelink = False
html_copy_source = False
