// Envelope writing against nlohmann's dump of the same object (ASCII output), and one
// DH64KeyPair plus SetPeerKey.
#include <nlohmann/json.hpp>

#include "net_ratio.h"
#include "network/DH64KeyPair.h"
#include "network/JProtocol.h"

namespace {

const std::string kResult =
    "{\"heroId\":1024,\"name\":\"\xE5\x8B\x87\xE8\x80\x85\",\"level\":37,\"skills\":[11,12,13],"
    "\"guild\":\"Night \\\"Owls\\\"\",\"note\":\"line one\\nline two\",\"gold\":123456789}";

void BM_Envelope_Ours(benchmark::State& state) {
    const Network::JProtocol envelope{"hero.update", kResult};
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string json = envelope.ToJson();
        // Counts output bytes. The total becomes the bytes_per_second counter, which RatioReporter
        // prefers over iterations per second.
        bytes += json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_Envelope_Ours);

void BM_Envelope_Nlohmann(benchmark::State& state) {
    nlohmann::ordered_json object;
    object["msg"] = "hero.update";
    object["result"] = kResult;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Indent -1 gives compact output, and true escapes non-ASCII characters.
        std::string json = object.dump(-1, ' ', true);
        bytes += json.size();
        benchmark::DoNotOptimize(json.data());
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_Envelope_Nlohmann);

void BM_DH64_KeyPairAndSetPeerKey(benchmark::State& state) {
    // Built outside the loop, so only the pair created in each iteration is timed.
    const Network::DH64KeyPair peer;
    for (auto _ : state) {
        Network::DH64KeyPair pair;
        pair.SetPeerKey(peer.getPublicKey());
        benchmark::DoNotOptimize(pair.getKey());
    }
}
// The unit also sets the scale of the stored time, so main's "us" label depends on it.
BENCHMARK(BM_DH64_KeyPairAndSetPeerKey)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    NetBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both write the same envelope, so bytes per second compares envelopes per second.
    reporter.PrintRatio("envelope ours/nlohmann", "BM_Envelope_Ours", "BM_Envelope_Nlohmann", 1.0);
    // Gives 0 if a benchmark filter left this run out.
    std::printf("FIGURE dh64 keypair+SetPeerKey        %8.3f us\n",
                reporter.Time("BM_DH64_KeyPairAndSetPeerKey"));
    return 0;
}
