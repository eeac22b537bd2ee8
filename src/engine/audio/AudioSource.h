#pragma once
// AudioSource: a voice of the mixer attached to a scene object.
//
//   auto* source = go->AddComponent<Engine::AudioSource>();
//   source->SetClip(clip); source->SetLoop(true);
//   source->PlayScheduled(Engine::AudioSystem::dspTime() + 0.5);  // exact to the sample
//
// Settings and transport calls become mixer commands at once; queries (isPlaying, time) read
// what the mixer last published, or what was asked for while the mixer has not yet applied
// the latest command, so Play() followed by isPlaying() reads true. A source takes one of the
// mixer's voices at its first use and gives it back when destroyed; when every voice is taken
// it stays silent (logged once). A clip still loading plays as silence: give it again once it
// has loaded. spatialBlend 0 is a 2D sound; above 0 the sound is panned by the listener's
// relative x, attenuated beyond minDistance (inverse distance, silent past maxDistance),
// and pitched by the Doppler shift of their velocities scaled by dopplerLevel; spread (0..360
// degrees) narrows the panning, 180 and above plays centred. Main thread only.
#include <cstdint>
#include <memory>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"

namespace Engine {

class AudioListener;

class AudioSource final : public Component {
public:
    AudioSource() = default;
    ~AudioSource() override;
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    const std::shared_ptr<AudioClip>& clip() const { return m_clip; }
    void SetClip(std::shared_ptr<AudioClip> clip);  // stops the voice
    float volume() const { return m_volume; }
    void SetVolume(float volume);  // clamped to 0..1
    bool loop() const { return m_loop; }
    void SetLoop(bool loop);
    float spread() const { return m_spread; }
    void SetSpread(float degrees) { m_spread = degrees < 0 ? 0 : (degrees > 360 ? 360 : degrees); }
    float dopplerLevel() const { return m_dopplerLevel; }
    void SetDopplerLevel(float level) { m_dopplerLevel = level < 0 ? 0 : (level > 5 ? 5 : level); }
    float spatialBlend() const { return m_spatialBlend; }
    void SetSpatialBlend(float blend) { m_spatialBlend = blend < 0 ? 0 : (blend > 1 ? 1 : blend); }
    float minDistance = 1;
    float maxDistance = 500;

    bool isPlaying() const;  // playing or scheduled, not paused
    bool isPaused() const;   // paused and not stopped since
    float time() const;      // playback position in seconds
    void SetTime(float seconds);

    void Play();                         // at the next block
    void PlayScheduled(double dspTime);  // at that audio-clock time (AudioSystem::dspTime)
    void Pause();
    void UnPause();
    void Stop();

    // The mixer voice (-1 before the first use or when none was free); for tests.
    int voice() const { return m_voice; }
    // The current left/right gain and pitch from the 3D placement (AudioSystem, once a frame).
    void UpdateSpatial(AudioListener* listener);

    void Deserialize(const Json& fields, SceneReader& reader) override;

private:
    bool EnsureVoice();
    void Send(AudioCommand command);

    std::shared_ptr<AudioClip> m_clip;
    std::shared_ptr<const AudioClipData> m_data;  // what the mixer was given
    float m_volume = 1;
    bool m_loop = false;
    float m_spread = 0;
    float m_dopplerLevel = 1;
    float m_spatialBlend = 0;
    int m_voice = -1;
    int m_epoch = 0;
    std::uint64_t m_lastCommand = 0;
    // What the caller asked for, read until the mixer has applied the last command.
    bool m_expectPlaying = false;
    bool m_expectPaused = false;
    float m_expectTime = 0;
    // 3D state.
    float m_sentLeft = 1, m_sentRight = 1, m_sentPitch = 1;
    Vector3 m_lastPosition;
    bool m_tracked = false;
};

}  // namespace Engine
