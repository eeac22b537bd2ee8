#pragma once
// A 64-bit Diffie-Hellman key pair over the prime field of DH64::p.
//
// One key pair per secured client, made on the main thread; private keys come from OpenSSL's
// secure random generator. SetPeerKey derives the shared secret and may be called again at
// every reconnect; the key pair itself never changes. No locking: the owner serialises use.
#include <cstdint>
#include <stdexcept>

namespace Network {

class DH64Probe;

class DH64KeyPair {
public:
    DH64KeyPair();

    // Shared secret from the peer's public key; throws std::runtime_error ("DH64 zero public key")
    // for a zero key, leaving key and keyValid untouched.
    void SetPeerKey(std::uint64_t peerPublicKey);

    std::uint64_t getKey() const { return key; }
    std::uint64_t getPublicKey() const { return publicKey; }
    bool isKeyValid() const { return keyValid; }

    class DH64 {
    public:
        static constexpr std::uint64_t p = 0x18FCAC1C8A57ULL;  // 27473498376791, a 45-bit prime
        static constexpr std::uint64_t g = 5;

        static std::uint64_t KeyPair(std::uint64_t& publicKey);
        static std::uint64_t PublicKey(std::uint64_t privateKey);
        static std::uint64_t Secret(std::uint64_t privateKey, std::uint64_t anotherPublicKey);

    private:
        friend class DH64Probe;  // tests reach the arithmetic through it
        static std::uint64_t powmodp(std::uint64_t a, std::uint64_t b);
        static std::uint64_t pow_mod_p(std::uint64_t a, std::uint64_t b);
        static std::uint64_t mul_mod_p(std::uint64_t a, std::uint64_t b);
        // A non-negative 31-bit draw in [0, 2147483646] from the secure random source.
        static std::uint32_t NextRandom();
    };

private:
    std::uint64_t privateKey;
    std::uint64_t publicKey;
    std::uint64_t key = 0;
    bool keyValid = false;

    friend class DH64Probe;
};

}  // namespace Network
