// Fuzzes the package file index reader: entries always lie inside the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "packages/formats/PackageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto index = Packages::PackageFileReader::ParseIndex(bytes, size);
    if (index) {
        for (const auto& e : index.Value()) {
            if (e.offset > size || e.size > size - e.offset) __builtin_trap();
        }
    }
    return 0;
}
