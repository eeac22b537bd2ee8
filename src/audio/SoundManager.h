#pragma once
// SoundManager: the game's sounds on three tracks (background music, effects, voice).
//
// Set-up: one SoundManager behaviour on a scene object (scene data sets its configuration
// fields; the constructor gives the defaults). Its Awake runs the creation steps (records,
// pool, volumes, languages, optional downloads, scene-music subscription), Start arms
// CheckUnload every 10 s of game time through Common::Observable (so an Observable must
// exist), and LateUpdate runs the per-frame pass: idle voices drop their clips, queued stream
// voices start once their data has loaded, fades and triggers advance, finished records leave
// the playing list. Everything else is class-level: call the static operations.
//
// Voices are Engine::AudioSource components on "AudioEmitter" objects, pooled and reused;
// non-stream sounds start on the audio clock (AudioSystem::dspTime() + delay). Clips played
// by content location load through SoundAssets and are released 60 s after their last play.
// Property names keep the script-facing names: the getter is the property's name and the
// setter is Set + the name (backgroundVolume() / SetBackgroundVolume(v)).
//
// Failures are warnings in the engine log; nothing throws. Main thread only; the state is an
// engine service state (Runtime::ResetForTests starts over).
//
// Sections of SoundManager.cpp: lifecycle and creation; properties, volume and mute;
// registration and lookup; play; per-frame pass; stop, removal and unloading; scene music;
// stream download.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/Sound.h"
#include "audio/SoundEnums.h"
#include "audio/SoundManagerState.h"
#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Routine.h"
#include "engine/SceneManager.h"

namespace Audio {

class SoundManager final : public Engine::Behaviour {
public:
    // Configuration (scene data).
    std::vector<std::shared_ptr<Sound>> AllSoundsHolder;
    std::vector<std::shared_ptr<Sound>> AllStreamSoundsHolder;
    std::vector<std::shared_ptr<Sound>> AllResourceSoundsHolder;
    std::vector<std::shared_ptr<Sound>> AllLanguages;
    std::vector<std::shared_ptr<Sound>> AllSounds;
    std::vector<std::string> StartingBkgsSoundsHolder;
    std::vector<int> sceneBkgSoundsNumberHolder;
    bool dontStopIfSameSoundHolder = false;
    bool usePool = false;
    bool downloadAtStart = false;
    int qntPool = 0;
    std::string startingLanguage;  // empty: none
    int startingLanguageIndex = 0;
    std::vector<Engine::Ref<Engine::GameObject>> pool;
    bool useSameSM = false;
    bool useMultiLanguage = false;
    float bkgVolume = 1;
    bool playAtStart = false;
    std::string nameBkgStart;
    int fpsInitial = 60;
    float efxVolume = 1;
    float voiVolume = 1;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;
    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;

    static SoundManagerState& state();

    // Properties.
    static float backgroundVolume();
    static void SetBackgroundVolume(float value);
    static float effectsVolume();
    static void SetEffectsVolume(float value);
    static float voiceVolume();
    static void SetVoiceVolume(float value);
    static float allVolume();
    static void SetAllVolume(float value);
    static bool bkgMuted();
    static void SetBkgMuted(bool value);
    static bool efxMuted();
    static void SetEfxMuted(bool value);
    static bool voiceMuted();
    static void SetVoiceMuted(bool value);
    static bool allMuted();
    static void SetAllMuted(bool value);
    static const std::string& language();
    static void SetLanguage(const std::string& value);
    static int fps();
    static void SetFps(int value);

    // Registration.
    static std::shared_ptr<Sound> AddSound(std::shared_ptr<Engine::AudioClip> clip, const std::string& name,
                                           soundTrack track, const std::string& language, bool loop,
                                           bool fadeIn, float timeToFadeIn, bool fadeOut, float timeToFadeOut,
                                           bool is3D, Engine::Vector3 posFor3D, bool isTrigger,
                                           Engine::GameObject* triggerTarget, float triggerTime,
                                           const std::string& functionForTrigger);
    static std::shared_ptr<Sound> AddStreamSound(const std::string& URL, const std::string& name,
                                                 soundTrack track, const std::string& language, bool loop,
                                                 bool fadeIn, float timeToFadeIn, bool fadeOut,
                                                 float timeToFadeOut, bool is3D, Engine::Vector3 posFor3D,
                                                 bool isTrigger, Engine::GameObject* triggerTarget,
                                                 float triggerTime, const std::string& functionForTrigger);
    static std::shared_ptr<Sound> AddResourceSound(const std::string& resourcePath, const std::string& name,
                                                   soundTrack track, const std::string& language, bool loop,
                                                   bool fadeIn, float timeToFadeIn, bool fadeOut,
                                                   float timeToFadeOut, bool is3D, Engine::Vector3 posFor3D,
                                                   bool isTrigger, Engine::GameObject* triggerTarget,
                                                   float triggerTime, const std::string& functionForTrigger);

    // Playing.
    static void Play(const std::string& localPath, soundTrack track, bool loop, float delay);
    static std::shared_ptr<Sound> Play(const std::string& name);
    static std::shared_ptr<Sound> Play(const std::string& name, float delay);
    static std::shared_ptr<Sound> Play(const std::string& name, float delay, float playAt);
    static std::shared_ptr<Sound> Play(const std::string& name, float delay, float playAt, float stopAt);
    static void Stop(const std::string& name);
    static void Stop(soundTrack track);
    static void StopAllSounds();
    static void PlayAllSounds();
    static void Volume(float volume, track track);
    static void Mute(bool mute, track track);
    static void InternalVolume(float volume, track track);

    // Lookup.
    static std::vector<std::shared_ptr<Sound>> GetSoundPlaying(const std::string& clipName);
    static std::vector<std::shared_ptr<Sound>> GetSoundPlaying(track track);
    static std::shared_ptr<Sound> GetSound(const std::string& clipName);
    static std::vector<std::shared_ptr<Sound>> GetSounds(const std::string& clipName);
    static std::vector<std::shared_ptr<Sound>> GetSounds(track track);

    // Removal.
    using SoundList = std::vector<std::shared_ptr<Sound>>;
    static void RemoveSoundByName(const std::string& n);
    static void RemoveAllSounds(SoundList& list, const std::function<bool(const Sound&)>& predicate);
    static void RemoveAllNormalSounds();
    static void RemoveAllStreamSounds();
    static void RemoveAllResourceSounds();
    static void RemoveAllSounds();
    static void CheckUnload();

    static void OnSceneLoadPlayBackgroundMusic(const Engine::Scene& scene, Engine::LoadSceneMode mode);
    static Engine::Routine DownloadStreamSound(std::shared_ptr<Sound> record, int index);

    // The after-frame passes (LateUpdate of the live instance); public for benchmarks.
    static void FramePass();

private:
    static void StepEffects(Sound& record, Engine::AudioSource& voice);
};

}  // namespace Audio
