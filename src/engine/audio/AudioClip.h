#pragma once
// AudioClip: decoded sound (PCM float samples, interleaved by channel) and its load state.
//
//   auto clip = Engine::AudioClip::Decode(bytes, "click", &error);  // WAV or Ogg Vorbis
//   source->SetClip(clip); source->Play();
//
// The samples live in an immutable AudioClipData that the mixer reads on the audio thread
// while the clip object itself stays on the main thread. A clip made with CreatePending
// (a download in progress) is Loading until Complete or Fail is called; its data is null and
// it plays as silence until then. Decoding is safe on any thread; the rest is main-thread only.
// Bad bytes give a null clip and an error text, never a crash.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Asset.h"

namespace Engine {

enum class AudioDataLoadState { Unloaded = 0, Loading = 1, Loaded = 2, Failed = 3 };

// Immutable once shared: the mixer holds raw pointers to it on the audio thread.
struct AudioClipData {
    int channels = 0;
    int frequency = 0;
    std::vector<float> samples;  // frames * channels values in [-1, 1]
    std::int64_t frames() const {
        return channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0;
    }
};

class AudioClip final : public Asset {
public:
    // A loaded clip from samples; channels 1..8, frequency 1..384000 (else null).
    static std::shared_ptr<AudioClip> Create(std::string name, int channels, int frequency,
                                             std::vector<float> samples);
    // Decodes WAV (PCM 8/16/24/32-bit, float 32-bit) or Ogg Vorbis, told apart by the header.
    static std::shared_ptr<AudioClip> Decode(std::string_view bytes, std::string name,
                                             std::string* error = nullptr);
    // A clip whose data is still on its way (loadState Loading).
    static std::shared_ptr<AudioClip> CreatePending(std::string name);

    int channels() const { return m_data ? m_data->channels : 0; }
    int frequency() const { return m_data ? m_data->frequency : 0; }
    int samples() const { return m_data ? static_cast<int>(m_data->frames()) : 0; }  // frames
    float length() const;                                                            // seconds
    AudioDataLoadState loadState() const { return m_state; }
    const std::shared_ptr<const AudioClipData>& data() const { return m_data; }

    // Ends a pending clip: Loaded with the data, or Failed.
    void Complete(std::shared_ptr<const AudioClipData> data);
    void Fail() { m_state = AudioDataLoadState::Failed; }

private:
    std::shared_ptr<const AudioClipData> m_data;
    AudioDataLoadState m_state = AudioDataLoadState::Unloaded;
};

}  // namespace Engine
