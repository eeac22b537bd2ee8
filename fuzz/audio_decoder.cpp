// Fuzzes the audio decoder (WAV and Ogg Vorbis): any bytes give a clip whose sample count is a
// whole number of frames within the cap, or an error text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/audio/AudioDecoder.h"

// stb_vorbis asks malloc for sizes read from a broken header and handles the null it gets back;
// let the sanitizer return null as the real allocator does instead of aborting.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

// On some broken streams stb_vorbis itself leaks one small setup allocation (the library's own
// error path, outside our code); only leaks from inside the library are ignored.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libstb.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto clip = Engine::AudioDecoder::Decode(bytes, &error);
    if (clip) {
        if (clip->channels < 1 || clip->channels > 8 || clip->frequency < 1) __builtin_trap();
        if (clip->samples.size() % static_cast<size_t>(clip->channels) != 0) __builtin_trap();
        if (clip->samples.size() > Engine::AudioDecoder::kMaxSamples) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
