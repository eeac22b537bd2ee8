/*
 * Turns the bytes of a sound file into interleaved float samples plus a channel count and rate.
 * Decode picks the format from the first four bytes. DecodeWav walks the chunks, checks the format
 * once the walk is over, and converts sample by sample through ReadSample; DecodeOgg first has
 * OggPagesIntact verify the whole stream, then pulls blocks from stb_vorbis. Failures go through
 * Fail, which stores the reason and returns null, and the functions share no mutable state.
 */
#include "engine/audio/AudioDecoder.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace Engine::AudioDecoder {
namespace {

constexpr int kFormatPcm = 1;
constexpr int kFormatFloat = 3;
constexpr int kFormatExtensible = 0xFFFE;

// Reads n bytes (at most 4) as a little-endian number on any host: 80 BB 00 00 gives 0x80 + 0xBB *
// 256 = 48000. The cast to unsigned char keeps bytes above 0x7F from sign-extending into the
// higher bits. There is no bounds check here, so callers must first make sure that at + n lies
// within b.
uint32_t Le(std::string_view b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        v |= uint32_t(static_cast<unsigned char>(b[at + static_cast<size_t>(i)])) << (8 * i);
    }
    return v;
}

std::shared_ptr<const AudioClipData> Fail(std::string* error, std::string reason) {
    if (error) {
        *error = std::move(reason);
    }
    return nullptr;
}

// One sample of the data chunk at byte offset at, as float in [-1, 1].
float ReadSample(std::string_view data, size_t at, int format, int bits) {
    if (format == kFormatFloat) {
        float f = 0;
        // Going through Le and memcpy gives the right bits whatever the host's byte order. The
        // value is returned as stored, without clamping.
        const uint32_t raw = Le(data, at, 4);
        std::memcpy(&f, &raw, 4);
        return f;
    }
    switch (bits) {
        case 8:
            // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -1, 128 becomes 0 and
            // 255 becomes about 0.992.
            return (static_cast<float>(static_cast<unsigned char>(data[at])) - 128.0f) / 128.0f;
        case 16:
            return static_cast<float>(static_cast<int16_t>(Le(data, at, 2))) / 32768.0f;
        case 24: {
            // Moves the 24-bit sign bit up to bit 31 and shifts back to copy it downwards: FF FF
            // FF becomes 0xFFFFFF00, then -1. Without this, negative samples would read as large
            // positive ones.
            const int32_t v = static_cast<int32_t>(Le(data, at, 3) << 8) >> 8;
            return static_cast<float>(v) / 8388608.0f;
        }
        default:
            return static_cast<float>(static_cast<double>(static_cast<int32_t>(Le(data, at, 4))) /
                                      2147483648.0);
    }
}

// CRC-32 of Ogg pages: polynomial 0x04C11DB7, no reflection, initial value and final xor 0.
constexpr std::array<uint32_t, 256> MakeOggCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        // The byte enters at the top because this CRC runs from the highest bit down. For i = 1
        // the set bit reaches bit 31 after seven shifts and the eighth folds in the polynomial, so
        // table[1] is 0x04C11DB7.
        uint32_t r = i << 24;
        for (int k = 0; k < 8; ++k)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kOggCrc = MakeOggCrcTable();

// Walks every page of an Ogg stream and checks its layout and checksum, so damaged bytes are
// refused here before the Vorbis decoder reads them.
bool OggPagesIntact(std::string_view b, std::string* error) {
    size_t pos = 0;
    int pages = 0;
    while (pos < b.size()) {
        // pos never passes b.size(), so the subtraction cannot wrap. The 27 bytes are the fixed
        // page header, and checking them first makes the reads at offsets 4, 22 and 26 valid.
        // Stray bytes after the last page fail here too.
        if (b.size() - pos < 27 || b.substr(pos, 4) != "OggS" || b[pos + 4] != 0) {
            Fail(error, "Ogg page " + std::to_string(pages) + " is damaged");
            return false;
        }
        const size_t segments = static_cast<unsigned char>(b[pos + 26]);
        if (b.size() - pos < 27 + segments) {
            Fail(error, "Ogg page " + std::to_string(pages) + " is cut off");
            return false;
        }
        // The segment table holds one length byte per segment, and the body is their sum: entries
        // 255, 255 and 10 mean 520 bytes, so the page is 27 + 3 + 520 = 550 bytes long.
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += static_cast<unsigned char>(b[pos + 27 + i]);
        const size_t length = 27 + segments + body;
        if (b.size() - pos < length) {
            Fail(error, "Ogg page " + std::to_string(pages) + " is cut off");
            return false;
        }
        uint32_t crc = 0;
        for (size_t i = 0; i < length; ++i) {
            // The checksum was computed with its own field, bytes 22 to 25, set to zero, so those
            // bytes count as zero here.
            const auto byte = (i >= 22 && i < 26) ? 0u : static_cast<unsigned char>(b[pos + i]);
            crc = (crc << 8) ^ kOggCrc[((crc >> 24) ^ byte) & 0xFF];
        }
        if (crc != Le(b, pos + 22, 4)) {
            Fail(error, "Ogg page " + std::to_string(pages) + " fails its checksum");
            return false;
        }
        pos += length;
        ++pages;
    }
    return true;
}

}  // namespace

std::shared_ptr<const AudioClipData> DecodeWav(std::string_view b, std::string* error) {
    if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") {
        return Fail(error, "not a RIFF/WAVE file");
    }
    size_t pos = 12;
    int format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    std::string_view data;
    bool haveFmt = false, haveData = false;
    // Chunks may come in any order and unknown ones are skipped; if one repeats, the last wins.
    // The size in the RIFF header is not consulted.
    while (pos + 8 <= b.size()) {
        const std::string_view id = b.substr(pos, 4);
        const uint32_t size = Le(b, pos + 4, 4);
        pos += 8;
        if (size > b.size() - pos) {
            // Streaming writers leave the data size at its maximum: take what is there.
            if (id != "data") {
                return Fail(error, "WAV chunk '" + std::string(id) + "' runs past the end of the file");
            }
            data = b.substr(pos);
            haveData = true;
            break;
        }
        if (id == "fmt ") {
            if (size < 16) {
                return Fail(error, "WAV fmt chunk is too short");
            }
            // The byte rate and block align at offsets 8 to 13 are ignored; the frame size is
            // worked out below from bits and channels, so the two cannot disagree.
            format = static_cast<int>(Le(b, pos, 2));
            channels = static_cast<int>(Le(b, pos + 2, 2));
            rate = Le(b, pos + 4, 4);
            bits = static_cast<int>(Le(b, pos + 14, 2));
            if (format == kFormatExtensible) {
                if (size < 40) {
                    return Fail(error, "WAV extensible fmt chunk is too short");
                }
                format = static_cast<int>(Le(b, pos + 24, 2));  // first two bytes of the sub-format GUID
            }
            haveFmt = true;
        } else if (id == "data") {
            data = b.substr(pos, size);
            haveData = true;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 6. A missing final pad byte
        // puts pos one past the end, which the loop condition handles.
        pos += size + (size & 1);
    }
    if (!haveFmt || !haveData) {
        return Fail(error, "WAV file needs a fmt and a data chunk");
    }
    if (channels < 1 || channels > 8 || rate < 1 || rate > 384000) {
        return Fail(error, "WAV channel count or rate is out of range");
    }
    const bool pcm = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = format == kFormatFloat && bits == 32;
    if (!pcm && !flt) {
        return Fail(error, "WAV encoding " + std::to_string(format) + "/" + std::to_string(bits) +
                               " bits is not supported");
    }
    const size_t bytesPerSample = static_cast<size_t>(bits / 8);
    const size_t frameBytes = bytesPerSample * static_cast<size_t>(channels);
    // The checks above make frameBytes at least 1. An incomplete last frame is dropped: 10 bytes
    // of 16-bit stereo are 10 / 4 = 2 frames. An empty data chunk gives a clip without samples,
    // not an error.
    const size_t frames = data.size() / frameBytes;
    if (frames * static_cast<size_t>(channels) > kMaxSamples) {
        return Fail(error, "WAV file is too long");
    }
    auto clip = std::make_shared<AudioClipData>();
    clip->channels = channels;
    clip->frequency = static_cast<int>(rate);
    clip->samples.resize(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < clip->samples.size(); ++i) {
        clip->samples[i] = ReadSample(data, i * bytesPerSample, format, bits);
    }
    return clip;
}

std::shared_ptr<const AudioClipData> DecodeOgg(std::string_view b, std::string* error) {
    if (b.size() < 4 || b.substr(0, 4) != "OggS") {
        return Fail(error, "not an Ogg file");
    }
    // stb_vorbis takes the length as an int, so a larger size would be mangled by the cast below.
    if (b.size() > INT_MAX) {
        return Fail(error, "Ogg file is too large");
    }
    if (!OggPagesIntact(b, error)) {
        return nullptr;
    }
    int vorbisError = 0;
    // The decoder reads straight from b, which must stay alive until stb_vorbis_close. Each return
    // after a successful open closes it first.
    stb_vorbis* vorbis = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(b.data()),
                                                static_cast<int>(b.size()), &vorbisError, nullptr);
    if (!vorbis) {
        return Fail(error, "cannot decode the Ogg Vorbis stream (error " + std::to_string(vorbisError) + ")");
    }
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis);
    if (info.channels < 1 || info.channels > 8 || info.sample_rate < 1 || info.sample_rate > 384000) {
        stb_vorbis_close(vorbis);
        return Fail(error, "Ogg Vorbis channel count or rate is out of range");
    }
    auto clip = std::make_shared<AudioClipData>();
    clip->channels = info.channels;
    clip->frequency = static_cast<int>(info.sample_rate);
    const size_t announced = stb_vorbis_stream_length_in_samples(vorbis);
    // The announced length is just a hint for reserving memory. If it is over the cap nothing is
    // reserved, and the loop below enforces the limit on samples really decoded.
    if (announced * static_cast<size_t>(info.channels) <= kMaxSamples) {
        clip->samples.reserve(announced * static_cast<size_t>(info.channels));
    }
    float buffer[4096];
    // Rounds the buffer down to whole frames: for 6 channels, 4096 / 6 * 6 = 4092 floats. The call
    // below takes a count of floats but returns frames per channel.
    const int chunk = 4096 / info.channels * info.channels;
    for (;;) {
        const int frames = stb_vorbis_get_samples_float_interleaved(vorbis, info.channels, buffer, chunk);
        if (frames <= 0) {
            break;
        }
        const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(info.channels);
        if (clip->samples.size() + count > kMaxSamples) {
            stb_vorbis_close(vorbis);
            return Fail(error, "Ogg Vorbis stream is too long");
        }
        clip->samples.insert(clip->samples.end(), buffer, buffer + count);
    }
    stb_vorbis_close(vorbis);
    if (clip->samples.empty()) {
        return Fail(error, "Ogg Vorbis stream holds no samples");
    }
    return clip;
}

std::shared_ptr<const AudioClipData> Decode(std::string_view bytes, std::string* error) {
    return bytes.substr(0, 4) == "OggS" ? DecodeOgg(bytes, error) : DecodeWav(bytes, error);
}

}  // namespace Engine::AudioDecoder
