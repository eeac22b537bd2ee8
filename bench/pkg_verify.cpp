// What host mode's start-up rehash of the cache costs (CacheStore::VerifyFiles): a cache of
// 200 MiB (200 packages of 1 MiB, page cache warm), beside reading the same files without
// hashing. Prints the time of one rehash; no goal (the rehash runs once per start, on the
// loader thread, beside the patch flow's first requests: docs/PACKAGES.md).
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BenchRatio.h"
#include "packages/FileUtil.h"
#include "packages/device/CacheStore.h"
#include "packages/formats/Sha256.h"

namespace {
namespace fs = std::filesystem;
constexpr int kPackages = 200;
constexpr std::size_t kPackageSize = 1 << 20;

struct Fixture {
    fs::path root = fs::temp_directory_path() / ("qov-bench-verify-" + std::to_string(::getpid()));
    std::unique_ptr<Packages::CacheStore> store;
    std::vector<std::string> paths;
    Fixture() {
        fs::remove_all(root);
        fs::create_directories(root / "files");
        std::string bytes(kPackageSize, '\0');
        for (int i = 0; i < kPackages; ++i) {
            for (std::size_t b = 0; b < bytes.size(); ++b)
                bytes[b] = static_cast<char>((b * 31 + static_cast<std::size_t>(i) * 7) & 0xff);
            const std::string sha = Packages::Sha256::OfBytes(bytes);
            std::ofstream(root / "files" / sha, std::ios::binary) << bytes;
            paths.push_back((root / "files" / sha).string());
        }
        // Open records files it finds unlisted once they verify: the cache of a finished download.
        auto opened = Packages::CacheStore::Open(root.string());
        if (opened) store = std::move(opened.Value());
    }
    ~Fixture() { fs::remove_all(root); }
};

Fixture& GetFixture() {
    static Fixture f;
    return f;
}

void BM_VerifyFiles200MiB(benchmark::State& state) {
    Fixture& f = GetFixture();
    if (!f.store) {
        state.SkipWithError("the cache did not open");
        return;
    }
    for (auto _ : state) {
        const auto evicted = f.store->VerifyFiles();
        if (!evicted.empty()) state.SkipWithError("a file was evicted");
    }
}

void BM_PlainReads200MiB(benchmark::State& state) {
    Fixture& f = GetFixture();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& path : f.paths)
            bytes += Packages::FileUtil::ReadFile(path)->size();
    }
    benchmark::DoNotOptimize(bytes);
}

BENCHMARK(BM_VerifyFiles200MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReads200MiB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return QovBench::RunAndSummarise(argc, argv, {{"BM_VerifyFiles200MiB", "BM_PlainReads200MiB"}});
}
