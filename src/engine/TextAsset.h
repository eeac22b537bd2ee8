#pragma once
// TextAsset: raw bytes of a content file, readable as UTF-8 text. The bytes are kept in a
// std::string, the form the package read gives them in, so a load moves them in without a copy
// (a 100,000-row config table is some 8 MB).
#include <string>

#include "engine/Asset.h"

namespace Engine {
class TextAsset final : public Asset {
public:
    std::string bytes;
    std::string text() const { return bytes; }
};
}  // namespace Engine
