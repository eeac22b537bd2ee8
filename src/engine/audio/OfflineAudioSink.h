#pragma once
// OfflineAudioSink: no thread and no device; the clock stands still until the caller renders.
// Render produces the given number of frames in blocks of kBlockFrames (the device's block
// size), calling beforeBlock ahead of each one so commands queued meanwhile take effect at a
// block boundary, as they would with a device. Used by tests to listen to what was played.
#include <functional>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSink.h"

namespace Engine {

class OfflineAudioSink final : public AudioSink {
public:
    static constexpr int kBlockFrames = 256;
    explicit OfflineAudioSink(AudioMixer& mixer) : m_mixer(mixer) {}
    AudioOutput kind() const override { return AudioOutput::Offline; }
    // out holds frames * 2 floats (interleaved left, right).
    void Render(float* out, int frames, const std::function<void()>& beforeBlock) {
        for (int done = 0; done < frames;) {
            const int n = frames - done < kBlockFrames ? frames - done : kBlockFrames;
            if (beforeBlock) {
                beforeBlock();
            }
            m_mixer.Render(out + static_cast<std::ptrdiff_t>(done) * kAudioChannels, n);
            done += n;
        }
    }

private:
    AudioMixer& m_mixer;
};

}  // namespace Engine
