// Planning a download against a 50,000-entry manifest (50,000 packages, one location each)
// with a warm cache (every package already cached), beside parsing the manifest text alone.
// Goal: planning <= 2x the parse.
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "BenchRatio.h"
#include "ContentServer.h"
#include "engine/Runtime.h"
#include "packages/FileUtil.h"
#include "packages/PackageSystem.h"
#include "packages/device/CacheIndex.h"
#include "packages/formats/Ed25519.h"
#include "packages/formats/Manifest.h"
#include "packages/formats/Sha256.h"
#include "packages/formats/VersionFile.h"

namespace {
namespace fs = std::filesystem;
// Large enough for the cost per entry to outweigh fixed costs; the fixture creates one cache file
// for each entry.
constexpr int kEntries = 50000;

// Builds a manifest whose packages exist only as entries. The server gets just the manifest and
// the version file, which is enough as long as nothing has to be downloaded.
struct Fixture {
    fs::path root = fs::temp_directory_path() / ("qov-bench-plan-" + std::to_string(::getpid()));
    std::string manifestText;
    std::string host;
    std::pair<std::string, std::string> keys = Packages::Ed25519::GenerateKeyPair();
    std::unique_ptr<ContentServer::Server> server;
    Fixture() {
        fs::remove_all(root);
        Packages::Manifest m;
        m.packageName = "DefaultPackage";
        m.resourceVersion = 1;
        // Hash, name and size of each package, in the order in which AddFiles takes them.
        std::vector<std::tuple<std::string, std::string, uint64_t>> cached;
        const char* tags[] = {"buildin", "other", "level1"};
        for (int i = 0; i < kEntries; ++i) {
            Packages::PackageEntry p;
            // Hashing the decimal text of i gives each package its own hash without producing any
            // content.
            p.sha256 = Packages::Sha256::OfBytes(std::to_string(i));
            p.name = "group" + std::to_string(i) + "_" + p.sha256.substr(0, 16) + ".bundle";
            p.size = 4096 + static_cast<uint64_t>(i);
            // The tags take turns: package 0 gets buildin, 1 other, 2 level1, 3 buildin again. The
            // benchmark asks for all three, so no package is left out of the plan.
            p.tags = {tags[i % 3]};
            m.packages.push_back(p);
            cached.emplace_back(p.sha256, p.name, p.size);
            Packages::AssetEntry a;
            // A hundred assets share a folder: number 12345 is Content/Folder123/asset12345.
            a.location = "Content/Folder" + std::to_string(i / 100) + "/asset" + std::to_string(i);
            a.package = static_cast<uint32_t>(i);
            a.size = 100;
            a.sha256 = p.sha256;
            a.tags = p.tags;
            m.assets.push_back(a);
        }
        manifestText = m.ToText();
        std::printf("manifest: %d packages, %d locations, %.1f MiB of text\n", kEntries, kEntries,
                    static_cast<double>(manifestText.size()) / 1048576.0);
        fs::path dir = root / "server" / "mobile_release" / "1.0.0" / "Android";
        fs::create_directories(dir);
        Packages::VersionFile v;
        v.packageName = "DefaultPackage";
        v.resourceVersion = 1;
        v.manifest = Packages::Manifest::FileName("DefaultPackage", 1);
        // Size and hash come from the same string that is written below, so the client's checks
        // agree with the served file.
        v.manifestSize = manifestText.size();
        v.manifestSha256 = Packages::Sha256::OfBytes(manifestText);
        v.signature = Packages::Ed25519::Sign(keys.first, v.CanonicalText()).Value();
        Packages::FileUtil::WriteFileAtomic((dir / v.manifest).string(), manifestText);
        Packages::FileUtil::WriteFileAtomic((dir / "DefaultPackage.version").string(), v.ToText());
        // A warm cache: every package is in the index and in files/ (empty stand-ins: planning
        // and the start-up check of listed files do not read them).
        fs::create_directories(root / "cache" / "files");
        for (const auto& c : cached)
            std::ofstream(root / "cache" / "files" / std::get<0>(c));
        // The index object is local to the constructor, so it is gone before the benchmark opens
        // the system on the same cache.
        auto index = Packages::CacheIndex::Open((root / "cache" / "index.db").string());
        index.Value()->AddFiles(cached);
        server = std::make_unique<ContentServer::Server>((root / "server").string());
        host = server->BaseUrl() + "/mobile_release/1.0.0/Android";
    }
    ~Fixture() {
        // The server goes first, while the directory it serves still exists.
        server.reset();
        fs::remove_all(root);
    }
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

// Gives up after 100,000 rounds, at least 20 seconds of sleeping. It sleeps even after the last
// step, which costs nothing here because it is used only in untimed set-up.
template <class Op>
bool Pump(const std::shared_ptr<Op>& op) {
    for (int i = 0; i < 100000 && !op->IsDone(); ++i) {
        Engine::Runtime::Step(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return op->Succeeded();
}

void BM_ParseManifest(benchmark::State& state) {
    Fixture& f = GetFixture();
    for (auto _ : state) {
        // The parsed manifest is destroyed at the end of each pass, so freeing it is part of the
        // measured time.
        auto m = Packages::Manifest::Parse(f.manifestText);
        benchmark::DoNotOptimize(m.Ok());
    }
}

void BM_PlanWarmCache(benchmark::State& state) {
    Fixture& f = GetFixture();
    Engine::Runtime::ResetForTests();
    Packages::InitializeParameters p;
    p.mode = Packages::EPlayMode::Host;
    p.cacheRoot = (f.root / "cache").string();
    p.hostServer = f.host;
    p.publicKeyPem = f.keys.second;
    auto init = Packages::PackageSystem::Initialize(p);
    // Each step starts only if the one before succeeded. A failure leaves a null pointer, and the
    // tests below check for null before they call Pump.
    auto version = Pump(init) ? Packages::PackageSystem::UpdateStaticVersion(30) : nullptr;
    auto manifest = version && Pump(version) ? Packages::PackageSystem::UpdateManifest(1, 30) : nullptr;
    if (!manifest || !Pump(manifest)) {
        state.SkipWithError("cannot reach the manifest");
        return;
    }
    int planned = 0;
    for (auto _ : state) {
        // Only the plan is made; the download is never begun.
        auto d = Packages::PackageSystem::CreatePatchDownloader({"buildin", "other", "level1"}, 10, 3);
        // Summed over the iterations, so a single package planned in any of them makes the check
        // below fail.
        planned += d->TotalDownloadCount();
    }
    if (planned != 0) state.SkipWithError("the warm cache should leave nothing to download");
    Engine::Runtime::ResetForTests();
}

BENCHMARK(BM_ParseManifest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanWarmCache)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Passed as a plain pair of names, with no limit.
    return QovBench::RunAndSummarise(argc, argv, {{"BM_PlanWarmCache", "BM_ParseManifest"}});
}
