// A download plan of 300 package files (4 KiB to 20 MiB, about 200 MiB) from nginx on
// loopback, verified and committed into the cache, against curl --parallel --parallel-max 10
// fetching the same files to disk. Goal: ratio <= 1.15.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "BenchRatio.h"
#include "NginxProcess.h"
#include "engine/Runtime.h"
#include "packages/FileUtil.h"
#include "packages/PackageSystem.h"
#include "packages/formats/Ed25519.h"
#include "packages/formats/Manifest.h"
#include "packages/formats/PackageFile.h"
#include "packages/formats/Sha256.h"
#include "packages/formats/VersionFile.h"

// Both benchmarks run against one fixture, built on the first call and kept until exit: it writes
// signed content under a temporary directory and has nginx serve it. The package side empties its
// cache and repeats the set-up steps in each iteration with the timer paused, then times only the
// download while stepping the engine. The curl side writes one config file, then times a spawned
// curl process from start to exit. Each side adds up its own CPU time around the timed span. The
// names registered at the bottom must match those given in main.
extern char** environ;

namespace {
namespace fs = std::filesystem;
// Must be at least 2, because the size formula divides by kFiles - 1.
constexpr int kFiles = 300;
constexpr double kTotalBytes = 200.0 * 1024 * 1024;

struct Fixture {
    // The process id keeps two runs at the same time out of each other's files. Declared before
    // dir, whose initialiser uses it.
    fs::path root = fs::temp_directory_path() / ("qov-bench-dl-" + std::to_string(::getpid()));
    fs::path dir = root / "server" / "mobile_release" / "1.0.0" / "Android";
    std::vector<std::string> names;
    // The first key signs the version file; the second goes to the client as publicKeyPem.
    std::pair<std::string, std::string> keys = Packages::Ed25519::GenerateKeyPair();
    uint64_t totalBytes = 0;
    std::unique_ptr<Tools::NginxProcess> nginx;
    Fixture() {
        fs::remove_all(root);
        fs::create_directories(dir);
        // Sizes spread evenly on a log scale from 4 KiB to 20 MiB, scaled to about 200 MiB.
        std::vector<double> sizes;
        double sum = 0;
        for (int i = 0; i < kFiles; ++i) {
            double s = std::exp(std::log(4096.0) +
                                (std::log(20.0 * 1024 * 1024) - std::log(4096.0)) * i / (kFiles - 1));
            sizes.push_back(s);
            sum += s;
        }
        Packages::Manifest m;
        m.packageName = "DefaultPackage";
        m.resourceVersion = 1;
        // Must not be zero: the shifts and xors below would then give zero for ever. The state
        // runs on from file to file, so the files differ in content, yet a new run produces the
        // same bytes.
        uint64_t seed = 0x9e3779b97f4a7c15ull;
        for (int i = 0; i < kFiles; ++i) {
            // The raw sizes add up to about 710 MiB, so each is scaled by about 0.28: the last
            // becomes about 5.6 MiB, while the first would shrink to about 1.1 KiB and is raised
            // to 4096 bytes.
            uint64_t size =
                static_cast<uint64_t>(std::clamp(sizes[i] * kTotalBytes / sum, 4096.0, 20.0 * 1024 * 1024));
            std::string data(size, '\0');
            // Fills whole 8-byte words; up to 7 bytes at the end stay zero.
            for (size_t k = 0; k + 8 <= data.size(); k += 8) {
                seed ^= seed << 13;
                seed ^= seed >> 7;
                seed ^= seed << 17;
                std::memcpy(data.data() + k, &seed, 8);
            }
            // A real package file holding one asset: the client checks its index.
            std::string location = "Bench/file" + std::to_string(i);
            Packages::AssetEntry a;
            a.location = location;
            a.type = Packages::AssetType::Text;
            // An index into m.packages. It holds because each pass adds exactly one asset and one
            // package.
            a.package = static_cast<uint32_t>(i);
            a.size = data.size();
            // Size and hash are taken here because data is moved into the writer below.
            a.sha256 = Packages::Sha256::OfBytes(data);
            a.tags = {"other"};
            m.assets.push_back(a);
            Packages::PackageFileWriter writer;
            writer.Add(location, Packages::AssetType::Text, std::move(data));
            std::string bytes = writer.Finish();
            // From here on size means the finished package file, which is what the server sends,
            // and no longer the asset inside it.
            size = bytes.size();
            Packages::PackageEntry p;
            p.sha256 = Packages::Sha256::OfBytes(bytes);
            p.name = "file" + std::to_string(i) + "_" + p.sha256.substr(0, 16) + ".bundle";
            p.size = size;
            p.tags = {"other"};
            std::ofstream(dir / p.name, std::ios::binary) << bytes;
            names.push_back(p.name);
            totalBytes += size;
            m.packages.push_back(std::move(p));
        }
        m.BuildIndex();
        std::string text = m.ToText();
        Packages::VersionFile v;
        v.packageName = "DefaultPackage";
        v.resourceVersion = 1;
        v.manifest = Packages::Manifest::FileName("DefaultPackage", 1);
        v.manifestSize = text.size();
        v.manifestSha256 = Packages::Sha256::OfBytes(text);
        // Signed last, once every other field is set, since the signature covers the canonical
        // text.
        v.signature = Packages::Ed25519::Sign(keys.first, v.CanonicalText()).Value();
        Packages::FileUtil::WriteFileAtomic((dir / v.manifest).string(), text);
        Packages::FileUtil::WriteFileAtomic((dir / "DefaultPackage.version").string(), v.ToText());
        // Started only after the content is in place.
        nginx = std::make_unique<Tools::NginxProcess>((root / "server").string(), (root / "nginx").string());
        std::printf("download plan: %d files, %.1f MiB\n", kFiles,
                    static_cast<double>(totalBytes) / 1048576.0);
    }
    ~Fixture() {
        // Stops the server before its directory is deleted; left to the member's own destructor,
        // it would stop afterwards.
        nginx.reset();
        fs::remove_all(root);
    }
    // The path after the base URL must mirror dir below root/server.
    std::string Host() const { return nginx->BaseUrl() + "/mobile_release/1.0.0/Android"; }
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

// CPU time (user + system) of this process's threads or of its waited-for children, in ms.
double CpuMs(int who) {
    rusage u{};
    getrusage(who, &u);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Steps the engine until the operation is done and returns whether it succeeded. There is no limit
// on the steps, so the operation has to end by itself.
template <class Op>
bool Pump(const std::shared_ptr<Op>& op) {
    while (!op->IsDone()) {
        Engine::Runtime::Step(1.0f / 60);
        // The second check avoids adding a sleep to the measured time once the operation has
        // finished.
        if (!op->IsDone()) std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return op->Succeeded();
}

void BM_PackageDownload(benchmark::State& state) {
    Fixture& f = GetFixture();
    if (!f.nginx->Running()) return state.SkipWithError(f.nginx->StartError().c_str());
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Engine::Runtime::ResetForTests();
        // With the cache gone, each iteration has to fetch the files again.
        fs::remove_all(f.root / "cache");
        Packages::InitializeParameters p;
        p.mode = Packages::EPlayMode::Host;
        p.publicKeyPem = f.keys.second;
        p.cacheRoot = (f.root / "cache").string();
        p.hostServer = f.Host();
        auto init = Packages::PackageSystem::Initialize(p);
        Pump(init);
        auto version = Packages::PackageSystem::UpdateStaticVersion(30);
        Pump(version);
        auto manifest = Packages::PackageSystem::UpdateManifest(1, 30);
        Pump(manifest);
        // The fixture gives this tag to each package, so the plan covers the whole manifest.
        auto downloader = Packages::PackageSystem::CreatePatchDownloader({"other"}, 10, 3);
        const double cpuBefore = CpuMs(RUSAGE_SELF);
        state.ResumeTiming();
        downloader->BeginDownload();
        if (!Pump(downloader)) state.SkipWithError(downloader->Error().c_str());
        state.PauseTiming();
        cpuMs += CpuMs(RUSAGE_SELF) - cpuBefore;
        // The library expects a running timer when an iteration ends.
        state.ResumeTiming();
    }
    // The process's CPU time per plan (every thread, the frame loop of this benchmark included;
    // nginx, the same for both sides, is not counted).
    state.counters["cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
    state.counters["items"] = static_cast<double>(state.iterations());
    state.counters["MiB/s"] = benchmark::Counter(
        static_cast<double>(f.totalBytes) / 1048576.0 * state.iterations(), benchmark::Counter::kIsRate);
    Engine::Runtime::ResetForTests();
}

void BM_CurlParallel(benchmark::State& state) {
    Fixture& f = GetFixture();
    if (!f.nginx->Running()) return state.SkipWithError(f.nginx->StartError().c_str());
    std::string config = (f.root / "curl.cfg").string();
    double cpuMs = 0;
    {
        // The block closes the stream, so the config is fully on disk before curl reads it.
        std::ofstream out(config);
        for (const std::string& name : f.names) {
            out << "url = \"" << f.Host() << "/" << name << "\"\noutput = \""
                << (f.root / "curl" / name).string() << "\"\n";
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(f.root / "curl");
        // curl does not create missing output directories by default.
        fs::create_directories(f.root / "curl");
        std::string a0 = "curl", a1 = "--parallel", a2 = "--parallel-max", a3 = "10", a4 = "-s", a5 = "-K";
        char* argv[] = {a0.data(), a1.data(), a2.data(),     a3.data(),
                        a4.data(), a5.data(), config.data(), nullptr};
        // A child's time is added to this figure only once it has been waited for, so the second
        // reading must follow waitpid.
        const double cpuBefore = CpuMs(RUSAGE_CHILDREN);
        state.ResumeTiming();
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0)
            return state.SkipWithError("no curl");
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
        state.PauseTiming();
        cpuMs += CpuMs(RUSAGE_CHILDREN) - cpuBefore;
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
    state.counters["items"] = static_cast<double>(state.iterations());
    state.counters["MiB/s"] = benchmark::Counter(
        static_cast<double>(f.totalBytes) / 1048576.0 * state.iterations(), benchmark::Counter::kIsRate);
}

// Wall time is used because much of the work happens outside the main thread. The iteration count
// and the real_time suffix become part of the names used in main.
BENCHMARK(BM_PackageDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CurlParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    return QovBench::RunAndSummarise(
        argc, argv, {},
        {{"BM_PackageDownload/iterations:3/real_time", "BM_CurlParallel/iterations:3/real_time",
          "download_vs_curl_parallel", 1.15}});
}
