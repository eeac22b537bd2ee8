// Word-filter throughput on 4 MiB of mixed Chinese and ASCII text with 10,000 listed words,
// beside the floor of the work (classifying every unit as word or symbol) and, where the
// package exists, Hyperscan matching the same literal set.
#include "TextBench.h"

#include <random>
#include <string>
#include <vector>

#include "ui/FilterWord/CpuFeatures.h"
#include "ui/FilterWordManager.h"
#include "util/StringHelper.h"

#ifdef QOV_HAVE_HYPERSCAN
#include <hs/hs.h>
#endif

namespace {

// A lower bound of 4,194,304 bytes. Generation stops after the piece that reaches it, and the
// longest piece is a 12-byte word, so the text can run at most 11 bytes over.
constexpr std::size_t kTextBytes = 4u << 20;
// The number of words drawn, not of distinct words: duplicates are not removed. One in four is
// ASCII, which gives 2,500 ASCII and 7,500 Chinese words.
constexpr int kWords = 10000;

// text and units hold the same content in UTF-8 and UTF-16, so the benchmarks for either encoding
// scan the same characters.
struct Corpus {
    std::vector<std::string> words;
    std::string text;
    std::u16string units;
};

// Yields U+4E00 to U+59B7, so each result fits one UTF-16 unit and takes three bytes in UTF-8.
char32_t RandomHan(std::mt19937& random) {
    // The 3,000 most-used ideographs are spread over this block; a dense block of the same size
    // gives the tree the same shape.
    return 0x4E00 + std::uniform_int_distribution<int>(0, 2999)(random);
}

// The cast keeps only the low 16 bits, so cp must be below U+10000. The ideographs from RandomHan
// are.
void AppendUtf8(std::string& out, char32_t cp) {
    out += Core::StringHelper::ToUtf8(std::u16string(1, static_cast<char16_t>(cp)));
}

// Built once and shared by reference. The fixed seed repeats the same corpus from run to run of a
// build, but an added or reordered random draw changes everything generated after it.
const Corpus& GetCorpus() {
    static const Corpus corpus = [] {
        Corpus c;
        std::mt19937 random(12345);
        for (int i = 0; i < kWords; ++i) {
            std::string word;
            // Indices 3, 7, 11 and so on become ASCII words of 4 to 8 letters. The others get 2 to
            // 4 ideographs, which is 6 to 12 bytes.
            if (i % 4 == 3) {
                const int length = std::uniform_int_distribution<int>(4, 8)(random);
                for (int k = 0; k < length; ++k)
                    word += static_cast<char>('a' + random() % 26);
            } else {
                const int length = std::uniform_int_distribution<int>(2, 4)(random);
                for (int k = 0; k < length; ++k)
                    AppendUtf8(word, RandomHan(random));
            }
            c.words.push_back(word);
        }
        static const char* const kPunctuation[] = {"，", "。", " ", "！", ", ", ". ", "\n", "？"};
        while (c.text.size() < kTextBytes) {
            // Out of 100 picks, about 2 insert a listed word, 58 an ideograph, 25 a lower-case run
            // with a space, and 15 punctuation. These are shares of pieces, not of bytes.
            const int pick = static_cast<int>(random() % 100);
            if (pick < 2) {
                c.text += c.words[random() % c.words.size()];  // a listed word now and then
            } else if (pick < 60) {
                AppendUtf8(c.text, RandomHan(random));
            } else if (pick < 85) {
                const int length = std::uniform_int_distribution<int>(1, 7)(random);
                for (int k = 0; k < length; ++k)
                    c.text += static_cast<char>('a' + random() % 26);
                c.text += ' ';
            } else {
                // The modulus must equal the number of entries in kPunctuation.
                c.text += kPunctuation[random() % 8];
            }
        }
        c.units = Core::StringHelper::ToUtf16(c.text);
        return c;
    }();
    return corpus;
}

// Both filter benchmarks call this, and the library may enter a benchmark function several times,
// so the flag keeps the words from being added to the shared tree again. It runs before the timed
// loops.
void LoadWords() {
    static bool loaded = false;
    if (loaded) return;
    for (const auto& w : GetCorpus().words)
        Core::FilterWordManager::tree().AddWord(std::string_view(w));
    loaded = true;
}

// Visits each unit once without touching the word tree. It is the second name in the first three
// comparisons in main.
void BM_ClassifyOnly(benchmark::State& state) {
    const auto& units = GetCorpus().units;
    for (auto _ : state) {
        std::size_t words = 0;
        for (char16_t c : units)
            words += FilterWord::Trie::IsSymbol(c) ? 0 : 1;
        benchmark::DoNotOptimize(words);
    }
    // Bytes are counted by the UTF-8 size even though the loop reads UTF-16 units, so the
    // throughput figures of all benchmarks here share one base.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * GetCorpus().text.size()));
}
BENCHMARK(BM_ClassifyOnly)->Unit(benchmark::kMillisecond);

void BM_FilterUtf16(benchmark::State& state) {
    LoadWords();
    const auto& units = GetCorpus().units;
    for (auto _ : state) {
        bool contains = false;
        auto out = Core::FilterWordManager::Filter(std::u16string_view(units), contains);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * GetCorpus().text.size()));
}
BENCHMARK(BM_FilterUtf16)->Unit(benchmark::kMillisecond);

// The same scan on each vector path this processor can run (the default above takes the best).
void BM_FilterUtf16OnPath(benchmark::State& state, FilterWord::VectorPath path) {
    // The limit has to be set before the scan and lifted after it, or benchmarks that run later
    // would keep the restricted path.
    FilterWord::LimitVectorPath(path);
    BM_FilterUtf16(state);
    FilterWord::UseVectorInstructions(true);
}
// The constant exists only to run this lambda during static initialisation, which registers the
// benchmarks before main starts.
const bool kPathsRegistered = [] {
    for (auto path :
         {FilterWord::VectorPath::Avx512, FilterWord::VectorPath::Avx2, FilterWord::VectorPath::Plain}) {
        // Skips paths above what the processor offers: with AVX2 as its best, the Avx512 entry is
        // passed over while Avx2 and Plain are registered.
        if (FilterWord::ProcessorVectorPath() < path) continue;
        // main refers to these benchmarks with the endings avx512, avx2 and plain, so the text
        // from VectorPathName has to agree with the names there.
        const std::string name = std::string("BM_FilterUtf16_") + FilterWord::VectorPathName(path);
        benchmark::RegisterBenchmark(name.c_str(), BM_FilterUtf16OnPath, path)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

void BM_FilterUtf8(benchmark::State& state) {
    LoadWords();
    const auto& text = GetCorpus().text;
    for (auto _ : state) {
        bool contains = false;
        auto out = Core::FilterWordManager::Filter(std::string_view(text), contains);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FilterUtf8)->Unit(benchmark::kMillisecond);

#ifdef QOV_HAVE_HYPERSCAN
// Returning 0 tells Hyperscan to go on; a non-zero value would end the scan at the first match.
// The context is the counter of the current iteration.
int OnMatch(unsigned int, unsigned long long, unsigned long long, unsigned int, void* context) {
    ++*static_cast<std::size_t*>(context);
    return 0;
}

// Compiling the database and allocating scratch space happen outside the timed loop. The scan only
// counts matches and builds no output text, while Filter returns one.
void BM_HyperscanLiterals(benchmark::State& state) {
    const auto& corpus = GetCorpus();
    std::vector<const char*> patterns;
    std::vector<std::size_t> lengths;
    std::vector<unsigned int> flags(corpus.words.size(), 0), ids(corpus.words.size());
    for (std::size_t i = 0; i < corpus.words.size(); ++i) {
        // The pointers refer into the static corpus, which outlives the compile call. Lengths are
        // passed separately, in bytes.
        patterns.push_back(corpus.words[i].data());
        lengths.push_back(corpus.words[i].size());
        ids[i] = static_cast<unsigned int>(i);
    }
    hs_database_t* database = nullptr;
    hs_compile_error_t* error = nullptr;
    // Literal compilation takes the words as plain bytes, not as expressions, and block mode
    // expects the whole text in one hs_scan call. On failure the benchmark is marked as skipped
    // with the message, and the error object is freed before returning.
    if (hs_compile_lit_multi(patterns.data(), flags.data(), ids.data(), lengths.data(),
                             static_cast<unsigned int>(patterns.size()), HS_MODE_BLOCK, nullptr, &database,
                             &error) != HS_SUCCESS) {
        state.SkipWithError(error ? error->message : "hs_compile_lit_multi failed");
        hs_free_compile_error(error);
        return;
    }
    // Scratch is working memory sized for this database. One is enough because the scans run one
    // after another.
    hs_scratch_t* scratch = nullptr;
    hs_alloc_scratch(database, &scratch);
    for (auto _ : state) {
        std::size_t matches = 0;
        hs_scan(database, corpus.text.data(), static_cast<unsigned int>(corpus.text.size()), 0, scratch,
                OnMatch, &matches);
        benchmark::DoNotOptimize(matches);
    }
    hs_free_scratch(scratch);
    hs_free_database(database);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.text.size()));
}
BENCHMARK(BM_HyperscanLiterals)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

// Not every run has all these names: the Hyperscan benchmark depends on QOV_HAVE_HYPERSCAN, and
// the ones for a vector path on the processor.
int main(int argc, char** argv) {
    return TextBench::Main(
        argc, argv,
        {{"BM_FilterUtf16", "BM_ClassifyOnly"},
         {"BM_FilterUtf8", "BM_ClassifyOnly"},
         {"BM_HyperscanLiterals", "BM_ClassifyOnly"},
         {"BM_FilterUtf16", "BM_HyperscanLiterals"},
         {"BM_FilterUtf16_avx512", "BM_HyperscanLiterals"},
         {"BM_FilterUtf16_avx2", "BM_HyperscanLiterals"},
         {"BM_FilterUtf16_plain", "BM_HyperscanLiterals"}},
        {{"BM_FilterUtf16_avx512", "BM_HyperscanLiterals", "word_filter_avx512_vs_hyperscan", 0.75},
         {"BM_FilterUtf16_avx2", "BM_HyperscanLiterals", "word_filter_avx2_vs_hyperscan", 0.75}});
}
