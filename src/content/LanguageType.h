#pragma once
// LanguageType: the languages of the "Localization" table and their exact names as the table's
// header writes them. Chinese is the source language. Pure functions, any thread; an unknown
// name gives none.
#include <cstdint>
#include <optional>
#include <string_view>

namespace Core {

// Languages of the localisation table; Chinese is the source language (texts are their own keys).
enum class LanguageType : std::int32_t { Chinese = 0, English = 1 };

// The enumerator of an exact name ("Chinese", "English"), or none.
std::optional<LanguageType> ParseLanguageType(std::string_view name);
std::string_view LanguageTypeName(LanguageType type);

}  // namespace Core
