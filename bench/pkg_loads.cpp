// Synchronous loads of 1,000 small text assets from package files (offline mode) against
// reading the same bytes from 1,000 plain files. Each iteration releases everything and
// unloads unused assets, so every load reads its package. Goal: ratio <= 2.
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "engine/Runtime.h"
#include "engine/TextAsset.h"
#include "packages/FileUtil.h"
#include "packages/PackageSystem.h"
#include "packages/publishing/Packer.h"

namespace {
namespace fs = std::filesystem;
// Also scales the items counters, so both sides report single assets, not passes over the whole
// set.
constexpr int kAssets = 1000;

// Writes each text twice, once below source for the packer and once below plain, so that both
// benchmarks read equal content.
struct Fixture {
    fs::path root = fs::temp_directory_path() / ("qov-bench-loads-" + std::to_string(::getpid()));
    std::vector<std::string> locations;
    std::vector<std::string> plainFiles;
    std::string builtin;
    Fixture() {
        fs::remove_all(root);
        fs::path source = root / "source";
        for (int i = 0; i < kAssets; ++i) {
            // Spreads the files over ten folders: number 123 becomes
            // TextAsset/Config3/table123.txt.
            std::string folder = "TextAsset/Config" + std::to_string(i % 10);
            std::string name = "table" + std::to_string(i);
            fs::create_directories(source / folder);
            fs::create_directories(root / "plain" / folder);
            std::string text;
            for (int line = 0; line < 8; ++line) {
                // For i = 12 and line = 3 this gives 1203={"id":3,"name":"item"}.
                text += std::to_string(i * 100 + line) + "={\"id\":" + std::to_string(line) +
                        ",\"name\":\"item\"}\n";
            }
            // The temporary stream closes at the end of the statement, so the file is complete
            // before Pack reads it.
            std::ofstream(source / folder / (name + ".txt")) << text;
            std::ofstream(root / "plain" / folder / (name + ".txt")) << text;
            // A location is the path below the source root without its extension.
            locations.push_back(folder + "/" + name);
            plainFiles.push_back((root / "plain" / folder / (name + ".txt")).string());
        }
        Packages::PackerOptions options;
        options.sourceRoot = source.string();
        options.rulesText = "format 1\n";
        options.outputRoot = (root / "server").string();
        builtin = Packages::Pack(options).Value().outputDir;
    }
    ~Fixture() { fs::remove_all(root); }
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

void BM_PackageLoads(benchmark::State& state) {
    Fixture& f = GetFixture();
    Engine::Runtime::ResetForTests();
    Packages::InitializeParameters p;
    p.mode = Packages::EPlayMode::Offline;
    p.builtinRoot = f.builtin;
    auto init = Packages::PackageSystem::Initialize(p);
    // The shipped packages are verified on the loader thread: a few frames in real time.
    for (int i = 0; i < 10000 && !init->IsDone(); ++i) {
        // The loop gives up after 10,000 rounds, which is at least ten seconds of sleeping.
        Engine::Runtime::Step(1.0f / 60);
        if (!init->IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // No return is needed: after SkipWithError the timed loop runs zero times and the reset at the
    // end still happens.
    if (!init->Succeeded()) state.SkipWithError(init->Error().c_str());
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& location : f.locations) {
            Packages::AssetHandle h = Packages::PackageSystem::LoadAssetSync(location);
            bytes += h.GetAsset<Engine::TextAsset>()->bytes.size();
            // Has to come before UnloadUnusedAssets, which would otherwise find the asset still in
            // use.
            h.Release();
        }
        // Inside the timed loop, so the cost of unloading counts against the package side.
        Packages::PackageSystem::UnloadUnusedAssets();
    }
    // The byte total is used here so that the compiler cannot drop the work that produced it.
    benchmark::DoNotOptimize(bytes);
    state.counters["items"] = static_cast<double>(state.iterations()) * kAssets;
    Engine::Runtime::ResetForTests();
}

void BM_PlainFileReads(benchmark::State& state) {
    Fixture& f = GetFixture();
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& path : f.plainFiles) {
            auto text = std::make_shared<Engine::TextAsset>();
            auto content = Packages::FileUtil::ReadFile(path);
            // Copies the content into a TextAsset, so this side also ends with an asset object and
            // not just a raw buffer.
            text->bytes.assign(content->begin(), content->end());
            bytes += text->bytes.size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["items"] = static_cast<double>(state.iterations()) * kAssets;
}

// Registered without options, so the reported names are the bare function names that main looks
// for.
BENCHMARK(BM_PackageLoads);
BENCHMARK(BM_PlainFileReads);

}  // namespace

int main(int argc, char** argv) {
    return QovBench::RunAndSummarise(
        argc, argv, {}, {{"BM_PackageLoads", "BM_PlainFileReads", "package_loads_vs_file_reads", 2.0}});
}
