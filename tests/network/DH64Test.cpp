/*
 * Checks the modular arithmetic behind the key exchange against known powers and 128-bit
 * multiplication, then checks that two key pairs reach one secret. DH64Probe forwards to the
 * private functions and the private key, which lets the tests pass operands directly. Zero
 * operands must throw, and a SetPeerKey call that fails must leave the earlier state in place.
 */
#include <gtest/gtest.h>

#include "network/DH64KeyPair.h"

namespace Network {

// Reaches the private arithmetic of DH64 for the tests.
class DH64Probe {
public:
    using DH64 = DH64KeyPair::DH64;
    static std::uint64_t powmodp(std::uint64_t a, std::uint64_t b) { return DH64::powmodp(a, b); }
    static std::uint64_t mul_mod_p(std::uint64_t a, std::uint64_t b) { return DH64::mul_mod_p(a, b); }
    static std::uint64_t PrivateKey(const DH64KeyPair& pair) { return pair.privateKey; }
};

}  // namespace Network

using Network::DH64KeyPair;
using Network::DH64Probe;
using DH64 = DH64KeyPair::DH64;

TEST(DH64Test, KnownPublicKeys) {
    // The base is 5, so exponents 1 and 2 give 5 and 25, still too small for the modulus to
    // matter.
    EXPECT_EQ(DH64::PublicKey(1), 5u);
    EXPECT_EQ(DH64::PublicKey(2), 25u);
    EXPECT_EQ(DH64::PublicKey(1000), 7237733954724u);
    EXPECT_EQ(DH64Probe::powmodp(DH64::p + 1, 3), 1u);  // base above p is reduced first
    EXPECT_EQ(DH64Probe::powmodp(DH64::p - 1, 2), 1u);  // (-1)^2
}

TEST(DH64Test, ZeroOperandsFailWithTheirMessages) {
    // Exponent 0 is included to fix the order of the checks: when both operands are zero, the base
    // is the one reported.
    for (std::uint64_t exponent : {0ull, 1ull, 12345ull}) {
        try {
            DH64Probe::powmodp(0, exponent);
            FAIL() << "no error for base 0";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "DH64 zero public key");
        }
    }
    try {
        DH64Probe::powmodp(5, 0);
        FAIL() << "no error for exponent 0";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "DH64 zero private key");
    }
}

TEST(DH64Test, MulModPMatchesWideArithmetic) {
    // The values next to p force the largest reductions; for example (p-1)*(p-1) must come out as
    // 1.
    const std::uint64_t values[] = {0, 1, 2, 5, 12345678901ull, DH64::p / 2, DH64::p - 2, DH64::p - 1};
    for (std::uint64_t a : values) {
        EXPECT_EQ(DH64Probe::mul_mod_p(a, 0), 0u);
        for (std::uint64_t b : values) {
            // The 128-bit type is a compiler extension, and __extension__ keeps pedantic warnings
            // quiet about it.
            __extension__ using Wide = unsigned __int128;
            const auto expected = static_cast<std::uint64_t>(Wide(a) * b % DH64::p);
            EXPECT_EQ(DH64Probe::mul_mod_p(a, b), expected) << a << " * " << b;
        }
    }
}

TEST(DH64Test, KeyPairsAgreeOnTheSecret) {
    DH64KeyPair a;
    DH64KeyPair b;
    EXPECT_FALSE(a.isKeyValid());
    EXPECT_NE(DH64Probe::PrivateKey(a), DH64Probe::PrivateKey(b));
    for (const DH64KeyPair* pair : {&a, &b}) {
        const std::uint64_t priv = DH64Probe::PrivateKey(*pair);
        // Private keys have a nonzero low half and a clear top bit.
        EXPECT_NE(priv & 0xFFFFFFFFu, 0u);
        EXPECT_LT(priv, 1ull << 63);
        EXPECT_EQ(pair->getPublicKey(), DH64::PublicKey(priv));
        EXPECT_LT(pair->getPublicKey(), DH64::p);
    }
    a.SetPeerKey(b.getPublicKey());
    // The public key of a is read after a has taken its peer key, so SetPeerKey must not alter it.
    b.SetPeerKey(a.getPublicKey());
    EXPECT_TRUE(a.isKeyValid());
    EXPECT_EQ(a.getKey(), b.getKey());
    EXPECT_EQ(a.getKey() >> 48, 0u);  // below p: the top two key bytes are zero
}

TEST(DH64Test, ZeroPeerKeyLeavesStateAsItWas) {
    DH64KeyPair a;
    DH64KeyPair b;
    a.SetPeerKey(b.getPublicKey());
    const std::uint64_t secret = a.getKey();
    // The throw must come before the stored secret or the valid flag changes, both on a pair that
    // has a secret and on a fresh one.
    EXPECT_THROW(a.SetPeerKey(0), std::runtime_error);
    EXPECT_TRUE(a.isKeyValid());
    EXPECT_EQ(a.getKey(), secret);
    DH64KeyPair fresh;
    EXPECT_THROW(fresh.SetPeerKey(0), std::runtime_error);
    EXPECT_FALSE(fresh.isKeyValid());
}
