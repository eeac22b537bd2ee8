/*
 * Makes a Diffie-Hellman key pair and turns a peer's public key into the shared secret. Both
 * results come from powmodp, which rejects zero inputs and hands over to pow_mod_p (square and
 * multiply), which in turn uses mul_mod_p (double and add). The constructor fills both halves of
 * the pair, so SetPeerKey can run at any time afterwards.
 */
#include "network/DH64KeyPair.h"

#include <openssl/rand.h>

namespace Network {

DH64KeyPair::DH64KeyPair() {
    privateKey = DH64::KeyPair(publicKey);
}

void DH64KeyPair::SetPeerKey(std::uint64_t peerPublicKey) {
    key = DH64::Secret(privateKey, peerPublicKey);
    keyValid = true;
}

std::uint32_t DH64KeyPair::DH64::NextRandom() {
    // Rejection sampling keeps the draw uniform over [0, 2147483646].
    for (;;) {
        std::uint32_t value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
            throw std::runtime_error("DH64: secure random source failed");
        }
        value &= 0x7FFFFFFFu;
        if (value != 0x7FFFFFFFu) return value;
    }
}

std::uint64_t DH64KeyPair::DH64::KeyPair(std::uint64_t& publicKey) {
    const std::uint64_t high = NextRandom();
    const std::uint64_t low = NextRandom();
    // Adding 1 puts the low half in [1, 2147483647], so the private key is never zero, which
    // powmodp would reject.
    const std::uint64_t privateKey = high << 32 | (low + 1);
    publicKey = PublicKey(privateKey);
    return privateKey;
}

std::uint64_t DH64KeyPair::DH64::PublicKey(std::uint64_t privateKey) {
    return powmodp(g, privateKey);
}

std::uint64_t DH64KeyPair::DH64::Secret(std::uint64_t privateKey, std::uint64_t anotherPublicKey) {
    return powmodp(anotherPublicKey, privateKey);
}

std::uint64_t DH64KeyPair::DH64::powmodp(std::uint64_t a, std::uint64_t b) {
    if (a == 0) throw std::runtime_error("DH64 zero public key");
    if (b == 0) throw std::runtime_error("DH64 zero private key");
    if (a > p) a %= p;
    return pow_mod_p(a, b);
}

std::uint64_t DH64KeyPair::DH64::pow_mod_p(std::uint64_t a, std::uint64_t b) {
    // b must be at least 1, since halving 0 never reaches this base case. For b = 5 the calls see
    // 5, 2, 1 and return a^5, a^2, a.
    if (b == 1) return a;
    std::uint64_t t = pow_mod_p(a, b >> 1);
    t = mul_mod_p(t, t);
    if (b % 2 != 0) t = mul_mod_p(t, a);
    return t;
}

std::uint64_t DH64KeyPair::DH64::mul_mod_p(std::uint64_t a, std::uint64_t b) {
    std::uint64_t m = 0;
    while (b != 0) {
        if (b & 1) {
            // Comparing m with p - a gives (m + a) mod p without forming a sum above p. With p =
            // 7, a = 5, b = 3, m goes 0, 5, 1.
            const std::uint64_t t = p - a;
            if (m >= t) {
                m -= t;
            } else {
                m += a;
            }
        }
        if (a >= p - a) {
            a = a * 2 - p;
        } else {
            a = a * 2;
        }
        b >>= 1;
    }
    return m;
}

}  // namespace Network
