#pragma once
// Ed25519 signatures (OpenSSL) over the version file. Keys are PEM text: the packer reads the
// private key from a file given on its command line; the client gets the public key from its
// settings. Signatures travel as standard Base64.
#include <string>
#include <string_view>

#include "packages/Result.h"

namespace Packages::Ed25519 {

// Signature of `message` as Base64, or the reason the key could not be used.
Result<std::string> Sign(std::string_view privateKeyPem, std::string_view message);
// True only for a well-formed key and a matching signature.
Result<bool> Verify(std::string_view publicKeyPem, std::string_view message,
                    std::string_view signatureBase64);
// Success when the text is an Ed25519 public key in PEM form.
Status CheckPublicKey(std::string_view publicKeyPem);
// Public key PEM derived from a private key PEM (used by the set-up script's checks and tests).
Result<std::string> PublicFromPrivate(std::string_view privateKeyPem);
// A new key pair as PEM texts (private, public); for tests.
std::pair<std::string, std::string> GenerateKeyPair();

std::string Base64Encode(std::string_view bytes);
Result<std::string> Base64Decode(std::string_view text);

}  // namespace Packages::Ed25519
