// Fuzzes the localisation table reader: any bytes give a result (maybe with an error), and
// every language kept has one text per key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "content/LocalizationTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto result = Core::LocalizationTable::Parse(input);
    std::size_t keys = 0;
    bool first = true;
    for (const auto& [language, phrases] : result.phrases) {
        if (!first && phrases.size() != keys) std::abort();  // every column covers the same keys
        keys = phrases.size();
        first = false;
    }
    for (const auto& line : Core::LocalizationTable::ReadLines(input))
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) std::abort();
    return 0;
}
