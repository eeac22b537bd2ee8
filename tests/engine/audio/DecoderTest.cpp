// The one audio decoder: WAV encodings, bad files, and the sample clip decoded to the same
// samples as the reference tools (sox for WAV, the reference Vorbis decoder for Ogg).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/audio/AudioDecoder.h"
#include "support/EngineTest.h"

namespace {

using Engine::AudioDecoder::Decode;

// Hands Decode whole files as strings and compares the samples, or the refusal message, that come
// back. Wav assembles small 8000 Hz files through PutLe, so an encoding or a defect is a matter of
// arguments or of one edited byte. ReadAll loads clips and their reference output from disk, where
// the reference is raw sample data without a header. The WAV clip has to match byte for byte, the
// Ogg clip within one 16-bit step.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Appends the low bytes of value, least significant first, whatever the host's byte order. Higher
// bytes are dropped, which is how a sign-extended sample is cut to 24 bits: -4194304 is 0xFFC00000
// and is written as 00 00 C0.
void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// A WAV file with the given format tag, bit depth, channels and raw data bytes.
std::string Wav(int format, int bits, int channels, const std::string& data, bool extensible = false) {
    std::string fmt;
    // 0xFFFE marks the extensible layout, in which the real format tag moves to the start of the
    // subformat GUID further down.
    PutLe(fmt, extensible ? 0xFFFE : static_cast<uint32_t>(format), 2);
    PutLe(fmt, static_cast<uint32_t>(channels), 2);
    PutLe(fmt, 8000, 4);
    // Bytes per second, then bytes per frame: 16-bit stereo gives 32000 and 4.
    PutLe(fmt, static_cast<uint32_t>(8000 * channels * bits / 8), 4);
    PutLe(fmt, static_cast<uint32_t>(channels * bits / 8), 2);
    PutLe(fmt, static_cast<uint32_t>(bits), 2);
    if (extensible) {
        // The extension is 22 bytes long: 2 for the valid bits, 4 for the channel mask and 16 for
        // the GUID, whose first 2 bytes are the tag.
        PutLe(fmt, 22, 2);
        PutLe(fmt, static_cast<uint32_t>(bits), 2);
        PutLe(fmt, 0, 4);
        PutLe(fmt, static_cast<uint32_t>(format), 2);
        // The explicit length keeps the zero bytes; without it the string would end at the first
        // one.
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string body = "WAVE";
    body += "fmt ";
    PutLe(body, static_cast<uint32_t>(fmt.size()), 4);
    body += fmt;
    body += "LIST";  // an unknown chunk with an odd size and its pad byte is skipped
    PutLe(body, 3, 4);
    // The length of 4 makes the zero pad byte part of the string, although the chunk's size field
    // says 3.
    body += std::string("abc\0", 4);
    body += "data";
    PutLe(body, static_cast<uint32_t>(data.size()), 4);
    body += data;
    std::string file = "RIFF";
    // The RIFF size counts what follows the size field, "WAVE" included, so the body has to be
    // complete before the header is written.
    PutLe(file, static_cast<uint32_t>(body.size()), 4);
    return file + body;
}

TEST(AudioDecoderTest, WavEncodingsDecodeToTheSameLevels) {
    std::string pcm8, pcm16, pcm24, pcm32, flt;
    for (float v : {0.5f, -0.5f}) {
        // 8-bit WAV samples are unsigned with silence at 128, so 0.5 becomes 192 and -0.5 becomes
        // 64.
        pcm8.push_back(static_cast<char>(static_cast<int>(128 + v * 128)));
        // The cast goes through a signed type because converting a negative float straight to
        // unsigned is undefined. -0.5 becomes -16384, written as 00 C0.
        PutLe(pcm16, static_cast<uint32_t>(static_cast<int16_t>(v * 32768)), 2);
        PutLe(pcm24, static_cast<uint32_t>(static_cast<int32_t>(v * 8388608)), 3);
        PutLe(pcm32, static_cast<uint32_t>(static_cast<int32_t>(v * 2147483648.0)), 4);
        uint32_t raw = 0;
        std::memcpy(&raw, &v, 4);
        PutLe(flt, raw, 4);
    }
    struct Case {
        const char* name;
        std::string file;
    };
    // The stereo case reuses the two mono samples as one frame, left 0.5 and right -0.5. The
    // expected samples stay the same and only the frame count drops to 1.
    const Case cases[] = {
        {"pcm 8", Wav(1, 8, 1, pcm8)},           {"pcm 16", Wav(1, 16, 1, pcm16)},
        {"pcm 24", Wav(1, 24, 1, pcm24)},        {"pcm 32", Wav(1, 32, 1, pcm32)},
        {"float 32", Wav(3, 32, 1, flt)},        {"extensible pcm 16", Wav(1, 16, 1, pcm16, true)},
        {"stereo pcm 16", Wav(1, 16, 2, pcm16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto data = Decode(c.file, &error);
        ASSERT_TRUE(data) << error;
        EXPECT_EQ(data->frequency, 8000);
        ASSERT_EQ(data->samples.size(), 2u);
        EXPECT_FLOAT_EQ(data->samples[0], 0.5f);
        EXPECT_FLOAT_EQ(data->samples[1], -0.5f);
        EXPECT_EQ(data->frames(), data->channels == 2 ? 1 : 2);
    }
}

TEST(AudioDecoderTest, BadFilesGiveAReasonAndNoClip) {
    const std::string good = Wav(1, 16, 1, std::string(4, '\0'));
    // Cuts right before the "data" id, so the fmt and LIST chunks stay whole.
    std::string noData = good.substr(0, good.find("data"));
    std::string pastEnd = good;
    // Offset 16 follows four fields of four bytes: "RIFF", its size, "WAVE" and "fmt ". The low
    // size byte goes from 16 to 127 in a file of 60 bytes.
    pastEnd[16] = '\x7F';  // fmt chunk size far past the end
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // Each reason is a fragment searched for within the message, so the text around it may vary.
    const Case cases[] = {
        {"empty", "", "not a RIFF/WAVE file"},
        {"other file", "PK\x03\x04 an archive", "not a RIFF/WAVE file"},
        {"no data chunk", noData, "needs a fmt and a data chunk"},
        {"chunk past the end", pastEnd, "runs past the end"},
        {"no channels", Wav(1, 16, 0, std::string(4, '\0')), "channel count or rate"},
        {"adpcm", Wav(2, 4, 1, std::string(4, '\0')), "is not supported"},
        {"float 64", Wav(3, 64, 1, std::string(16, '\0')), "is not supported"},
        {"ogg header only", std::string("OggS\0\x02garbage", 13), "Ogg page 0 is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(Decode(c.bytes, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(AudioDecoderTest, SampleWavMatchesSox) {
    const std::string wav = ReadAll(QovTest::SampleDir() / "content/Assets/Bundles/Audio/click.wav");
    const std::string reference = ReadAll(std::filesystem::path(QOV_AUDIO_REFERENCE_DIR) / "click.wav.f32");
    std::string error;
    auto data = Decode(wav, &error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->channels, 1);
    EXPECT_EQ(data->frequency, 22050);
    // The reference holds 32-bit floats. Equal sizes are required first because memcmp reads that
    // many bytes from both buffers.
    ASSERT_EQ(data->samples.size() * sizeof(float), reference.size());
    EXPECT_EQ(std::memcmp(data->samples.data(), reference.data(), reference.size()), 0)
        << "every sample is exactly sox's";
}

TEST(AudioDecoderTest, SampleOggMatchesTheReferenceDecoder) {
    const std::string ogg = ReadAll(std::filesystem::path(QOV_AUDIO_REFERENCE_DIR) / "click.ogg");
    const std::string reference = ReadAll(std::filesystem::path(QOV_AUDIO_REFERENCE_DIR) / "click.ogg.s16");
    std::string error;
    auto data = Decode(ogg, &error);
    ASSERT_TRUE(data) << error;
    EXPECT_EQ(data->channels, 1);
    EXPECT_EQ(data->frequency, 22050);
    // Two reference bytes per sample; this also keeps the index 2 * i + 1 below in range.
    ASSERT_EQ(data->samples.size() * 2, reference.size()) << "the same number of samples";
    int worst = 0;
    double energy = 0;
    for (size_t i = 0; i < data->samples.size(); ++i) {
        // Joins two little-endian bytes. Going through unsigned char keeps a byte of 0x80 or more
        // from being sign-extended over its neighbour: 00 C0 gives 0xC000, which is -16384.
        const auto ref = static_cast<int16_t>(
            static_cast<uint16_t>(static_cast<unsigned char>(reference[2 * i])) |
            static_cast<uint16_t>(static_cast<unsigned char>(reference[2 * i + 1]) << 8));
        // The upper clamp turns 1.0 into 32767, the largest 16-bit value, while -1.0 still reaches
        // -32768.
        const long ours = std::lround(std::clamp(data->samples[i], -1.0f, 32767.0f / 32768.0f) * 32768.0f);
        worst = std::max(worst, static_cast<int>(std::abs(ours - ref)));
        energy += std::fabs(ref);
    }
    EXPECT_LE(worst, 1) << "within one 16-bit step of the reference everywhere";
    EXPECT_GT(energy, 1000.0) << "the clip is not silence";

    // Damaged copies are refused before the Vorbis decoder reads them.
    std::string flipped = ogg;
    // Flips one bit and keeps the length, so the damage has to be found from the content.
    flipped[ogg.size() / 2] = static_cast<char>(flipped[ogg.size() / 2] ^ 0x10);
    const std::pair<std::string, const char*> damaged[] = {
        {flipped, "fails its checksum"},
        {ogg.substr(0, ogg.size() - 7), "is cut off"},
        {ogg + "tail", "is damaged"},
    };
    for (const auto& [bytes, reason] : damaged) {
        EXPECT_FALSE(Decode(bytes, &error));
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

}  // namespace
