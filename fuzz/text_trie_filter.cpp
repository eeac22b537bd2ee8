// Fuzzes the word tree: the first input line is a "、"-separated word list, the rest is text.
// The masked text must keep its length in UTF-16 units and differ from the input only by "*".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/FilterWord/Trie.h"
#include "util/StringHelper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view list = input.substr(0, newline);
    const std::string_view text =
        newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

    FilterWord::Trie trie;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = list.find("、", start);
        trie.AddWord(
            list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 3;
    }
    const std::u16string units = Core::StringHelper::ToUtf16(text);
    bool isContain = false;
    const std::u16string masked = trie.Filter(units, isContain);
    if (masked.size() != units.size()) std::abort();
    bool changed = false;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (masked[i] == units[i]) continue;
        if (masked[i] != u'*') std::abort();
        changed = true;
    }
    if (changed && !isContain) std::abort();
    (void)trie.Filter(text, isContain);  // the UTF-8 form must not crash either
    return 0;
}
