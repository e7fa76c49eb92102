#!/bin/sh
# Inside a fresh Debian root: the arcuv apt repository used as its README tells a user.
#   apt_client.sh install URL VERSION SOURCE_DIR   add it (its key fetched from URL, a
#       deb822 .sources file with Signed-By:, the root's own Debian sources removed: only
#       loopback is reachable), apt-get install libarcuv-dev arcuv-tools, build and run the
#       C consumer, arcuv --version says VERSION
#   apt_client.sh upgrade VERSION                   apt-get update && apt-get upgrade takes it
#   apt_client.sh refuse PATTERN                    apt-get update, from no package lists,
#       fails with a message matching PATTERN and stores no list of the repository
set -eu
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
fail() { echo "FAIL: $*"; exit 1; }
log=/var/tmp/apt-client.log
version_is() {
  arcuv --version | head -1
  [ "$(arcuv --version | head -1)" = "arcuv $1" ] || fail "arcuv --version does not say $1"
  dpkg-query -W -f '${Package} ${Version}\n' libarcuv64-1 libarcuv-dev arcuv-tools
  [ "$(dpkg-query -W -f '${Version}' libarcuv64-1)" = "$1" ] || fail "libarcuv64-1 is not at $1"
}
case $1 in
  install)
    url=$2 version=$3 src=$4
    mkdir -p /etc/apt/keyrings
    # Fetched as apt fetches (its _apt user writes only where it may), then installed.
    /usr/lib/apt/apt-helper download-file "${url}arcuv-archive-keyring.gpg" /var/tmp/arcuv.gpg >/dev/null
    install -m 644 /var/tmp/arcuv.gpg /etc/apt/keyrings/arcuv.gpg
    rm -f /etc/apt/sources.list /etc/apt/sources.list.d/*
    printf 'Types: deb\nURIs: %s\nSuites: stable\nComponents: main\nSigned-By: /etc/apt/keyrings/arcuv.gpg\n' "$url" \
      >/etc/apt/sources.list.d/arcuv.sources
    cat /etc/apt/sources.list.d/arcuv.sources
    echo "+ apt-get update"
    apt-get update >"$log" 2>&1 || { cat "$log"; fail "apt-get update"; }
    echo "+ apt-get install libarcuv-dev arcuv-tools"
    apt-get install -y libarcuv-dev arcuv-tools >"$log" 2>&1 || { cat "$log"; fail "apt-get install"; }
    grep -E '^Setting up .*arcuv' "$log"
    version_is "$version"
    cd /var/tmp
    # shellcheck disable=SC2046
    cc -std=c99 -Wall -Wextra -Werror "$src/tests/debian/consumer.c" -o consumer $(pkg-config --cflags --libs arcuv)
    ./consumer libarcuv64.so.1 ;;
  upgrade)
    echo "+ apt-get update && apt-get upgrade"
    { apt-get update && apt-get upgrade -y; } >"$log" 2>&1 || { cat "$log"; fail "apt-get update && apt-get upgrade"; }
    grep -E '^(Unpacking|Setting up) .*arcuv' "$log"
    version_is "$2" ;;
  refuse)
    rm -f /var/lib/apt/lists/*127.0.0.1*
    echo "+ apt-get update"
    if apt-get update >"$log" 2>&1; then cat "$log"; fail "apt-get update took the repository"; fi
    grep -E "$2" "$log" || { cat "$log"; fail "apt-get update failed, but not with $2"; }
    if ls /var/lib/apt/lists/ | grep -q '127.0.0.1.*Packages'; then fail "apt stored the repository's package list"; fi
    echo "refused" ;;
  *) fail "unknown step $1" ;;
esac
