#pragma once
// AudioMixer: our own mixer. Voices (clip, volume, loop, position, stereo gains, pitch) are
// summed into 48 kHz stereo float blocks; the count of frames rendered so far is the audio
// clock (AudioSystem::dspTime() = SamplesRendered() / 48000).
//
// Threads: exactly one thread submits commands (the main thread, through AudioSystem) and
// exactly one thread renders at a time (the sink's audio thread, or the caller of an offline
// render). Commands cross through a lock-free single-producer/single-consumer queue and are
// applied at the start of the next Render call; what the render thread publishes (clock,
// commands applied, each voice's state and position) is read through atomics. Render takes no
// lock, never allocates and never frees: clip data stays alive on the main thread until
// CommandsProcessed() has passed the command that replaced it.
//
// Clips of any rate are resampled by linear interpolation (a clip at 48 kHz with pitch 1 is
// copied straight); mono clips feed both channels, clips with more than two channels give
// their first two. Gain changes ramp over one block so volume steps do not click.
#include <array>
#include <atomic>
#include <cstdint>

#include "engine/audio/AudioClip.h"
#include "engine/audio/SpscQueue.h"

namespace Engine {

inline constexpr int kAudioSampleRate = 48000;
inline constexpr int kAudioChannels = 2;

enum class AudioCommandType : std::uint8_t {
    SetClip,     // clip (may be null); stops the voice and rewinds it
    Play,        // sample >= 0: start at that clock sample; < 0: at once; rewinds the voice
    Stop,        // stops and rewinds
    Pause,       // keeps the position
    UnPause,     // a paused voice goes on playing at once
    SetVolume,   // a
    SetLoop,     // flag
    SetTime,     // value: position in seconds of the clip
    SetSpatial,  // a, b: left and right gain; c: pitch factor
    Release,     // back to the defaults, no clip
};

struct AudioCommand {
    AudioCommandType type = AudioCommandType::Stop;
    bool flag = false;
    std::int32_t voice = 0;
    const AudioClipData* clip = nullptr;
    double value = 0;
    std::int64_t sample = -1;
    float a = 0, b = 0, c = 0;
};

enum class VoiceState : std::uint8_t { Stopped = 0, Scheduled = 1, Playing = 2, Paused = 3 };

class AudioMixer {
public:
    static constexpr int kMaxVoices = 1024;
    static constexpr std::size_t kQueueCapacity = 8192;

    AudioMixer();

    // Producer thread: false when the queue is full (the caller keeps the command for later).
    bool TrySubmit(const AudioCommand& command) { return m_queue.TryPush(command); }

    // Render thread: applies queued commands, then writes `frames` stereo frames (interleaved
    // L, R) to out, overwriting it.
    void Render(float* out, int frames);

    // Any thread.
    std::uint64_t SamplesRendered() const { return m_samplesRendered.load(std::memory_order_acquire); }
    std::uint64_t CommandsProcessed() const { return m_commandsProcessed.load(std::memory_order_acquire); }
    VoiceState State(int voice) const {
        return static_cast<VoiceState>(
            m_publishedState[static_cast<size_t>(voice)].load(std::memory_order_relaxed));
    }
    // Position in frames of the voice's clip.
    double Position(int voice) const {
        return m_publishedPosition[static_cast<size_t>(voice)].load(std::memory_order_relaxed);
    }
    int ActiveVoices() const { return m_activeCount.load(std::memory_order_relaxed); }

private:
    struct Voice {
        const AudioClipData* clip = nullptr;
        double step = 1;  // clip frames per output frame at pitch 1
        double position = 0;
        float volume = 1;
        float gainLeft = 1, gainRight = 1, pitch = 1;
        float appliedLeft = 1, appliedRight = 1;  // gains at the end of the last block
        bool loop = false;
        VoiceState state = VoiceState::Stopped;
        std::int64_t startSample = 0;
        int activeIndex = -1;
    };

    void Apply(const AudioCommand& command);
    void SetState(int voice, VoiceState state);
    void Activate(int voice);
    void Deactivate(int voice);
    // Mixes `frames` frames of one voice into out; false when the voice reached its end.
    bool MixVoice(Voice& v, float* out, int frames);

    SpscQueue<AudioCommand, kQueueCapacity> m_queue;
    std::array<Voice, kMaxVoices> m_voices{};
    std::array<int, kMaxVoices> m_active{};
    int m_activeSize = 0;
    std::uint64_t m_clock = 0;
    std::uint64_t m_applied = 0;
    std::atomic<int> m_activeCount{0};
    std::atomic<std::uint64_t> m_samplesRendered{0};
    std::atomic<std::uint64_t> m_commandsProcessed{0};
    std::array<std::atomic<std::uint8_t>, kMaxVoices> m_publishedState{};
    std::array<std::atomic<double>, kMaxVoices> m_publishedPosition{};
};

}  // namespace Engine
