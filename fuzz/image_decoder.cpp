// Fuzzes image decoding (PNG and the other formats stb_image reads): any bytes give a texture
// whose pixel count matches its size within the cap, or an error text.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/Texture2D.h"

// stb_image asks malloc for sizes read from a broken header and handles the null it gets back;
// let the sanitizer return null as the real allocator does instead of aborting.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto texture = Engine::Texture2D::Decode(std::span<const std::uint8_t>(data, size), &error);
    if (texture) {
        const int side = Engine::Texture2D::MAX_DECODED_SIDE;
        if (texture->width() < 1 || texture->height() < 1 || texture->width() > side ||
            texture->height() > side)
            __builtin_trap();
        if (texture->pixels().size() !=
            static_cast<size_t>(texture->width()) * static_cast<size_t>(texture->height()))
            __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();  // a failure always says why
    }
    return 0;
}
