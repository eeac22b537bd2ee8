/*
 * Tries each ".lua:" in turn, widening back over path characters and forward over digits, and
 * returns the first with both a path and a line.
 */
#include "script/ScriptLocation.h"

#include <cctype>

namespace Script {

namespace {
bool IsPathChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '/' || c == '-';
}
}  // namespace

std::string FindScriptLocation(std::string_view text) {
    for (std::size_t at = text.find(".lua:"); at != std::string_view::npos; at = text.find(".lua:", at + 1)) {
        std::size_t begin = at;
        while (begin > 0 && IsPathChar(text[begin - 1]))
            --begin;
        std::size_t end = at + 5;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        // A bare ".lua:7" has no path and "a.lua:x" no digits, so the search goes on.
        if (begin < at && end > at + 5) return std::string(text.substr(begin, end - begin));
    }
    return {};
}

}  // namespace Script
