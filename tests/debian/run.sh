#!/usr/bin/env bash
# The Debian packages as a Debian user meets them: built from the source package in clean
# roots (scripts/debian.sh packages: the .dsc, amd64, i386 and arm64 from it, each built
# twice to the same bytes, lintian-clean; shared with the other Debian suites), then
# the amd64 and i386 ones installed with apt into a fresh Debian bookworm root and used
# there (tests/debian/in_root.sh), the Debian guide's own commands among them
# (tests/debian/page.py).
#   run.sh
# The root is made once with mmdebstrap and kept; each run works on a throwaway overlay
# of it, so every run starts from the same clean root and leaves it so. Needs root.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/common.sh"
source "$HERE/lib.sh"
packages "building the packages in a clean Debian root and installing them there"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-debian.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# The Debian guide's commands, from the page itself, for in_root.sh to run word for word.
"$(python_with)" "$ROOT/tests/debian/page.py" "$ROOT/docs/debian.md" "$tmp/page"
base=$(user_root)
in_fresh_root "$base" sh "$ROOT/tests/debian/in_root.sh" "$debs" "$ROOT" "$tmp"
