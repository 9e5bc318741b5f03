#!/usr/bin/env bash
# Signs release packages for the self-updater.
#
#   scripts/sign-release.sh <private-key.pem> <package>...
#       writes <package>.sig next to each package: the raw 64-byte Ed25519 signature
#       the application checks before it installs an AppImage. Publish it at the
#       package's address with ".sig" appended. Each signature is verified again
#       with the key's public half before the script reports success.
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
  sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

command -v openssl >/dev/null 2>&1 || { echo "sign-release: openssl is not installed" >&2; exit 1; }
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
[ -r "$key" ] || { echo "sign-release: cannot read the key $key" >&2; exit 1; }

public_key=$(mktemp)
trap 'rm -f "$public_key"' EXIT
openssl pkey -in "$key" -pubout -out "$public_key"

for package in "$@"; do
  [ -f "$package" ] || { echo "sign-release: no such file $package" >&2; exit 1; }
  # -rawin: Ed25519 signs the message itself, not a digest of it.
  openssl pkeyutl -sign -rawin -inkey "$key" -in "$package" -out "$package.sig"
  if ! openssl pkeyutl -verify -rawin -pubin -inkey "$public_key" -in "$package" \
      -sigfile "$package.sig" >/dev/null; then
    rm -f "$package.sig"
    echo "sign-release: the signature of $package did not verify" >&2
    exit 1
  fi
  echo "sign-release: signed $package -> $package.sig"
done
