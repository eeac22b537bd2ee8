/*
 * Builds clips either complete, from samples or encoded bytes, or pending, to be finished later.
 * Finished data enters through Complete, which sets the load state along with it.
 */
#include "engine/audio/AudioClip.h"

#include "engine/audio/AudioDecoder.h"

namespace Engine {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int channels, int frequency,
                                             std::vector<float> samples) {
    // Checked first because the trimming below divides by channels.
    if (channels < 1 || channels > 8 || frequency < 1 || frequency > 384000) {
        return nullptr;
    }
    auto data = std::make_shared<AudioClipData>();
    data->channels = channels;
    data->frequency = frequency;
    data->samples = std::move(samples);
    // Drops an incomplete last frame: 7 stereo samples become 6.
    data->samples.resize(data->samples.size() - data->samples.size() % static_cast<size_t>(channels));
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->Complete(std::move(data));
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::string_view bytes, std::string name, std::string* error) {
    auto data = AudioDecoder::Decode(bytes, error);
    if (!data) {
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->Complete(std::move(data));
    return clip;
}

// Holds no data yet, so length() is 0 until Complete supplies some.
std::shared_ptr<AudioClip> AudioClip::CreatePending(std::string name) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = std::move(name);
    clip->m_state = AudioDataLoadState::Loading;
    return clip;
}

float AudioClip::length() const {
    if (!m_data || m_data->frequency <= 0) {
        return 0;
    }
    // Counts frames, not samples: 22050 frames at 44100 Hz last 0.5 s, whatever the channel count.
    return static_cast<float>(static_cast<double>(m_data->frames()) / m_data->frequency);
}

void AudioClip::Complete(std::shared_ptr<const AudioClipData> data) {
    m_data = std::move(data);
    // Passing null is a valid way to end a load and marks it Failed.
    m_state = m_data ? AudioDataLoadState::Loaded : AudioDataLoadState::Failed;
}

}  // namespace Engine
