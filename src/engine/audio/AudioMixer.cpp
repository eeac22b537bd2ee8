/*
 * Mixes the playing voices into stereo blocks on the render thread. Render drains the command
 * queue through Apply, clears the output, lets MixVoice add each active voice to it and then
 * advances the clock. m_active lists the voices that are playing or scheduled, so idle ones cost
 * nothing per block, and each voice's activeIndex points back into that list. The voices belong to
 * the render thread; other threads see the atomic copies published beside them.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine {

AudioMixer::AudioMixer() {
    for (auto& s : m_publishedState) {
        s.store(static_cast<std::uint8_t>(VoiceState::Stopped), std::memory_order_relaxed);
    }
    for (auto& p : m_publishedPosition) {
        p.store(0, std::memory_order_relaxed);
    }
}

// Changes the render thread's state and its published copy together; writing v.state alone would
// leave State() out of date.
void AudioMixer::SetState(int voice, VoiceState state) {
    m_voices[static_cast<size_t>(voice)].state = state;
    m_publishedState[static_cast<size_t>(voice)].store(static_cast<std::uint8_t>(state),
                                                       std::memory_order_relaxed);
}

void AudioMixer::Activate(int voice) {
    Voice& v = m_voices[static_cast<size_t>(voice)];
    if (v.activeIndex >= 0) {
        return;
    }
    v.activeIndex = m_activeSize;
    m_active[static_cast<size_t>(m_activeSize++)] = voice;
}

void AudioMixer::Deactivate(int voice) {
    Voice& v = m_voices[static_cast<size_t>(voice)];
    if (v.activeIndex < 0) {
        return;
    }
    // Removes in constant time by moving the last entry into the gap, so the order of m_active is
    // not kept. If the voice is itself the last entry, the two writes below touch its own slot,
    // and activeIndex must therefore be set to -1 after them.
    const int last = m_active[static_cast<size_t>(--m_activeSize)];
    m_active[static_cast<size_t>(v.activeIndex)] = last;
    m_voices[static_cast<size_t>(last)].activeIndex = v.activeIndex;
    v.activeIndex = -1;
}

void AudioMixer::Apply(const AudioCommand& c) {
    if (c.voice < 0 || c.voice >= kMaxVoices) {
        return;
    }
    Voice& v = m_voices[static_cast<size_t>(c.voice)];
    auto rewind = [&] {
        v.position = 0;
        m_publishedPosition[static_cast<size_t>(c.voice)].store(0, std::memory_order_relaxed);
    };
    switch (c.type) {
        case AudioCommandType::SetClip:
            Deactivate(c.voice);
            SetState(c.voice, VoiceState::Stopped);
            // An empty clip counts as no clip. MixVoice relies on at least one frame: with none,
            // its copy loop would never advance.
            v.clip = c.clip && c.clip->frames() > 0 ? c.clip : nullptr;
            // A 44100 Hz clip moves 44100 / 48000 = 0.91875 clip frames per output frame.
            v.step = v.clip ? static_cast<double>(v.clip->frequency) / kAudioSampleRate : 1.0;
            rewind();
            break;
        case AudioCommandType::Play:
            rewind();
            if (!v.clip) {
                Deactivate(c.voice);
                SetState(c.voice, VoiceState::Stopped);
                break;
            }
            v.startSample = c.sample;
            SetState(c.voice, c.sample >= 0 ? VoiceState::Scheduled : VoiceState::Playing);
            v.appliedLeft = v.volume * v.gainLeft;  // a fresh start does not ramp up from the last level
            v.appliedRight = v.volume * v.gainRight;
            Activate(c.voice);
            break;
        case AudioCommandType::Stop:
            Deactivate(c.voice);
            SetState(c.voice, VoiceState::Stopped);
            rewind();
            break;
        case AudioCommandType::Pause:
            // A scheduled voice can be paused as well; UnPause then makes it Playing, so its start
            // time no longer counts.
            if (v.state == VoiceState::Playing || v.state == VoiceState::Scheduled) {
                Deactivate(c.voice);
                SetState(c.voice, VoiceState::Paused);
            }
            break;
        case AudioCommandType::UnPause:
            if (v.state == VoiceState::Paused) {
                SetState(c.voice, VoiceState::Playing);
                Activate(c.voice);
            }
            break;
        case AudioCommandType::SetVolume:
            v.volume = std::clamp(c.a, 0.0f, 1.0f);
            break;
        case AudioCommandType::SetLoop:
            v.loop = c.flag;
            break;
        case AudioCommandType::SetTime:
            if (v.clip) {
                const double frames = static_cast<double>(v.clip->frames());
                // Keeps the position strictly below the frame count, since MixVoice reads the
                // frame at the position before it tests for the end. In a 44100 Hz clip, 2 seconds
                // is frame 88200. Without a clip the command is ignored, not remembered.
                v.position = std::clamp(c.value * v.clip->frequency, 0.0, std::nextafter(frames, 0.0));
                m_publishedPosition[static_cast<size_t>(c.voice)].store(v.position,
                                                                        std::memory_order_relaxed);
            }
            break;
        case AudioCommandType::SetSpatial:
            v.gainLeft = c.a;
            v.gainRight = c.b;
            // A pitch of zero or less becomes 1, so the step stays positive and the position can
            // only move forward.
            v.pitch = c.c > 0 ? c.c : 1.0f;
            break;
        case AudioCommandType::Release:
            // Must come before the reset: Voice{} sets activeIndex to -1, after which Deactivate
            // would do nothing and leave the voice listed in m_active.
            Deactivate(c.voice);
            v = Voice{};
            SetState(c.voice, VoiceState::Stopped);
            rewind();
            break;
    }
}

// Adds to out rather than overwriting it. Needs a clip, a position inside it and frames above 0,
// because the ramp divides by frames.
bool AudioMixer::MixVoice(Voice& v, float* out, int frames) {
    const AudioClipData& clip = *v.clip;
    const float* samples = clip.samples.data();
    const std::int64_t total = clip.frames();
    const std::ptrdiff_t channels = clip.channels;
    const std::ptrdiff_t right = channels > 1 ? 1 : 0;
    const double step = v.step * static_cast<double>(v.pitch);
    const float targetLeft = v.volume * v.gainLeft;
    const float targetRight = v.volume * v.gainRight;
    float gl = v.appliedLeft, gr = v.appliedRight;
    // Gain change per frame: going from 1.0 to 0.5 over 500 frames subtracts 0.001 each time.
    const float dl = (targetLeft - gl) / static_cast<float>(frames);
    const float dr = (targetRight - gr) / static_cast<float>(frames);
    double pos = v.position;
    bool alive = true;
    int done = 0;
    // Copying needs a whole-numbered position as well as a step of 1; a voice left between two
    // frames by an earlier pitch keeps interpolating.
    if (step == 1.0 && pos == std::floor(pos)) {
        // Same rate: copy frames straight, a run at a time up to the clip's end.
        auto index = static_cast<std::int64_t>(pos);
        while (done < frames) {
            const int run = static_cast<int>(std::min<std::int64_t>(frames - done, total - index));
            const float* s = samples + index * channels;
            float* o = out + static_cast<std::ptrdiff_t>(done) * 2;
            if (channels == 1) {
                for (std::ptrdiff_t k = 0; k < run; ++k) {
                    o[2 * k] += s[k] * gl;
                    o[2 * k + 1] += s[k] * gr;
                    gl += dl;
                    gr += dr;
                }
            } else {
                for (std::ptrdiff_t k = 0; k < run; ++k) {
                    o[2 * k] += s[k * channels] * gl;
                    o[2 * k + 1] += s[k * channels + right] * gr;
                    gl += dl;
                    gr += dr;
                }
            }
            done += run;
            index += run;
            if (index >= total) {
                index = 0;
                if (!v.loop) {
                    alive = false;
                    break;
                }
            }
        }
        pos = static_cast<double>(index);
    } else {
        const double end = static_cast<double>(total);
        for (; done < frames; ++done) {
            const auto i = static_cast<std::int64_t>(pos);
            const auto frac = static_cast<float>(pos - static_cast<double>(i));
            // Position 2.25 blends 75% of frame 2 with 25% of frame 3. After the last frame a
            // looping voice blends into frame 0, to keep the seam smooth, and any other voice
            // blends into silence.
            const std::int64_t next = i + 1 < total ? i + 1 : (v.loop ? 0 : -1);
            const float* s0 = samples + i * channels;
            const float l0 = s0[0], r0 = s0[right];
            float l1 = 0, r1 = 0;
            if (next >= 0) {
                l1 = samples[next * channels];
                r1 = samples[next * channels + right];
            }
            const auto at = static_cast<std::ptrdiff_t>(done) * 2;
            out[at] += (l0 + (l1 - l0) * frac) * gl;
            out[at + 1] += (r0 + (r1 - r0) * frac) * gr;
            gl += dl;
            gr += dr;
            pos += step;
            if (pos >= end) {
                if (!v.loop) {
                    alive = false;
                    pos = 0;
                    break;
                }
                // Keeps the overshoot, so loops stay in time. fmod also covers a step longer than
                // the clip: position 10.5 in a clip of 4 frames becomes 2.5.
                pos = std::fmod(pos, end);
            }
        }
    }
    v.position = pos;
    // Stores the exact target instead of gl, so rounding errors of the ramp do not carry over into
    // the next block.
    v.appliedLeft = targetLeft;
    v.appliedRight = targetRight;
    return alive;
}

void AudioMixer::Render(float* out, int frames) {
    AudioCommand command;
    while (m_queue.TryPop(command)) {
        Apply(command);
        ++m_applied;
    }
    // Published after the commands are applied, with release order: a thread that reads this count
    // knows the voices no longer use the clips those commands replaced. It comes before the frames
    // check, so a call with 0 frames still processes commands.
    m_commandsProcessed.store(m_applied, std::memory_order_release);
    if (frames <= 0) {
        return;
    }
    std::memset(out, 0, sizeof(float) * static_cast<size_t>(frames) * kAudioChannels);
    const auto blockStart = static_cast<std::int64_t>(m_clock);
    // Runs backwards because Deactivate fills the gap with the last entry, which has already been
    // mixed by then. Running forwards would skip that voice for one block.
    for (int a = m_activeSize - 1; a >= 0; --a) {
        const int id = m_active[static_cast<size_t>(a)];
        Voice& v = m_voices[static_cast<size_t>(id)];
        int offset = 0;
        if (v.state == VoiceState::Scheduled) {
            if (v.startSample >= blockStart + frames) {
                continue;
            }
            // With a block starting at 48000, a start at 48100 leaves the first 100 frames
            // untouched. A start time already past gives 0, and the clip plays from its beginning.
            offset = static_cast<int>(std::max<std::int64_t>(0, v.startSample - blockStart));
            SetState(id, VoiceState::Playing);
        }
        const bool alive = MixVoice(v, out + static_cast<std::ptrdiff_t>(offset) * 2, frames - offset);
        m_publishedPosition[static_cast<size_t>(id)].store(v.position, std::memory_order_relaxed);
        if (!alive) {
            Deactivate(id);
            SetState(id, VoiceState::Stopped);
        }
    }
    m_activeCount.store(m_activeSize, std::memory_order_relaxed);
    m_clock += static_cast<std::uint64_t>(frames);
    m_samplesRendered.store(m_clock, std::memory_order_release);
}

}  // namespace Engine
