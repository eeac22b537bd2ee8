/*
 * Reads the comma-separated localisation text into one key-to-text map for each language, and
 * converts between language values and their header names. Parse takes the text through ReadLines,
 * splits the lines with SplitCells and gathers the rows before it builds a map. A fault in a line
 * is turned into the first column it spoils, so the column loop can keep the languages to its left
 * and stop there.
 */
#include "content/LocalizationTable.h"

#include <unordered_set>

namespace Core {

std::optional<LanguageType> ParseLanguageType(std::string_view name) {
    if (name == "Chinese") return LanguageType::Chinese;
    if (name == "English") return LanguageType::English;
    return std::nullopt;
}

std::string_view LanguageTypeName(LanguageType type) {
    switch (type) {
        case LanguageType::Chinese:
            return "Chinese";
        case LanguageType::English:
            return "English";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; ParseLanguageType
    // does not accept this name back.
    return "Unknown";
}

std::vector<std::string> LocalizationTable::ReadLines(std::string_view content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < content.size()) {
        const char c = content[i];
        if (c == '\n' || c == '\r') {
            lines.emplace_back(content.substr(start, i - start));
            // CR LF counts as one break: a, CR LF, LF, b gives "a", "" and "b". Stepping by one
            // there would add an empty line, which Parse rejects.
            i += (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < content.size()) lines.emplace_back(content.substr(start));
    return lines;
}

std::vector<std::string> LocalizationTable::SplitCells(std::string_view line) {
    // A comma splits when an even number of quotes follows it: count them from the right.
    std::size_t quotesAfter = 0;
    for (char c : line)
        if (c == '"') ++quotesAfter;
    std::vector<std::string> cells;
    std::size_t start = 0;
    // For a,"b,c",d the count starts at 2, so the first comma splits; it is 1 at the comma inside
    // the quotes, which stays, and 0 at the last, which splits. The cells are a, "b,c" and d.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            --quotesAfter;
        } else if (line[i] == ',' && quotesAfter % 2 == 0) {
            cells.emplace_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    cells.emplace_back(line.substr(start));
    return cells;
}

LocalizationTable::Result LocalizationTable::Parse(std::string_view content) {
    Result result;
    const std::vector<std::string> lines = ReadLines(content);
    if (lines.empty()) return result;
    if (lines[0].empty()) {
        result.error = "line 1 is empty";
        return result;
    }
    const std::vector<std::string> header = SplitCells(lines[0]);
    // Read as column after column: an empty line or a repeated key fails in the first column,
    // so no language completes; a line with fewer cells fails in the first column it lacks,
    // so the columns it does have complete first.
    std::vector<std::vector<std::string>> rows;
    rows.reserve(lines.size() - 1);
    std::unordered_set<std::string> keys;
    std::string lineError;
    std::size_t lineErrorColumn = header.size();  // the first column that fails on a line
    for (std::size_t n = 1; n < lines.size(); ++n) {
        const std::string lineNumber = std::to_string(n + 1);
        if (lineErrorColumn <= 1) break;  // reading already stops in the first column
        if (lines[n].empty()) {
            lineError = "line " + lineNumber + " is empty";
            lineErrorColumn = 1;
            break;
        }
        std::vector<std::string> cells = SplitCells(lines[n]);
        // With a header of three cells, a line of two sets the error column to 2, so column 1 can
        // still complete. Only a smaller count replaces it, so among equally short lines the first
        // is reported.
        if (cells.size() < header.size() && cells.size() < lineErrorColumn) {
            lineError = "line " + lineNumber + " has " + std::to_string(cells.size()) +
                        " cells, fewer than the header's " + std::to_string(header.size());
            lineErrorColumn = cells.size();
        }
        // SplitCells gives at least one cell, so cells[0] exists. A repeat overrides an earlier
        // short-line error, because it already fails in column 1.
        if (!keys.insert(cells[0]).second) {
            lineError = "line " + lineNumber + " repeats the key \"" + cells[0] + "\"";
            lineErrorColumn = 1;
            break;
        }
        // Short rows are stored too; the column loop returns at the error column before it would
        // index a cell they lack.
        rows.push_back(std::move(cells));
    }
    for (std::size_t column = 1; column < header.size(); ++column) {
        if (column >= lineErrorColumn) {
            result.error = lineError;
            return result;
        }
        const auto language = ParseLanguageType(header[column]);
        if (!language) {
            result.error = "header cell " + std::to_string(column + 1) + " \"" + header[column] +
                           "\" is not a language name";
            return result;
        }
        if (result.phrases.count(*language)) {
            result.error = "header cell " + std::to_string(column + 1) + " repeats the language \"" +
                           header[column] + "\"";
            return result;
        }
        Phrases phrases;
        phrases.reserve(rows.size());
        for (const auto& row : rows)
            phrases.emplace(row[0], row[column]);
        result.phrases.emplace(*language, std::move(phrases));
    }
    return result;
}

}  // namespace Core
