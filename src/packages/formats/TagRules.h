#pragma once
// Tag rules of a content folder: which download tag each location carries.
//
//   # comment
//   format 1
//   tag TextAsset/DLL/** buildin
//   tag Scene/Level1*    level1
//
// Patterns match locations; "*" matches within one path segment, "**" across segments. The
// first matching rule wins; a location no rule matches gets the tag "other".
#include <string>
#include <string_view>
#include <vector>

#include "packages/Result.h"

namespace Packages {

class TagRules {
public:
    static constexpr int kFormatVersion = 1;
    static Result<TagRules> Parse(std::string_view text);
    std::string TagFor(std::string_view location) const;
    static bool GlobMatch(std::string_view pattern, std::string_view text);

private:
    struct Rule {
        std::string pattern;
        std::string tag;
    };
    std::vector<Rule> m_rules;
};

}  // namespace Packages
