// Localised look-ups per second through StringHelper.ToLanguage with a 5,000-entry table.
#include "TextBench.h"

#include <string>
#include <vector>

#include "content/LanguageManager.h"
#include "util/StringHelper.h"

namespace {

// Sets both the number of table rows and the point at which the look-ups wrap round to the first
// key.
constexpr int kEntries = 5000;

// Built once and returned by reference. LoadTable calls it first, so building the keys stays out
// of the timed loops.
const std::vector<std::string>& Keys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (int i = 0; i < kEntries; ++i)
            k.push_back("提示文本" + std::to_string(i) + "：{0}");
        return k;
    }();
    return keys;
}

void LoadTable() {
    static bool loaded = false;
    if (loaded) return;
    // The keys hold a full-width colon and no comma, so no cell needs quoting. Row 7 has its key
    // in the first two columns and "Hint text 7: {0}" under English.
    std::string table = "Key,Chinese,English\r\n";
    for (int i = 0; i < kEntries; ++i)
        table += Keys()[i] + "," + Keys()[i] + ",Hint text " + std::to_string(i) + ": {0}\r\n";
    Core::LanguageManager::LoadTable(table);
    Core::LanguageManager::ChangeLanguage(Core::LanguageType::English);
    loaded = true;
}

void BM_ToLanguageNoArguments(benchmark::State& state) {
    LoadTable();
    std::size_t i = 0;
    for (auto _ : state) {
        // Walks through the keys in order: i = 4999 takes the last one and i = 5000 the first
        // again.
        auto text = Core::StringHelper::ToLanguage(Keys()[i++ % kEntries]);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToLanguageNoArguments);

void BM_ToLanguageOneArgument(benchmark::State& state) {
    LoadTable();
    std::size_t i = 0;
    for (auto _ : state) {
        // Same look-up as above plus one argument for {0}, so the difference between the two is
        // the cost of the argument.
        auto text = Core::StringHelper::ToLanguage(Keys()[i++ % kEntries], 42);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToLanguageOneArgument);

void BM_ToLanguageMissingKey(benchmark::State& state) {
    LoadTable();
    for (auto _ : state) {
        // Every table key starts with the prefix from Keys(), which this text lacks, so the
        // look-up cannot find it.
        auto text = Core::StringHelper::ToLanguage("不在表里的文本");
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToLanguageMissingKey);

}  // namespace

int main(int argc, char** argv) {
    return TextBench::Main(argc, argv,
                           {{"BM_ToLanguageOneArgument", "BM_ToLanguageNoArguments"},
                            {"BM_ToLanguageMissingKey", "BM_ToLanguageNoArguments"}});
}
