/*
 * Assigns a tag to a location from an ordered list of glob rules. Parsing turns the text into
 * rules line by line and stops at the first bad line; lookup tries the patterns in file order.
 */
#include "packages/formats/TagRules.h"

#include <sstream>

namespace Packages {

bool TagRules::GlobMatch(std::string_view p, std::string_view t) {
    if (p.empty()) return t.empty();
    // Tested before the single star, since "**" may cross '/' and "*" may not.
    if (p.size() >= 2 && p[0] == '*' && p[1] == '*') {
        std::string_view rest = p.substr(2);
        for (size_t i = 0; i <= t.size(); ++i) {
            if (GlobMatch(rest, t.substr(i))) return true;
        }
        return false;
    }
    if (p[0] == '*') {
        std::string_view rest = p.substr(1);
        for (size_t i = 0; i <= t.size(); ++i) {
            if (GlobMatch(rest, t.substr(i))) return true;
            if (i < t.size() && t[i] == '/') break;
        }
        return false;
    }
    return !t.empty() && (p[0] == '?' ? t[0] != '/' : p[0] == t[0]) && GlobMatch(p.substr(1), t.substr(1));
}

Result<TagRules> TagRules::Parse(std::string_view text) {
    using R = Result<TagRules>;
    TagRules rules;
    std::istringstream in{std::string(text)};
    std::string line;
    int lineNo = 0;
    bool sawFormat = false;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string keyword;
        // Only a leading '#' makes a comment; after a complete tag rule it counts as an extra word
        // and fails.
        if (!(words >> keyword) || keyword[0] == '#') continue;
        std::string a, b, extra;
        words >> a >> b >> extra;
        std::string where = "tag rules line " + std::to_string(lineNo) + ": ";
        if (keyword == "format") {
            if (a != std::to_string(kFormatVersion) || !b.empty())
                return R::Fail(where + "unsupported format " + a);
            sawFormat = true;
        } else if (keyword == "tag") {
            if (a.empty() || b.empty() || !extra.empty())
                return R::Fail(where + "expected: tag <pattern> <tag>");
            rules.m_rules.push_back({a, b});
        } else {
            return R::Fail(where + "unknown keyword " + keyword);
        }
    }
    // The format line is required but may stand anywhere.
    if (!sawFormat) return R::Fail("tag rules need a \"format 1\" line");
    return rules;
}

std::string TagRules::TagFor(std::string_view location) const {
    // The first match wins, so specific patterns must precede general ones.
    for (const Rule& r : m_rules) {
        if (GlobMatch(r.pattern, location)) return r.tag;
    }
    return "other";
}

}  // namespace Packages
