#!/usr/bin/env bash
# Releases anyone can rebuild and check: the checkout copied into two folders (the second
# with a space and a non-ASCII letter in its path, its files group-writable as a clone
# under umask 0002 makes them), and scripts/package.sh run in each, side by side, in other
# time zones and umasks, signing with a key made here for the run. Every artifact must be
# the same bytes in both (tests/release/compare.py names each one that differs, and how);
# SHA256SUMS must list them all and check with sha256sum -c, and SHA256SUMS.asc verify
# with the published key alone, while an altered artifact and an altered list are both
# refused. The Debian binary packages come from the build the Debian suites share
# (scripts/debian.sh packages, keyed by the source tarball's hash, which both copies'
# tarballs must match): that build holds them to the same bytes across folders, time
# zones and umasks itself. Needs root, as scripts/package.sh does (skipped otherwise).
#   reproducible.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../../scripts/common.sh"
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: packing the release needs root, as scripts/package.sh does (the clean Debian roots)"
  exit 77
fi
tmp=$(mktemp -d "${TMPDIR:-/tmp}/arcuv-reproducible.XXXXXX")
trap 'GNUPGHOME=$tmp/signer gpgconf --kill gpg-agent 2>/dev/null; GNUPGHOME=$tmp/user gpgconf --kill gpg-agent 2>/dev/null; rm -rf "$tmp"' EXIT
step() { echo; echo "# $*"; }

step "a signing key for the run (gpg, in a throwaway home)"
mkdir -m 700 "$tmp/signer" "$tmp/user"
GNUPGHOME=$tmp/signer gpg --batch --quiet --pinentry-mode loopback --passphrase '' \
  --quick-gen-key "arcuv release test key <release@arcuv.invalid>" ed25519 sign never
key=release@arcuv.invalid

one=$tmp/one/arcuv two="$tmp/twö words/arcuv"
step "the checkout copied to $one and to $two"
copy_checkout "$ROOT" "$one"
copy_checkout "$ROOT" "$two"
chmod -R g+w "$two"

step "the Debian packages of this source: the build the Debian suites share (scripts/debian.sh packages)"
# Started first, beside the packing (it takes its lock at once, long before the copies
# come to their Debian step, where they wait on that lock and take what it built).
debs=$BUILD/debian
bash "$ROOT/scripts/debian.sh" packages "$debs" >"$tmp/debian.out" 2>"$tmp/debian.log" & debian=$!

step "scripts/package.sh in both, side by side (UTC and umask 0022; Pacific/Auckland and umask 0002)"
# Each copy builds in its own build/, with no setting of this run's passed on, at a lower
# priority: the builds run beside the other suites, whose window tests wait for Blender
# to draw.
pack() {
  local dir=$1 zone=$2 mask=$3
  (cd "$dir" && umask "$mask" \
     && env -u ARCUV_BUILD_DIR -u ARCUV_APT_KEY -u SOURCE_DATE_EPOCH TZ="$zone" GNUPGHOME="$tmp/signer" \
          nice -n 10 bash scripts/package.sh --apt-key "$key" --debian-from "$debs") >"$dir.log" 2>&1 \
    || { tail -40 "$dir.log"; echo "FAIL: scripts/package.sh failed in $dir (log above)"; return 1; }
  echo "packed in $dir: $(grep -c . "$dir/build/packages/SHA256SUMS") artifacts listed"
}
started=$(date +%s)
pack "$one" UTC 0022 & first=$!
sleep 2  # and at another time
pack "$two" Pacific/Auckland 0002 & second=$!
status=0
wait "$debian" || { cat "$tmp/debian.log"; echo "FAIL: the shared Debian build failed (log above)"; status=1; }
grep -h "^reproducible: \|built already" "$tmp/debian.log" || true
wait "$first" || status=1
wait "$second" || status=1
[ $status -eq 0 ] || exit 1
echo "both packed in $(( $(date +%s) - started )) s"

step "every artifact the same bytes in both"
"$(python_with)" "$HERE/compare.py" "$one/build/packages" "$two/build/packages"

step "sha256sum -c, in the release folder as a user downloads it"
(cd "$two/build/packages" && sha256sum --quiet -c SHA256SUMS) && echo "ok: SHA256SUMS checks"
cp -r "$two/build/packages" "$tmp/altered"
victim=$(sed -n '1s/^[0-9a-f]*  //p' "$tmp/altered/SHA256SUMS")
printf 'x' >>"$tmp/altered/$victim"
if (cd "$tmp/altered" && sha256sum --quiet -c SHA256SUMS) >"$tmp/altered.log" 2>&1; then
  echo "FAIL: sha256sum -c took $victim with a byte added"; exit 1
fi
grep -q "^$victim: FAILED" "$tmp/altered.log" || { cat "$tmp/altered.log"; echo "FAIL: sha256sum -c did not name $victim"; exit 1; }
echo "ok: an altered $victim is refused by name"

step "gpg --verify with the published key alone (the apt repository's arcuv-archive-keyring.gpg)"
published=$two/build/packages/apt/arcuv-archive-keyring.gpg
export GNUPGHOME=$tmp/user
gpg --batch --quiet --import "$published" 2>/dev/null
for dir in "$one" "$two"; do
  gpg --batch --status-fd 1 --verify "$dir/build/packages/SHA256SUMS.asc" "$dir/build/packages/SHA256SUMS" 2>/dev/null \
    | grep -q '^\[GNUPG:\] VALIDSIG' || { echo "FAIL: SHA256SUMS.asc of $dir does not verify with the published key"; exit 1; }
done
echo "ok: both SHA256SUMS.asc verify"
# One digit of the first checksum changed.
digit=$(head -c 1 "$tmp/altered/SHA256SUMS")
sed -i "1s/^./$([ "$digit" = 0 ] && echo 1 || echo 0)/" "$tmp/altered/SHA256SUMS"
if gpg --batch --verify "$tmp/altered/SHA256SUMS.asc" "$tmp/altered/SHA256SUMS" >"$tmp/verify.log" 2>&1; then
  echo "FAIL: gpg --verify took a SHA256SUMS altered after signing"; exit 1
fi
grep -q "BAD signature" "$tmp/verify.log" || { cat "$tmp/verify.log"; echo "FAIL: gpg did not call the altered list's signature bad"; exit 1; }
echo "ok: a SHA256SUMS altered after signing is refused (BAD signature)"
