#pragma once
// SoundManagerState: the sound manager's class-level state (one per process), with the
// fields' names and initial values. SoundManager::state() returns it; it lives in an engine
// service state, so Runtime::ResetForTests returns it to these initial values.
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "audio/Sound.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"

namespace Audio {

class SoundManager;

struct SoundManagerState {
    std::vector<std::string> StartingBkgsSounds;
    bool dontStopIfSameSound = false;
    std::vector<std::shared_ptr<Sound>> _AllSounds;
    bool _usePool = false;
    std::vector<Engine::Ref<Engine::AudioSource>> _pool;
    float _bkgVolumeHold = 1.0f, _efxVolumeHold = 1.0f, _voiceVolumeHold = 1.0f;
    float _allVolumeHold = 1.0f;
    bool _playStreamSound = false;
    std::vector<Engine::Ref<Engine::AudioSource>> _streamSoundSource;
    std::vector<std::shared_ptr<Engine::AudioClip>> _streamSoundClip;
    Engine::Ref<SoundManager> SMInstance;
    Engine::Ref<Engine::AudioSource> _currentPlaying;
    float _timeToFadeIn = 0;
    int _controllerFadeIn = 0;
    Engine::Ref<Engine::GameObject> _thisObject;
    std::vector<std::shared_ptr<Sound>> _AllPlaying;
    int _fps = 1;
    int _totalPool = 0;
    bool _bkgMuted = false, _efxMuted = false, _allMuted = false, _useMultiLanguage = false,
         _voiceMuted = false;
    std::string oldLevel;
    std::string _startingLanguage;  // empty: none
    std::string _currentLanguage;   // empty: none
    std::vector<std::string> _AllLanguages;

    // Our own bookkeeping.
    int sceneLoadedListener = 0;  // the one subscription to scene loads (0: none)
    std::mt19937 random{std::random_device{}()};
};

}  // namespace Audio
