// Fuzzes the manifest reader: any input gives a manifest or an error, never a crash; a parsed
// manifest writes back to text that parses again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "packages/formats/Manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto manifest = Packages::Manifest::Parse(text);
    if (manifest) {
        for (const auto& asset : manifest->assets) {
            (void)manifest->FindAsset(asset.location);
            (void)manifest->PackagesFor(asset);
        }
        auto again = Packages::Manifest::Parse(manifest->ToText());
        if (!again) __builtin_trap();
    }
    return 0;
}
