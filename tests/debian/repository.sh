#!/usr/bin/env bash
# The signed apt repository, as a studio serves it and a user's apt meets it. The packages
# built from the source package (scripts/debian.sh packages, shared with the debian
# suite) are published with scripts/apt_repo.sh, signed with a key made here for the run
# (gpg, in a throwaway home; no key is kept), and served on 127.0.0.1 in a network
# namespace that holds only loopback. A fresh Debian bookworm root (a throwaway overlay)
# adds the repository as a user does and installs from it (tests/debian/apt_client.sh).
# Then 1.0.1, rebuilt from the same source with a new changelog entry, is published and
# apt-get upgrade takes it; a Release signed by another key, and a Packages file altered
# after signing, are both refused.
#   repository.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/common.sh"
source "$HERE/lib.sh"
packages "building the packages and serving them in a network namespace"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-repository.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
step() { echo; echo "# $*"; }

step "the next version, 1.0.1: the same source with a new changelog entry, rebuilt (amd64, nocheck)"
next_version "$debs/arcuv_$version.dsc" "$tmp/next" 1.0.1
next_dsc=$(bash "$ROOT/scripts/debian.sh" source "$tmp/next-source" "$tmp/next")
bash "$ROOT/scripts/debian.sh" build "$next_dsc" amd64 "$tmp/next-debs" nocheck | sed "s|^$tmp/next-debs/|built |"

step "two throwaway signing keys: the repository's, and another"
export GNUPGHOME=$tmp/gnupg
mkdir -m 700 "$GNUPGHOME"
# gpg's agent, started for this home, goes with it.
trap 'gpgconf --kill gpg-agent 2>/dev/null || true; rm -rf "$tmp"' EXIT
for who in repository other; do
  gpg --batch --quiet --pinentry-mode loopback --passphrase '' \
    --quick-gen-key "arcuv $who test key <$who@arcuv.invalid>" ed25519 sign never
done
key=repository@arcuv.invalid

mkdir -p "$tmp/upper" "$tmp/work" "$tmp/root" "$tmp/served"
base=$(user_root)
# One network namespace with loopback alone, and one mount namespace for the overlay:
# the server and the root live and end with them.
unshare --net --mount --propagation private -- bash -euc '
  tmp=$1 base=$2 debs=$3 key=$4 version=$5
  source "$6/scripts/common.sh"
  ip link set lo up
  [ "$(ip -o link show | grep -vc " lo:")" -eq 0 ] || { echo "FAIL: the namespace holds more than loopback"; exit 1; }
  mount -t overlay overlay -o "lowerdir=$base,upperdir=$tmp/upper,workdir=$tmp/work" "$tmp/root" 2>/dev/null \
    || cp -a "$base/." "$tmp/root/"
  publish() { bash "$ROOT/scripts/apt_repo.sh" "$tmp/served" "$@"; }
  client() { in_root "$tmp/root" sh "$ROOT/tests/debian/apt_client.sh" "$@"; }
  step() { echo; echo "# $*"; }

  step "publish $version, signed"
  publish "$key" "$debs"/*.deb
  python3 -m http.server --bind 127.0.0.1 --directory "$tmp/served" 8080 >"$tmp/server.log" 2>&1 &
  server=$!
  trap "kill $server 2>/dev/null || true" EXIT
  for _ in $(seq 50); do
    python3 -c "import socket; socket.create_connection((\"127.0.0.1\", 8080), 1)" 2>/dev/null && break
    sleep 0.1
  done
  client install http://127.0.0.1:8080/ "$version" "$ROOT"

  step "publish 1.0.1, signed; apt-get upgrade"
  publish "$key" "$tmp"/next-debs/*.deb
  client upgrade 1.0.1

  step "a Release signed by another key"
  release=$tmp/served/dists/stable
  gpg --batch --yes --local-user other@arcuv.invalid --clearsign -o "$release/InRelease" "$release/Release"
  gpg --batch --yes --local-user other@arcuv.invalid --armor --detach-sign -o "$release/Release.gpg" "$release/Release"
  client refuse "NO_PUBKEY|not signed"

  step "a Packages file altered after signing"
  publish "$key"
  packages=$tmp/served/dists/stable/main/binary-amd64/Packages
  sed -i "s/^Version: 1\.0\.1\$/Version: 1.0.2/" "$packages"
  grep -q "^Version: 1.0.2\$" "$packages" || { echo "FAIL: nothing to alter in $packages"; exit 1; }
  gzip -9nc "$packages" >"$packages.gz"
  xz -9c "$packages" >"$packages.xz"
  client refuse "Hash Sum mismatch|unexpected size"
  echo
  echo "ok: installed from the signed repository on 127.0.0.1, upgraded to 1.0.1, refused the other key and the altered Packages"
' sh "$tmp" "$base" "$debs" "$key" "$version" "$ROOT"
