#pragma once
// Locations address content relative to the content root ("Assets/Bundles"): forward slashes,
// no root, no "." or ".." segment, no empty segment, no backslash, no NUL. Every mode checks a
// location with Validate before it touches a file, so no location can leave the content root.
#include <string>
#include <string_view>

namespace Packages::Location {

// Empty when the location is acceptable, else the reason it is refused.
std::string Validate(std::string_view location);
inline bool IsValid(std::string_view location) {
    return Validate(location).empty();
}
// The location with its last extension removed ("Config/a.txt" -> "Config/a").
std::string StripExtension(std::string_view path);
// The extension with its dot in lower case, or empty.
std::string Extension(std::string_view path);

}  // namespace Packages::Location
