#pragma once
// AudioDecoder: the one decoder of sound files for every layer (built-in resources, asset
// packages, downloads). WAV is read here; Ogg Vorbis goes through stb_vorbis.
//
// Safe on any thread. Bad or unsupported bytes return null and set *error to a reason (the
// caller adds where the bytes came from); decoded clips are capped at kMaxSamples values so a
// lying header cannot exhaust memory.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/audio/AudioClip.h"

namespace Engine::AudioDecoder {

inline constexpr std::size_t kMaxSamples = std::size_t{1} << 27;  // 512 MiB of floats

// WAV: RIFF/WAVE with a "fmt " and a "data" chunk; PCM 8/16/24/32-bit or IEEE float 32-bit,
// plain or extensible format tag; 1..8 channels.
std::shared_ptr<const AudioClipData> DecodeWav(std::string_view bytes, std::string* error);
// Ogg Vorbis, decoded to float.
std::shared_ptr<const AudioClipData> DecodeOgg(std::string_view bytes, std::string* error);
// "OggS" at the start selects Ogg Vorbis, anything else is read as WAV.
std::shared_ptr<const AudioClipData> Decode(std::string_view bytes, std::string* error);

}  // namespace Engine::AudioDecoder
