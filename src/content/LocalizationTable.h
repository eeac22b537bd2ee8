#pragma once
// LocalizationTable: the reader of the comma-separated "Localization" table.
//
// Format (docs/TEXT.md): lines end with LF, CR or CR LF (a final line break ends the last line
// and adds no empty line). The header's first cell is unused; each further cell names the
// language of its column. Every other line is a key followed by its texts. A line is split at
// each comma that is followed by an even number of double quotes up to its end; the quotes stay
// in the cell and nothing is trimmed or unescaped.
// Errors (an empty line, a line with fewer cells than the header, a repeated key, a header
// cell that is not a language name) stop reading at that point: the languages completed
// before it are kept and the error text says where it stopped. Pure functions, any thread.
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/LanguageType.h"

namespace Core {

class LocalizationTable {
public:
    using Phrases = std::unordered_map<std::string, std::string>;

    struct Result {
        std::map<LanguageType, Phrases> phrases;
        std::string error;  // empty when the whole table was read
    };

    static std::vector<std::string> ReadLines(std::string_view content);
    static std::vector<std::string> SplitCells(std::string_view line);
    static Result Parse(std::string_view content);
};

}  // namespace Core
