/*
 * Signs and verifies messages with Ed25519 keys held as PEM text, and converts signatures to and
 * from Base64. Keys given by callers go through ReadKey, which refuses other key types; signatures
 * leave through Base64Encode and come back through Base64Decode. OpenSSL objects are held in
 * unique_ptr with the deleters below, so early returns free them. No state is kept between calls.
 */
#include "packages/formats/Ed25519.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace Packages::Ed25519 {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioDeleter {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// Returns null both for text that doesn't parse and for a valid key of another type, such as RSA.
// The returned pointer owns the key.
KeyPtr ReadKey(std::string_view pem, bool isPrivate) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        return nullptr;
    }
    EVP_PKEY* key = isPrivate ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                              : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
    if (key && EVP_PKEY_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    return KeyPtr(key);
}

std::string WritePem(EVP_PKEY* key, bool isPrivate) {
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    int ok = isPrivate ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                       : PEM_write_bio_PUBKEY(bio.get(), key);
    if (!ok) {
        return {};
    }
    char* data = nullptr;
    long len = BIO_get_mem_data(bio.get(), &data);
    // The bytes belong to the BIO, so they are copied before it is freed on return.
    return std::string(data, static_cast<size_t>(len));
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    // Four characters per started group of 3 bytes: a 64-byte signature makes 22 groups and 88
    // characters. EVP_EncodeBlock also writes a closing NUL, which falls on the string's own
    // terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

Result<std::string> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return Result<std::string>::Fail("Base64 length is not a multiple of 4");
    }
    // EVP_DecodeBlock skips white space at the ends of its input, so the characters are checked
    // here to refuse it.
    for (char c : text) {
        bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                     c == '/' || c == '=';
        if (!valid) {
            return Result<std::string>::Fail("Base64 text holds an invalid character");
        }
    }
    std::string out(3 * text.size() / 4, '\0');
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) {
        return Result<std::string>::Fail("Base64 text is malformed");
    }
    // The decoder counts padding as zero bytes: 88 characters give 66, and two '=' at the end
    // bring that down to 64.
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        padding = (text.size() > 1 && text[text.size() - 2] == '=') ? 2 : 1;
    }
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

Result<std::string> Sign(std::string_view privateKeyPem, std::string_view message) {
    KeyPtr key = ReadKey(privateKeyPem, true);
    if (!key) {
        return Result<std::string>::Fail("not an Ed25519 private key in PEM form");
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    unsigned char sig[64];
    size_t sigLen = sizeof sig;
    // No digest is named because Ed25519 hashes the message itself, which also rules out feeding
    // it in pieces: the one-shot call takes it whole.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &sigLen, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        return Result<std::string>::Fail("Ed25519 signing failed");
    }
    return Base64Encode(std::string_view(reinterpret_cast<const char*>(sig), sigLen));
}

Result<bool> Verify(std::string_view publicKeyPem, std::string_view message,
                    std::string_view signatureBase64) {
    KeyPtr key = ReadKey(publicKeyPem, false);
    if (!key) {
        return Result<bool>::Fail("the configured public key is not an Ed25519 key in PEM form");
    }
    auto sig = Base64Decode(signatureBase64);
    if (!sig || sig->size() != 64) {
        // A malformed signature is an ordinary false, like a mismatch; an error is kept for a key
        // or context that can't be used. Callers must check both the result and its value.
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
        return Result<bool>::Fail("Ed25519 verification could not start");
    }
    int rc = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                              reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return rc == 1;
}

Status CheckPublicKey(std::string_view publicKeyPem) {
    if (!ReadKey(publicKeyPem, false)) {
        return Status::Failure("not an Ed25519 public key in PEM form");
    }
    return Status::Success();
}

Result<std::string> PublicFromPrivate(std::string_view privateKeyPem) {
    KeyPtr key = ReadKey(privateKeyPem, true);
    if (!key) {
        return Result<std::string>::Fail("not an Ed25519 private key in PEM form");
    }
    // The parsed private key also carries its public half, so writing it as public is all the
    // derivation needed.
    return WritePem(key.get(), false);
}

std::pair<std::string, std::string> GenerateKeyPair() {
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    return {WritePem(key.get(), true), WritePem(key.get(), false)};
}

}  // namespace Packages::Ed25519
