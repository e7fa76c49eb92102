#!/usr/bin/env bash
# reference.sh [OUT]: the API reference as HTML, into OUT (default build/reference/): the
# Python package's from its docstrings and type hints (Sphinx's autodoc), the C header's
# from the comments of include/arcuv.h (scripts/c_reference.py) and the C++ headers' from
# theirs (Doxygen's XML through Breathe), built by Debian's Sphinx with warnings as
# errors. Open OUT/index.html.
set -euo pipefail
source "$(dirname "$0")/common.sh"
out=${1:-$BUILD/reference}
reproducible  # the pages' dates are the release's
py=$(python_with sphinx breathe) || exit 1
command -v doxygen >/dev/null || { echo "error: doxygen is missing; run scripts/setup.sh (as root) or apt-get install doxygen" >&2; exit 1; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$ROOT"/docs/reference/*.rst "$ROOT"/docs/reference/conf.py "$stage/"
# The C++ headers' declarations and their comments, as XML for Breathe (the filter reads
# their // comments as Doxygen's).
cat >"$stage/Doxyfile" <<DOXYFILE
PROJECT_NAME = arcuv
INPUT = $(printf '"%s" ' "$ROOT"/include/arcuv_loader.hpp "$ROOT"/include/arcuv_*_layout.hpp "$ROOT"/include/arcuv_smooth_closed.hpp)
INPUT_FILTER = "awk -f \"$ROOT/docs/reference/doxygen_filter.awk\""
EXCLUDE_SYMBOLS = *_detail *_detail::*
GENERATE_HTML = NO
GENERATE_LATEX = NO
GENERATE_XML = YES
OUTPUT_DIRECTORY = "$stage/doxygen"
QUIET = YES
WARN_IF_UNDOCUMENTED = NO
WARN_AS_ERROR = YES
DOXYFILE
(cd "$stage" && doxygen Doxyfile) || { echo "error: doxygen failed on the C++ headers" >&2; exit 1; }
"$py" "$ROOT/scripts/c_reference.py" "$ROOT/include/arcuv.h" "$stage/c.rst" >/dev/null
version=$(sed -n 's/^project(arcuv VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
rm -rf "$out"
# -W: a warning fails the build; -E: no cached state from an earlier build.
ARCUV_PYTHON_SOURCE="$ROOT/python" ARCUV_VERSION="$version" ARCUV_DOXYGEN_XML="$stage/doxygen/xml" PYTHONDONTWRITEBYTECODE=1 \
  "$py" -m sphinx -W --keep-going -E -q -b html -d "$stage/.doctrees" "$stage" "$out"
rm -f "$out/.buildinfo"
# What a reader sees: the footer's notice (an empty copyright shows "©."), and every name
# under the path the package exports it by, none under a private module's.
if grep -l '&copy;\.' "$out"/*.html >&2; then echo "error: the pages above have an empty copyright in their footer" >&2; exit 1; fi
if grep -o 'id="arcuv\._[a-z_]*\.[A-Za-z_]*"' "$out/python.html" >&2; then
  echo "error: the Python reference shows the names above under a private module's path" >&2; exit 1
fi
echo "the API reference: $out/index.html"
