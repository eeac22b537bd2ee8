/*
 * Turns settings and transport calls on a scene object into commands for one mixer voice, and
 * answers queries about that voice. A voice id counts only while m_epoch matches
 * AudioSystem::Epoch(); otherwise the source acts as if it had none. EnsureVoice takes a voice and
 * replays the stored clip, volume and loop to it. Caller commands pass through the member Send,
 * whose sequence number decides whether a query reads the m_expect fields or the mixer.
 * AudioSystem::Update calls UpdateSpatial to send gains and pitch when they change.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/Resources.h"
#include "engine/SceneReader.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSystem.h"

namespace Engine {
namespace {
constexpr float kSpeedOfSound = 343.0f;

float Dot(Vector3 a, Vector3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
}  // namespace

// The release goes out first, so Retire tags the clip data with a number that covers it. With a
// stale epoch both calls are skipped, since the id belongs to an earlier mixer.
AudioSource::~AudioSource() {
    if (m_voice >= 0 && m_epoch == AudioSystem::Epoch()) {
        AudioSystem::ReleaseVoice(m_voice, this);
        AudioSystem::Retire(std::move(m_data));
    }
}

// On failure m_voice stays -1, so the next call that needs a voice tries again.
bool AudioSource::EnsureVoice() {
    if (m_voice >= 0 && m_epoch == AudioSystem::Epoch()) {
        return true;
    }
    m_voice = AudioSystem::AcquireVoice(this);
    m_epoch = AudioSystem::Epoch();
    if (m_voice < 0) {
        return false;
    }
    // A fresh voice learns everything set so far.
    AudioCommand c;
    c.type = AudioCommandType::SetClip;
    c.clip = m_data.get();
    Send(c);
    c = {};
    c.type = AudioCommandType::SetVolume;
    c.a = m_volume;
    Send(c);
    c = {};
    c.type = AudioCommandType::SetLoop;
    c.flag = m_loop;
    Send(c);
    return true;
}

void AudioSource::Send(AudioCommand command) {
    command.voice = m_voice;
    m_lastCommand = AudioSystem::Send(command);
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    m_clip = std::move(clip);
    // Holding the old data here keeps it alive past the assignment below: the mixer has only a raw
    // pointer and may still be reading it.
    std::shared_ptr<const AudioClipData> old = std::move(m_data);
    m_data = m_clip ? m_clip->data() : nullptr;
    m_expectPlaying = m_expectPaused = false;
    m_expectTime = 0;
    if (m_voice < 0 || m_epoch != AudioSystem::Epoch()) {
        if (!m_clip) {
            return;  // nothing to tell a voice yet
        }
        EnsureVoice();  // sends the clip with the other settings
    } else {
        AudioCommand c;
        c.type = AudioCommandType::SetClip;
        c.clip = m_data.get();
        Send(c);
    }
    AudioSystem::Retire(std::move(old));  // after the command that stops the mixer reading it
}

void AudioSource::SetVolume(float volume) {
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_voice < 0 || m_epoch != AudioSystem::Epoch()) {
        return;
    }
    AudioCommand c;
    c.type = AudioCommandType::SetVolume;
    c.a = m_volume;
    Send(c);
}

void AudioSource::SetLoop(bool loop) {
    m_loop = loop;
    if (m_voice < 0 || m_epoch != AudioSystem::Epoch()) {
        return;
    }
    AudioCommand c;
    c.type = AudioCommandType::SetLoop;
    c.flag = loop;
    Send(c);
}

bool AudioSource::isPlaying() const {
    if (m_voice < 0 || m_epoch != AudioSystem::Epoch()) {
        return false;
    }
    // Until the mixer has applied the latest command its state is out of date: with command 12
    // sent and 11 processed, the expected value answers.
    if (AudioSystem::CommandsProcessed() < m_lastCommand) {
        return m_expectPlaying;
    }
    const VoiceState state = AudioSystem::Mixer().State(m_voice);
    return state == VoiceState::Playing || state == VoiceState::Scheduled;
}

bool AudioSource::isPaused() const {
    if (m_voice < 0 || m_epoch != AudioSystem::Epoch()) {
        return false;
    }
    if (AudioSystem::CommandsProcessed() < m_lastCommand) {
        return m_expectPaused;
    }
    return AudioSystem::Mixer().State(m_voice) == VoiceState::Paused;
}

float AudioSource::time() const {
    if (m_voice < 0 || m_epoch != AudioSystem::Epoch() || !m_data) {
        return 0;
    }
    if (AudioSystem::CommandsProcessed() < m_lastCommand) {
        return m_expectTime;
    }
    // Position counts the clip's own frames, so 22050 at a frequency of 44100 reads 0.5 s.
    return static_cast<float>(AudioSystem::Mixer().Position(m_voice) / m_data->frequency);
}

void AudioSource::SetTime(float seconds) {
    if (!m_data || !EnsureVoice()) {
        return;
    }
    const float length = m_clip ? m_clip->length() : 0;
    m_expectTime = std::clamp(seconds, 0.0f, length);
    AudioCommand c;
    c.type = AudioCommandType::SetTime;
    c.value = seconds;
    Send(c);
}

void AudioSource::Play() {
    PlayScheduled(-1);
}

void AudioSource::PlayScheduled(double dspTime) {
    if (!EnsureVoice()) {
        return;
    }
    AudioCommand c;
    c.type = AudioCommandType::Play;
    // Negative means no set time, the case Play uses; otherwise seconds become a frame number, so
    // 0.5 at 48 kHz gives 24000.
    c.sample = dspTime < 0 ? -1 : std::llround(dspTime * kAudioSampleRate);
    Send(c);
    m_expectPlaying = m_data != nullptr;
    m_expectPaused = false;
    m_expectTime = 0;
}

void AudioSource::Pause() {
    if (m_voice < 0 || m_epoch != AudioSystem::Epoch()) {
        return;
    }
    // Both queries must run before Send, which raises m_lastCommand and would make them answer
    // from old expectations, and before m_expectPlaying is cleared. Play() then Pause() within one
    // block thus expects paused, since isPlaying() still reads true here.
    m_expectPaused = isPlaying();
    m_expectTime = time();
    m_expectPlaying = false;
    AudioCommand c;
    c.type = AudioCommandType::Pause;
    Send(c);
}

void AudioSource::UnPause() {
    if (m_voice < 0 || m_epoch != AudioSystem::Epoch()) {
        return;
    }
    // Only a paused voice is expected to play again; on a stopped one isPlaying() stays false.
    const bool paused = AudioSystem::CommandsProcessed() < m_lastCommand
                            ? m_expectPaused
                            : AudioSystem::Mixer().State(m_voice) == VoiceState::Paused;
    m_expectTime = time();
    m_expectPlaying = paused;
    m_expectPaused = false;
    AudioCommand c;
    c.type = AudioCommandType::UnPause;
    Send(c);
}

void AudioSource::Stop() {
    if (m_voice < 0 || m_epoch != AudioSystem::Epoch()) {
        return;
    }
    m_expectPlaying = m_expectPaused = false;
    m_expectTime = 0;
    AudioCommand c;
    c.type = AudioCommandType::Stop;
    Send(c);
}

void AudioSource::UpdateSpatial(AudioListener* listener) {
    if (m_voice < 0 || m_epoch != AudioSystem::Epoch()) {
        return;
    }
    const float dt = Time::unscaledDeltaTime();
    const Vector3 position = transform() ? transform()->position() : Vector3{};
    // Velocity comes from the move since the last update. The first update and a zero time step
    // give zero, which avoids a false jump from the origin and a division by zero.
    const Vector3 velocity = (m_tracked && dt > 0) ? (position - m_lastPosition) * (1.0f / dt) : Vector3{};
    m_lastPosition = position;
    m_tracked = true;
    float left = 1, right = 1, pitch = 1;
    if (listener && listener->transform() && m_spatialBlend > 0) {
        const Vector3 rel = position - listener->transform()->position();
        const float distance = std::sqrt(Dot(rel, rel));
        float attenuation = 1;
        if (distance >= maxDistance) {
            attenuation = 0;
        } else if (distance > minDistance && distance > 0) {
            attenuation = minDistance / distance;
        }
        float pan = distance > 1e-6f ? std::clamp(rel.x / distance, -1.0f, 1.0f) : 0.0f;
        // Spread scales the pan towards the centre: 90 degrees halves it, 180 and up removes it.
        pan *= 1.0f - std::min(m_spread, 180.0f) / 180.0f;
        // Panning only lowers the far side. A source at (3, 4, 0) from the listener has pan 0.6,
        // so with attenuation 0.2 left is 0.08 and right 0.2; a blend of 0.5 then gives 0.54 and
        // 0.6.
        const float left3d = attenuation * std::min(1.0f, 1.0f - pan);
        const float right3d = attenuation * std::min(1.0f, 1.0f + pan);
        left = 1 - m_spatialBlend + m_spatialBlend * left3d;
        right = 1 - m_spatialBlend + m_spatialBlend * right3d;
        if (m_dopplerLevel > 0 && distance > 1e-6f) {
            const Vector3 away = rel * (1.0f / distance);  // listener -> source
            const float sourceAway = Dot(velocity, away) * m_dopplerLevel;
            const float listenerToward = Dot(listener->velocity(), away) * m_dopplerLevel;
            // A source receding at 34.3 with level 1 and a still listener gives 343 / 377.3, about
            // 0.91. The floor of 1 keeps the divisor positive when the source approaches at the
            // speed of sound or faster.
            pitch = std::clamp((kSpeedOfSound + listenerToward) / std::max(1.0f, kSpeedOfSound + sourceAway),
                               0.25f, 4.0f);
        }
    }
    // The sent values start at 1, so a purely 2D source sends no placement command, and a still
    // one does not load the queue each frame.
    if (std::abs(left - m_sentLeft) < 1e-5f && std::abs(right - m_sentRight) < 1e-5f &&
        std::abs(pitch - m_sentPitch) < 1e-5f) {
        return;
    }
    m_sentLeft = left;
    m_sentRight = right;
    m_sentPitch = pitch;
    AudioCommand c;
    c.type = AudioCommandType::SetSpatial;
    c.a = left;
    c.b = right;
    c.c = pitch;
    // Placement changes do not count as the caller's last command (queries stay exact).
    c.voice = m_voice;
    AudioSystem::Send(c);
}

void AudioSource::Deserialize(const Json& fields, SceneReader& reader) {
    std::string clipName;
    if (reader.Read(fields, "clip", clipName) && !clipName.empty()) {
        auto loaded = Resources::LoadAudioClip(clipName);
        if (!loaded) {
            reader.Warn("audio clip '" + clipName + "' is not a built-in resource");
        }
        SetClip(std::move(loaded));
    }
    // Values go through the setters for their clamping and to reach a voice that SetClip may just
    // have taken; the two distances have no setter.
    float value = m_volume;
    if (reader.Read(fields, "volume", value)) {
        SetVolume(value);
    }
    bool flag = m_loop;
    if (reader.Read(fields, "loop", flag)) {
        SetLoop(flag);
    }
    value = m_spatialBlend;
    if (reader.Read(fields, "spatialBlend", value)) {
        SetSpatialBlend(value);
    }
    value = m_spread;
    if (reader.Read(fields, "spread", value)) {
        SetSpread(value);
    }
    value = m_dopplerLevel;
    if (reader.Read(fields, "dopplerLevel", value)) {
        SetDopplerLevel(value);
    }
    reader.Read(fields, "minDistance", minDistance);
    reader.Read(fields, "maxDistance", maxDistance);
}

}  // namespace Engine
