#!/usr/bin/env bash
# Generates the Ed25519 key pair that signs the sample content's version files, once.
# sample/keys/ is git-ignored: the private key never enters the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=sample/keys
private="$dir/content_ed25519.pem"
public="$dir/content_ed25519.pub.pem"
mkdir -p "$dir"
chmod 700 "$dir"
if [ ! -s "$private" ]; then
    umask 077
    openssl genpkey -algorithm ED25519 -out "$private.tmp"
    mv "$private.tmp" "$private"
    echo "make-sample-keys: generated $private"
fi
if [ ! -s "$public" ] || ! openssl pkey -in "$private" -pubout 2>/dev/null | cmp -s - "$public"; then
    openssl pkey -in "$private" -pubout -out "$public"
    chmod 644 "$public"
fi
# The patch host reads the public key from the built-in resource "ContentPublicKey".
if ! cmp -s "$public" sample/BuiltinResources/ContentPublicKey.txt 2>/dev/null; then
    cp "$public" sample/BuiltinResources/ContentPublicKey.txt
fi
