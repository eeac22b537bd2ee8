// Content front end figures, ratios printed in one run:
//  - first read of a 100,000-row config table (load from a package, split, index) against
//    splitting the same text alone into records; goal <= 2.
//  - a row's conversion on first use against parsing its JSON alone; goal <= 1.3.
//  - pool Get/Put of a 50-object template against instantiating and destroying it: the ratio
//    printed is instantiate / pool, the speed-up; goal >= 10.
//  - EncryptStr + DecryptStr of 4 KiB against OpenSSL EVP plus Base64 on the same bytes; goal <= 1.2.
#include <malloc.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "content/AssetsManager.h"
#include "content/ConfigManager.h"
#include "content/CryptoHelper.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/Prefab.h"
#include "engine/Runtime.h"
#include "packages/PackageSystem.h"
#include "packages/publishing/Packer.h"
#include "patchhost/SceneObjectPool.h"

namespace {
namespace fs = std::filesystem;
constexpr int kRows = 100000;
constexpr int kPoolBatch = 100;

struct Row {
    int id = 0;
    std::string name;
    int hp = 0;
    int atk = 0;
    std::vector<int> skills;
};
// nlohmann::json finds this by argument-dependent lookup, so it has to stay in the namespace of
// Row. at() throws on a missing key, so an incomplete row fails instead of keeping defaults.
void from_json(const nlohmann::json& j, Row& r) {
    j.at("id").get_to(r.id);
    j.at("name").get_to(r.name);
    j.at("hp").get_to(r.hp);
    j.at("atk").get_to(r.atk);
    j.at("skills").get_to(r.skills);
}

// The text depends on the index alone. Row 12345 has hp 326 (12345 % 97 is 26) and atk 48 (12345 %
// 13 is 8).
std::string RowJson(int i) {
    return R"({"id":)" + std::to_string(i) + R"(,"name":"hero)" + std::to_string(i) + R"(","hp":)" +
           std::to_string(300 + i % 97) + R"(,"atk":)" + std::to_string(40 + i % 13) +
           R"(,"skills":[1,2,3]})";
}

// Writes the source assets, packs them once and keeps the resulting folder for all package
// benchmarks. The process id in the path keeps concurrent runs apart.
struct Fixture {
    fs::path root = fs::temp_directory_path() / ("qov-bench-content-" + std::to_string(::getpid()));
    std::string table;
    std::string builtin;
    Fixture() {
        // Clears what an earlier process with the same id may have left behind.
        fs::remove_all(root);
        const fs::path source = root / "source";
        fs::create_directories(source / "TextAsset/Config");
        fs::create_directories(source / "Prefab");
        for (int i = 0; i < kRows; ++i)
            table += std::to_string(100000 + i) + "=" + RowJson(i) + "\n";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before Pack reads it. The same holds for the prefab below.
        std::ofstream(source / "TextAsset/Config/Big.txt", std::ios::binary) << table;
        // A 50-object template: a root with 49 children carrying a component each.
        nlohmann::json children = nlohmann::json::array();
        for (int i = 0; i < 49; ++i)
            children.push_back({{"name", "Child" + std::to_string(i)}, {"ui", true}});
        nlohmann::json prefab = {{"format", "qov-prefab"},
                                 {"version", 1},
                                 {"root", {{"name", "Big"}, {"ui", true}, {"children", children}}}};
        std::ofstream(source / "Prefab/Big.prefab") << prefab.dump();
        Packages::PackerOptions options;
        options.sourceRoot = source.string();
        options.rulesText = "format 1\n";
        options.outputRoot = (root / "server").string();
        builtin = Packages::Pack(options).Value().outputDir;
    }
    ~Fixture() { fs::remove_all(root); }
};

// Built on the first call and shared afterwards; its destructor removes the folder at exit.
// Callers reach it before their timed loop, so packing is not measured.
Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

// Brings up the package system on a freshly reset runtime. On failure the state is already marked
// with the error, and the caller must return without entering its loop.
bool StartOffline(benchmark::State& state) {
    Engine::Runtime::ResetForTests();
    Packages::InitializeParameters p;
    p.mode = Packages::EPlayMode::Offline;
    p.builtinRoot = GetFixture().builtin;
    auto init = Packages::PackageSystem::Initialize(p);
    // The shipped packages are verified on the loader thread: a few frames in real time.
    for (int i = 0; i < 10000 && !init->IsDone(); ++i) {
        // Steps drive the operation from this thread while the sleep gives the loader thread time.
        // The cap of 10,000 rounds, about 10 s of sleeping, keeps a stuck start from hanging the
        // run.
        Engine::Runtime::Step(1.0f / 60);
        if (!init->IsDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!init->Succeeded()) state.SkipWithError(init->Error().c_str());
    return init->Succeeded();
}

void BM_ConfigFirstRead(benchmark::State& state) {
    if (!StartOffline(state)) return;
    size_t rows = 0;
    for (auto _ : state) {
        // A new table per iteration, so no rows carry over from the last one. Freeing it falls
        // inside the timed loop, as freeing the records does in BM_SplitTextAlone.
        Core::ConfigManager::Table table;
        Core::ConfigManager::CacheTable(table, "Big");
        rows += table.rows.size();
        Packages::PackageSystem::UnloadUnusedAssets();  // the next iteration reads the package again
    }
    benchmark::DoNotOptimize(rows);
    Engine::Runtime::ResetForTests();
}

void BM_SplitTextAlone(benchmark::State& state) {
    const std::string& text = GetFixture().table;
    size_t rows = 0;
    for (auto _ : state) {
        std::vector<std::string> records;
        std::size_t start = 0;
        while (start < text.size()) {
            // A last line without a newline ends at the end of the text, and empty lines are
            // dropped: "a\n\nb" gives two records. start may then pass the end, which stops the
            // loop.
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            if (end > start) records.emplace_back(text, start, end - start);
            start = end + 1;
        }
        rows += records.size();
    }
    benchmark::DoNotOptimize(rows);
}

void BM_RowConversion(benchmark::State& state) {
    // Fetched once before the loop, so looking up the row type is not part of the conversion time.
    const auto& type = Core::ConfigRowType::Native<Row>("Big");
    const std::string json = RowJson(12345);
    int sum = 0;
    for (auto _ : state) {
        // A fresh ConfigInfo makes each GetCfg a first use; the copy of the JSON text is timed
        // with it.
        Core::ConfigManager::ConfigInfo info;
        info.json = json;
        sum += info.GetCfg(type).As<Row>()->hp;
    }
    benchmark::DoNotOptimize(sum);
}

void BM_RowJsonParseAlone(benchmark::State& state) {
    const std::string json = RowJson(12345);
    std::size_t sum = 0;
    for (auto _ : state) {
        auto parsed = nlohmann::json::parse(json);
        sum += parsed.size();
    }
    benchmark::DoNotOptimize(sum);
}

void BM_PoolGetPut(benchmark::State& state) {
    if (!StartOffline(state)) return;
    Engine::GameObject::Create("Pool")->AddComponent<Core::SceneObjectPool>();
    std::vector<Engine::GameObject*> out(kPoolBatch);
    for (auto _ : state) {
        // The whole batch is taken before anything is put back, so 100 objects are out at once and
        // a single recycled object cannot serve every Get.
        for (auto& go : out)
            go = Core::SceneObjectPool::Get("Prefab/Big", nullptr);
        for (auto* go : out)
            Core::SceneObjectPool::Put("Prefab/Big", go);
        // One frame per batch, as in BM_InstantiateDestroy, so both sides of the ratio carry the
        // cost of a step.
        Engine::Runtime::Step(1.0f / 60);
    }
    // Makes the summary count objects, not batches: 1000 iterations are 100,000 items, and the
    // time is divided by that.
    state.counters["items"] = static_cast<double>(state.iterations()) * kPoolBatch;
    Engine::Runtime::ResetForTests();
}

void BM_InstantiateDestroy(benchmark::State& state) {
    if (!StartOffline(state)) return;
    // Loaded once outside the loop, so the figure covers instantiation and destruction but not
    // reading the prefab.
    auto prefab = Core::AssetsManager::Load<Engine::Prefab>("Prefab/Big");
    std::vector<Engine::GameObject*> out(kPoolBatch);
    for (auto _ : state) {
        for (auto& go : out)
            go = prefab->Instantiate();
        for (auto* go : out)
            Engine::Object::Destroy(go);
        Engine::Runtime::Step(1.0f / 60);  // destruction happens at the end of the frame
    }
    state.counters["items"] = static_cast<double>(state.iterations()) * kPoolBatch;
    Engine::Runtime::ResetForTests();
}

// 16 bytes, the key length AES-128 needs; the EVP version reads exactly that many through a raw
// pointer.
const std::string kKey = "0123456789ABCDEF";
// The 47-character piece is repeated 88 times to 4136 bytes and cut to 4096. The cut leaves broken
// JSON, which does not matter because the text is only handled as bytes.
std::string Payload() {
    std::string p;
    while (p.size() < 4096)
        p += R"({"gold":1200,"cards":[1,2,3,4],"name":"player"})";
    p.resize(4096);
    return p;
}

void BM_EncryptDecryptStr(benchmark::State& state) {
    const std::string payload = Payload();
    std::size_t n = 0;
    for (auto _ : state) {
        auto text = Core::CryptoHelper::EncryptStr(payload, kKey);
        auto back = Core::CryptoHelper::DecryptStr(*text, kKey);
        n += back->size();
    }
    benchmark::DoNotOptimize(n);
}

// The same work written straight on OpenSSL: EVP AES-128-ECB both ways plus Base64 both ways.
void BM_EvpAndBase64Alone(benchmark::State& state) {
    const std::string payload = Payload();
    const auto* key = reinterpret_cast<const unsigned char*>(kKey.data());
    std::vector<unsigned char> cipher(payload.size() + 16), plain(payload.size() + 16),
        raw(payload.size() + 32);
    // Padding can add up to one 16-byte block, so 4112 bytes of cipher text need 4 * 1371 = 5484
    // characters, plus one for the terminator that EVP_EncodeBlock writes.
    std::string b64(4 * ((cipher.size() + 2) / 3) + 1, '\0');
    std::size_t n = 0;
    for (auto _ : state) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int len = 0, tail = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr);
        EVP_EncryptUpdate(ctx, cipher.data(), &len, reinterpret_cast<const unsigned char*>(payload.data()),
                          static_cast<int>(payload.size()));
        // 4096 is a multiple of 16, so the padding is a whole extra block: cipherLen is 4112.
        EVP_EncryptFinal_ex(ctx, cipher.data() + len, &tail);
        const int cipherLen = len + tail;
        const int b64Len =
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), cipher.data(), cipherLen);
        const int rawLen =
            EVP_DecodeBlock(raw.data(), reinterpret_cast<const unsigned char*>(b64.data()), b64Len);
        // Drops the encryption state so that the same context can be set up for decryption.
        EVP_CIPHER_CTX_reset(ctx);
        EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr);
        // EVP_DecodeBlock counts the bytes that '=' stands for, so they are taken off here. The
        // 5484 characters decode to 4113 with one '=', leaving the 4112 bytes of cipher text; a
        // wrong length would make the final step fail.
        EVP_DecryptUpdate(ctx, plain.data(), &len, raw.data(),
                          rawLen - (b64[b64Len - 1] == '=' ? 1 : 0) - (b64[b64Len - 2] == '=' ? 1 : 0));
        EVP_DecryptFinal_ex(ctx, plain.data() + len, &tail);
        EVP_CIPHER_CTX_free(ctx);
        n += static_cast<std::size_t>(len + tail);
    }
    benchmark::DoNotOptimize(n);
}

// The units affect only the console table; the summary computes nanoseconds from the raw times.
BENCHMARK(BM_ConfigFirstRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitTextAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowConversion);
BENCHMARK(BM_RowJsonParseAlone);
BENCHMARK(BM_PoolGetPut);
BENCHMARK(BM_InstantiateDestroy);
BENCHMARK(BM_EncryptDecryptStr);
BENCHMARK(BM_EvpAndBase64Alone);

}  // namespace

int main(int argc, char** argv) {
    // Steady state for both sides of each ratio: large blocks stay in the heap between
    // iterations instead of being mapped and faulted in again each time.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    // Freed memory at the top of the heap goes back to the system only beyond 512 MiB. Set before
    // any benchmark runs, so the first iterations have it too.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // No plain ratios, since each pair has a goal. The pool pair is turned round, with the slower
    // side measured and ">=": 5000 ns against 400 ns is 12.5 and meets 10. The others keep the
    // default "<=".
    return QovBench::RunAndSummarise(
        argc, argv, {},
        {{"BM_ConfigFirstRead", "BM_SplitTextAlone", "config_first_read_vs_split", 2},
         {"BM_RowConversion", "BM_RowJsonParseAlone", "config_row_vs_json_parse", 1.3},
         {"BM_InstantiateDestroy", "BM_PoolGetPut", "pool_speedup_vs_instantiate", 10, ">="},
         {"BM_EncryptDecryptStr", "BM_EvpAndBase64Alone", "file_cipher_vs_evp_base64", 1.2}});
}
