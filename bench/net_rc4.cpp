// RC4 throughput on 1 MiB buffers: our RC4Cipher against OpenSSL's RC4 (legacy provider).
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <vector>

#include "net_ratio.h"
#include "network/RC4Cipher.h"

namespace {

constexpr std::size_t kSize = 1 << 20;

void BM_RC4_Ours(benchmark::State& state) {
    // Key setup stays outside the timed loop, as in the OpenSSL run.
    Network::RC4Cipher cipher(0x0000123456789ABCull);
    std::vector<std::uint8_t> buffer(kSize, 0x5A);
    for (auto _ : state) {
        cipher.XORKeyStream(buffer.data(), buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
}
BENCHMARK(BM_RC4_Ours);

void BM_RC4_OpenSSL(benchmark::State& state) {
    // RC4 lives in the legacy provider. Loading a provider explicitly stops OpenSSL from loading
    // the default one by itself, so that is loaded too. The statics load both once, however often
    // the library calls this function.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    if (!legacy || !base || !rc4) {
        state.SkipWithError("OpenSSL legacy provider with RC4 is not available");
        return;
    }
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The little-endian bytes of 0x0000123456789ABC, the number BM_RC4_Ours uses.
    const unsigned char key[8] = {0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12, 0, 0};
    // Selects the cipher without a key, because the length must be set first. RC4 defaults to 16
    // key bytes, so passing the key at once would read past this 8-byte array.
    EVP_EncryptInit_ex(ctx, rc4, nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_set_key_length(ctx, 8);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, nullptr);
    std::vector<std::uint8_t> buffer(kSize, 0x5A);
    for (auto _ : state) {
        int out = 0;
        // Works in place; a stream cipher adds no padding, so the output is as long as the input.
        EVP_EncryptUpdate(ctx, buffer.data(), &out, buffer.data(), int(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kSize));
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(rc4);
}
BENCHMARK(BM_RC4_OpenSSL);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    NetBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("rc4 ours/openssl", "BM_RC4_Ours", "BM_RC4_OpenSSL", 0.8);
    return 0;
}
