#!/usr/bin/env bash
# A signed apt repository of Debian packages, made with Debian's apt-ftparchive:
#   REPO/pool/main/*.deb                            every package published, old versions kept
#   REPO/dists/stable/main/binary-<arch>/Packages   (and .gz, .xz) for amd64, i386 and arm64
#   REPO/dists/stable/Release                       their sizes and hashes; InRelease (clearsigned)
#                                                   and Release.gpg (detached) signed with KEY
#   REPO/arcuv-archive-keyring.gpg                  KEY's public key, for a client's Signed-By:
#   apt_repo.sh REPO KEY [DEB ...]
# KEY is a key in gpg's keyring (GNUPGHOME): its fingerprint, ID or user ID; the private
# key never leaves it. The DEBs are added to the pool (a file of the same name is
# replaced), then the indexes are written again and signed.
set -euo pipefail
source "$(dirname "$0")/common.sh"
[ $# -ge 2 ] || { sed -n '2,11p' "$0" >&2; exit 2; }
repo=$1 key=$2
shift 2
for tool in apt-ftparchive gpg; do
  command -v "$tool" >/dev/null || { echo "error: $tool is missing; run scripts/setup.sh package" >&2; exit 1; }
done
gpg --batch --list-secret-keys "$key" >/dev/null 2>&1 \
  || { echo "error: gpg has no secret key '$key' to sign the repository with (gpg --list-secret-keys)" >&2; exit 1; }
mkdir -p "$repo/pool/main"
repo=$(cd "$repo" && pwd)
[ $# -eq 0 ] || cp "$@" "$repo/pool/main/"
cd "$repo"
for arch in "${DEBIAN_ARCHES[@]}"; do
  dir=dists/stable/main/binary-$arch
  mkdir -p "$dir"
  apt-ftparchive --arch "$arch" packages pool >"$dir/Packages"
  gzip -9nc "$dir/Packages" >"$dir/Packages.gz"
  xz -9c "$dir/Packages" >"$dir/Packages.xz"
done
apt-ftparchive \
  -o APT::FTPArchive::Release::Origin=arcuv -o APT::FTPArchive::Release::Label=arcuv \
  -o APT::FTPArchive::Release::Suite=stable -o APT::FTPArchive::Release::Codename=stable \
  -o APT::FTPArchive::Release::Architectures="${DEBIAN_ARCHES[*]}" \
  -o APT::FTPArchive::Release::Components=main \
  -o APT::FTPArchive::Release::Description="arcuv packages" \
  release dists/stable >dists/stable/Release.new
mv dists/stable/Release.new dists/stable/Release
rm -f dists/stable/InRelease dists/stable/Release.gpg
gpg --batch --yes --local-user "$key" --clearsign -o dists/stable/InRelease dists/stable/Release
gpg --batch --yes --local-user "$key" --armor --detach-sign -o dists/stable/Release.gpg dists/stable/Release
gpg --batch --yes --export "$key" >arcuv-archive-keyring.gpg
echo "$repo: $(ls pool/main | wc -l) packages, signed by $(gpg --batch --with-colons --list-keys "$key" | sed -n 's/^fpr:*\([0-9A-F]*\):*$/\1/p' | head -1)"
