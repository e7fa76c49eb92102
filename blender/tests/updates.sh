#!/usr/bin/env bash
# updates.sh TREE WINDOWS_TREE: the add-on's updates as a studio's artists get them. Packs the extension
# twice, each as a static extension repository (scripts/addon.sh --extension): as this
# version and as the next patch version. A web server on 127.0.0.1 serves the first; a
# factory-settings Blender of the newest generation adds it as a remote repository and
# installs the add-on from it; then the server's folder gets the next version and Blender
# offers the update and applies it (test_updates.py). The server and Blender run in a
# network namespace of their own that holds only the loopback interface: nothing they do
# can reach past 127.0.0.1.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/common.sh"
tree=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
mkdir -p "$BUILD"
work=$(mktemp -d -p "$BUILD" blender-updates.XXXXXX)  # under the build folder: roots see it
trap 'rm -rf "$work"' EXIT
# All of the packer's lines, then the Linux zip's: a head -1 in the pipe could close it
# before the packer's second line, and pipefail would end this script without a word.
this=$(bash "$ROOT/scripts/addon.sh" --extension "$tree" "$windows" "$work/this" | grep -- '-linux_x64\.zip$')
version=${this##*/arcuv_uv-}
version=${version%-linux_x64.zip}
next=${version%.*}.$((${version##*.} + 1))
bash "$ROOT/scripts/addon.sh" --extension --version "$next" "$tree" "$windows" "$work/next" >/dev/null
mkdir -p "$work/served" "$work/home" "$work/scripts"
cp "$work/this"/* "$work/served/"
root=$(blender_root "$NEWEST_BLENDER")
echo "== $NEWEST_BLENDER: $(blender_version "$root"): $version from a repository on 127.0.0.1, then the update to $next"
py=$(python_with)
export HERE work root py
unshare --net -- bash -euo pipefail -c '
  source "$HERE/../../scripts/common.sh"
  ip link set lo up
  [ -z "$(ip route show)" ] || { echo "error: the test namespace has a route past loopback" >&2; exit 1; }
  port=8765
  "$py" -m http.server --bind 127.0.0.1 --directory "$work/served" "$port" >"$work/server.log" 2>&1 &
  server=$!
  trap "kill $server" EXIT
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
  done
  in_root "$root" env -u ARCUV_LIBRARY HOME="$work/home" BLENDER_USER_SCRIPTS="$work/scripts" \
    blender -b --factory-startup --python-exit-code 1 --python "$HERE/test_updates.py" -- \
    "http://127.0.0.1:$port" "$work/served" "$work/next"
' || { echo "the web server's log:" >&2; cat "$work/server.log" >&2; exit 1; }
