#pragma once
// SdlAudioSink: the sound device through SDL2's audio, 48 kHz stereo float, 256-frame
// callbacks. SDL's audio thread calls the mixer's Render directly. Open returns null with a
// reason when no device opens (no sound server, a headless machine); callers fall back to the
// null sink. The destructor closes the device and joins SDL's thread.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSink.h"

namespace Engine {

class SdlAudioSink final : public AudioSink {
public:
    static std::unique_ptr<SdlAudioSink> Open(AudioMixer& mixer, std::string* error);
    ~SdlAudioSink() override;
    SdlAudioSink(const SdlAudioSink&) = delete;
    SdlAudioSink& operator=(const SdlAudioSink&) = delete;
    AudioOutput kind() const override { return AudioOutput::Device; }

private:
    SdlAudioSink(AudioMixer& mixer) : m_mixer(mixer) {}
    static void Callback(void* user, std::uint8_t* stream, int length);
    AudioMixer& m_mixer;
    std::uint32_t m_device = 0;
};

}  // namespace Engine
