# The API reference: the Python package from its docstrings and type hints, the C header
# from its comments (scripts/c_reference.py writes c.rst beside this file when
# scripts/reference.sh stages it). Built with warnings as errors.
import os
import sys

sys.path.insert(0, os.environ["ARCUV_PYTHON_SOURCE"])

project = "arcuv"
author = "The arcuv authors"
# The footer: LICENSE's notice, without Sphinx's and the theme's credits.
copyright = "2026 The arcuv authors"
html_theme_options = {"show_powered_by": False}
version = release = os.environ.get("ARCUV_VERSION", "")
extensions = ["sphinx.ext.autodoc", "breathe"]
# The C++ headers' declarations, as Doxygen's XML (scripts/reference.sh writes it).
breathe_projects = {"arcuv": os.environ["ARCUV_DOXYGEN_XML"]}
breathe_default_project = "arcuv"
breathe_default_members = ()
autodoc_member_order = "bysource"
autodoc_typehints = "signature"
# The signatures keep the package's own names for its point and buffer types.
PUBLIC_ALIASES = ("PointLike", "PointsLike", "Points", "Out", "WorkArrays", "FlagsLike", "QuadsLike", "NDArrayIn",
                  "NDPoints")
autodoc_type_aliases = {name: name for name in PUBLIC_ALIASES}
autodoc_default_options = {"members": True, "undoc-members": False, "show-inheritance": True}
primary_domain = "py"
html_theme = "alabaster"
html_static_path = []
# No date or build path in the pages: a rebuild of the same source gives the same text.
html_last_updated_fmt = None
html_show_sourcelink = False
html_copy_source = False


# The type aliases are documented under the names the package exports them by
# (arcuv.PointLike, not arcuv._buffers.PointLike), with the comment written beside each
# where it is defined: autodoc finds such comments only in the module it documents.
def _alias_comments(app, what, name, obj, options, lines):
    short = name.rpartition(".")[2]
    if what != "data" or not name.startswith("arcuv.") or short not in PUBLIC_ALIASES or lines:
        return
    from sphinx.pycode import ModuleAnalyzer
    for module in ("arcuv._buffers", "arcuv._grid"):
        comment = ModuleAnalyzer.for_module(module).find_attr_docs().get(("", short))
        if comment:
            lines.extend(line for line in comment if line.strip())
            return


def setup(app):
    app.connect("autodoc-process-docstring", _alias_comments)
