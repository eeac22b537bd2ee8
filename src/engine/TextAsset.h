#pragma once
// TextAsset: raw bytes of a content file, readable as UTF-8 text.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Asset.h"

namespace Engine {
class TextAsset final : public Asset {
public:
    std::vector<std::uint8_t> bytes;
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};
}  // namespace Engine
