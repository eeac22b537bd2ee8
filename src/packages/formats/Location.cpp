/*
 * Checks and splits content paths as plain text, without touching the file system. Validate
 * returns the first rule a path breaks; Extension is built on StripExtension, so both agree on
 * where an extension starts.
 */
#include "packages/formats/Location.h"

#include <cctype>

namespace Packages::Location {

std::string Validate(std::string_view location) {
    if (location.empty()) return "location is empty";
    if (location.size() > 1024) return "location is longer than 1024 bytes";
    if (location.find('\0') != std::string_view::npos) return "location contains a NUL byte";
    if (location.find('\\') != std::string_view::npos) return "location contains a backslash";
    if (location.front() == '/') return "location is an absolute path";
    // Catches a drive prefix such as C:, which has no leading slash.
    if (location.size() >= 2 && location[1] == ':' && std::isalpha(static_cast<unsigned char>(location[0]))) {
        return "location is an absolute path";
    }
    size_t start = 0;
    // Runs while start equals the size too, so a trailing slash is caught: for "a/" the second
    // round starts at 2 and finds an empty segment.
    while (start <= location.size()) {
        size_t end = location.find('/', start);
        if (end == std::string_view::npos) end = location.size();
        std::string_view segment = location.substr(start, end - start);
        if (segment.empty()) return "location has an empty path segment";
        if (segment == "." || segment == "..") return "location contains a '.' or '..' segment";
        for (unsigned char c : segment) {
            if (c < 0x20) return "location contains a control character";
        }
        start = end + 1;
    }
    return {};
}

std::string StripExtension(std::string_view path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // The dot must lie inside the last segment and not begin it: "a.b/c" and "dir/.cfg" stay
    // whole, while "a.tar.gz" becomes "a.tar".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) || dot == 0 ||
        (slash != std::string_view::npos && dot == slash + 1)) {
        return std::string(path);
    }
    return std::string(path.substr(0, dot));
}

std::string Extension(std::string_view path) {
    std::string stripped = StripExtension(path);
    if (stripped.size() == path.size()) return {};
    std::string ext(path.substr(stripped.size()));
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace Packages::Location
