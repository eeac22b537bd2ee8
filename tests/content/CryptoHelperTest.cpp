// The cipher of the local files: fixed vectors, the openssl command line in both directions,
// and every failure the helpers report.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ContentTestSupport.h"
#include "content/CryptoHelper.h"
#include "support/EngineTest.h"
#include "util/ByteHelper.h"

namespace {
using Core::CryptoHelper;

// Puts the Base64 and AES helpers to the test at three levels: Base64 alone, raw AES in ECB mode,
// and the string pair EncryptStr and DecryptStr, which joins the two. Expected values come from
// fixed vectors and from the openssl program, so a mistake made alike in both directions still
// shows. The fixture starts the logger before each test because the failure cases count the
// messages the helpers write. Its static helpers turn keys and text into the forms that the
// command line and the raw calls take.
class CryptoHelperTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ContentTest::StartLogger();
    }
    // Runs a shell command line of our own making (fixed text, test paths); returns its output.
    static std::string Run(const std::string& command) {
        // If the pipe cannot be opened the result is empty, and the caller's comparison is what
        // fails.
        std::string output;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return output;
        std::array<char, 4096> buffer{};
        size_t n = 0;
        // fread may return less than a full buffer, so exactly n bytes are appended; zero means
        // the command has closed its output.
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), n);
        // pclose waits for the command to end and returns its status. A failing command marks the
        // test as failed, but the output gathered so far is still returned.
        EXPECT_EQ(::pclose(pipe), 0) << command;
        return output;
    }
    // Gives two lower-case digits per byte, so "7B" becomes "3742", the form openssl expects after
    // -K. The loop variable is unsigned because a negative char would be widened and print as
    // ffffff followed by its digits.
    static std::string Hex(std::string_view key) {
        std::string out;
        char digits[3];
        for (unsigned char c : key) {
            std::snprintf(digits, sizeof digits, "%02x", c);
            out += digits;
        }
        return out;
    }
    static std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }
};

TEST_F(CryptoHelperTest, Base64MatchesTheStandardVectors) {
    // The lengths cover all three remainders modulo 3, hence two, one or no padding signs. The
    // last row has bytes above 0x7F: FF FE splits into the six-bit values 63, 63 and 56, which are
    // '/', '/' and '4'.
    const std::vector<std::pair<std::string, std::string>> cases = {{"", ""},
                                                                    {"f", "Zg=="},
                                                                    {"fo", "Zm8="},
                                                                    {"foo", "Zm9v"},
                                                                    {"foob", "Zm9vYg=="},
                                                                    {"fooba", "Zm9vYmE="},
                                                                    {"foobar", "Zm9vYmFy"},
                                                                    {"\xff\xfe", "//4="}};
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(CryptoHelper::ToBase64(Bytes(plain)), text);
        auto back = CryptoHelper::FromBase64(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(std::string(back->begin(), back->end()), plain);
    }
    // The last four: padding bits that are not zero (non-canonical spellings of "A", "f" and "fo").
    for (const char* bad :
         {"Zg=", "Zg=a", "Z===", "Zm9v\n", " Zm9v", "Zm*v", "=Zm9", "QR==", "Zh==", "Zm9=", "Zm+="})
        EXPECT_FALSE(CryptoHelper::FromBase64(bad)) << bad;
}

TEST_F(CryptoHelperTest, AesEcbMatchesTheStandardBlockVector) {
    // AES-128 known-answer block; PKCS#7 adds one whole block of 0x10 after 16 bytes.
    std::string key;
    for (int i = 0; i < 16; ++i)
        key += static_cast<char>(i);
    std::vector<std::uint8_t> plain;
    // Gives the bytes 00, 11, 22 up to FF (15 * 0x11 = 255), so the product still fits one byte.
    for (int i = 0; i < 16; ++i)
        plain.push_back(static_cast<std::uint8_t>(i * 0x11));
    auto cipher = CryptoHelper::AesEncrypt(plain, key);
    ASSERT_TRUE(cipher);
    ASSERT_EQ(cipher->size(), 32u);
    // Only the first block is compared with the vector; the second holds nothing but enciphered
    // padding.
    EXPECT_EQ(Hex(std::string(cipher->begin(), cipher->begin() + 16)), "69c4e0d86a7b0430d8cdb78070b4c55a");
    auto back = CryptoHelper::AesDecrypt(*cipher, key);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, plain);
}

TEST_F(CryptoHelperTest, EveryKeyLengthRoundTripsAndRepeatedBlocksRepeat) {
    // The 32 letters fill exactly two 16-byte blocks, which the block comparison below relies on.
    const std::string payload = std::string(32, 'A') + "{\"name\":\"勇者\",\"gold\":120}";
    // Keys of 16, 24 and 32 characters select AES-128, AES-192 and AES-256.
    for (const std::string key :
         {"0123456789ABCDEF", "0123456789ABCDEF01234567", "0123456789ABCDEF0123456789ABCDEF"}) {
        auto text = CryptoHelper::EncryptStr(payload, key);
        ASSERT_TRUE(text) << key.size();
        EXPECT_EQ(CryptoHelper::DecryptStr(*text, key), payload);
        auto raw = CryptoHelper::FromBase64(*text);
        ASSERT_TRUE(raw);
        // ECB: the two equal leading blocks encipher to equal blocks.
        EXPECT_TRUE(std::equal(raw->begin(), raw->begin() + 16, raw->begin() + 16));
    }
}

TEST_F(CryptoHelperTest, AgreesWithTheOpensslCommandLineBothWays) {
    const std::string key = "7Bq2mZ9xW4kP1sLd";
    const std::string payload = "{\"level\":3,\"name\":\"卡牌\"}\nsecond line";
    const auto plainFile = DataDir() / "plain.txt";
    const auto cipherFile = DataDir() / "cipher.b64";
    { std::ofstream(plainFile, std::ios::binary) << payload; }

    // openssl enciphers, we decipher.
    const std::string ours =
        Run("openssl enc -aes-128-ecb -nosalt -K " + Hex(key) + " -base64 -A -in " + plainFile.string());
    EXPECT_EQ(CryptoHelper::DecryptStr(ours, key), payload);
    // Exact comparison works because ECB takes no initialisation vector and no salt is used: equal
    // text and key give equal output.
    EXPECT_EQ(CryptoHelper::EncryptStr(payload, key), ours);

    // We encipher, openssl deciphers.
    { std::ofstream(cipherFile, std::ios::binary) << *CryptoHelper::EncryptStr(payload, key) << "\n"; }
    EXPECT_EQ(
        Run("openssl enc -d -aes-128-ecb -nosalt -K " + Hex(key) + " -base64 -A -in " + cipherFile.string()),
        payload);
}

TEST_F(CryptoHelperTest, FailuresAreLoggedAsErrorsAndGiveNothing) {
    const std::string key = "0123456789ABCDEF";
    // These 22 characters pad to 32 bytes, which is 44 characters of Base64. The wrong-key case is
    // noticed through the padding, so other texts or keys could by chance, about once in 256,
    // decipher to valid padding.
    const std::string text = *CryptoHelper::EncryptStr("payload of some length", key);
    struct Case {
        const char* what;
        std::function<bool()> fails;
    };
    // The cut text keeps 12 characters, still well-formed Base64 for 9 bytes, so it is the block
    // length that fails and not the decoding.
    const std::vector<Case> cases = {
        {"wrong key", [&] { return !CryptoHelper::DecryptStr(text, "FEDCBA9876543210"); }},
        {"bad Base64", [&] { return !CryptoHelper::DecryptStr("not base64!", key); }},
        {"cut cipher text", [&] { return !CryptoHelper::DecryptStr(text.substr(0, 12), key); }},
        {"bad padding",
         [&] {
             auto raw = *CryptoHelper::AesEncrypt(Bytes("0123456789abcdef"), key);  // two blocks
             raw.resize(16);  // the data block alone ends in 'f' (0x66), not a padding byte
             return !CryptoHelper::AesDecrypt(raw, key);
         }},
        {"short key", [&] { return !CryptoHelper::EncryptStr("x", "short"); }},
        {"17-byte key", [&] { return !CryptoHelper::DecryptStr(text, "0123456789ABCDEF0"); }},
        {"raw, bad key length", [&] { return !CryptoHelper::AesEncrypt(Bytes("x"), ""); }},
    };
    for (const auto& c : cases) {
        // Logger errors are red engine messages naming the operation (…crypt…).
        const int errors = Log().Count("crypt");
        EXPECT_TRUE(c.fails()) << c.what;
        // Exactly one more message is required, so a failure that is silent or logged twice breaks
        // the test.
        EXPECT_EQ(Log().Count("crypt"), errors + 1) << c.what;
    }
}

}  // namespace
