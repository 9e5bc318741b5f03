#!/usr/bin/env bash
# Signs release packages for the self-updater.
#
#   scripts/sign-release.sh <private-key.pem> --version <version> <package>...
#       writes two raw 64-byte Ed25519 signatures next to each package, which the
#       application checks before it installs an AppImage; publish both at the
#       package's address with their suffix appended:
#         <package>.sig2  the release manifest: the version and the package's SHA-256
#                         ("Trailwright release\nversion=<v>\nsha256=<hex>\n"), so the
#                         package can't be offered as another version
#         <package>.sig   the package bytes alone, for 1.0 installations updating
#       Each signature is verified again with the key's public half before the
#       script reports success.
#
#   scripts/sign-release.sh --public-key <private-key.pem>
#       prints the key's public half as the byte list built into the application
#       (RELEASE_PUBLIC_KEY in src/services/update/update_verify.cpp), for a key change.
#
#   scripts/sign-release.sh --new-key <private-key.pem>
#       creates a new Ed25519 key pair (owner-only file). Keep it off the repository
#       and off build machines that do not make releases.
set -euo pipefail

usage() {
  sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

# shellcheck source=scripts/require.sh
. "$(dirname "$0")/require.sh"
require_program openssl openssl
[ $# -ge 2 ] || usage

case "$1" in
  --new-key)
    [ ! -e "$2" ] || { echo "sign-release: $2 already exists" >&2; exit 1; }
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$2")
    echo "sign-release: new key in $2"
    exit 0
    ;;
  --public-key)
    # The DER form of an Ed25519 public key ends with the 32 raw key bytes.
    openssl pkey -in "$2" -pubout -outform DER | tail -c 32 | od -An -v -tx1 |
      tr -s ' \n' ' ' | sed -e 's/^ //' -e 's/ $//' -e 's/\([0-9a-f][0-9a-f]\)/0x\1,/g'
    echo
    exit 0
    ;;
  -*)
    usage
    ;;
esac

key=$1
shift
[ "${1:-}" = "--version" ] && [ $# -ge 3 ] || usage
version=$2
shift 2
[[ "$version" =~ ^[0-9]+(\.[0-9]+)*$ ]] || { echo "sign-release: $version is not a release number" >&2; exit 1; }
[ -r "$key" ] || { echo "sign-release: cannot read the key $key" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
public_key=$work/public.pem
openssl pkey -in "$key" -pubout -out "$public_key"

# sign <message file> <signature file>: -rawin, since Ed25519 signs the message itself,
# not a digest of it; checked again with the public half.
sign() {
  openssl pkeyutl -sign -rawin -inkey "$key" -in "$1" -out "$2"
  if ! openssl pkeyutl -verify -rawin -pubin -inkey "$public_key" -in "$1" -sigfile "$2" >/dev/null; then
    rm -f "$2"
    return 1
  fi
}

for package in "$@"; do
  [ -f "$package" ] || { echo "sign-release: no such file $package" >&2; exit 1; }
  digest=$(openssl dgst -sha256 -r "$package" | cut -d' ' -f1)
  printf 'Trailwright release\nversion=%s\nsha256=%s\n' "$version" "$digest" > "$work/manifest"
  if ! sign "$work/manifest" "$package.sig2" || ! sign "$package" "$package.sig"; then
    rm -f "$package.sig2" "$package.sig"
    echo "sign-release: the signatures of $package did not verify" >&2
    exit 1
  fi
  echo "sign-release: signed $package as release $version -> $package.sig2, $package.sig"
done
