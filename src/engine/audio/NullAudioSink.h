#pragma once
// NullAudioSink: renders the mixer on its own thread in real time (blocks of kBlockFrames,
// paced by the steady clock) and throws the sound away, so the audio clock, scheduled starts
// and voice ends behave as with a device. The thread holds no lock; the destructor stops and
// joins it (at most one block later).
#include <atomic>
#include <thread>
#include <vector>

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSink.h"

namespace Engine {

class NullAudioSink final : public AudioSink {
public:
    static constexpr int kBlockFrames = 256;
    explicit NullAudioSink(AudioMixer& mixer);
    ~NullAudioSink() override;
    NullAudioSink(const NullAudioSink&) = delete;
    NullAudioSink& operator=(const NullAudioSink&) = delete;
    AudioOutput kind() const override { return AudioOutput::Null; }

private:
    void Run();
    AudioMixer& m_mixer;
    std::vector<float> m_buffer;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace Engine
