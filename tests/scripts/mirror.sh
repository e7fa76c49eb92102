#!/usr/bin/env bash
# mirror.sh: debian_mirror (scripts/common.sh), the mirror the Debian roots are made from,
# on apt sources of each form, in a scratch folder standing for /etc/apt.
set -euo pipefail
source "$(dirname "$0")/../../scripts/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# case NAME WANT: WANT is the mirror expected from the files just written ("" for an error).
case_() {
  local got status=0
  got=$(ARCUV_APT_SOURCES=$work debian_mirror 2>"$work/err") || status=$?
  if [ -n "$2" ] && [ "$got" != "$2" ]; then
    echo "FAIL $1: got '$got', wanted '$2' ($(cat "$work/err"))"; failed=1
  elif [ -z "$2" ] && { [ $status -eq 0 ] || ! grep -q "no Debian mirror" "$work/err"; }; then
    echo "FAIL $1: got '$got' (status $status), wanted an error naming the sources"; failed=1
  else
    echo "ok $1"
  fi
  rm -rf "${work:?}"/*
}
mkdir -p "$work/sources.list.d"
printf 'Types: deb\nURIs: http://mirror.example/debian http://other.example/debian\nSuites: bookworm\n\nTypes: deb\nURIs: http://security.example/debian-security\n' \
  >"$work/sources.list.d/debian.sources"
printf 'deb http://list.example/debian bookworm main\n' >"$work/sources.list"
case_ "the first URIs: of the deb822 sources, before sources.list" http://mirror.example/debian

mkdir -p "$work/sources.list.d"
printf '# deb http://commented.example/debian bookworm main\ndeb-src http://src.example/debian bookworm main\ndeb [arch=amd64 signed-by=/k.gpg] http://opts.example/debian bookworm main\ndeb http://second.example/debian bookworm main\n' \
  >"$work/sources.list"
case_ "the first deb line of sources.list, its options skipped" http://opts.example/debian

printf 'deb file:///srv/mirror bookworm main\n' >"$work/sources.list"
case_ "a local mirror" file:///srv/mirror

mkdir -p "$work/sources.list.d"
case_ "no sources at all" ""
exit $failed
