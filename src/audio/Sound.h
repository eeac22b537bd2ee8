#pragma once
// Sound: one record of the sound manager (a clip with its track, fades, 3D placement,
// trigger, language and source). SoundManager creates, lists and destroys records; a Ref to
// a destroyed record reads null. Fields keep their names and declaration order because
// scripts and scene data address them by name. Main thread only.
//
// Record operations: Stop() and Pause(value) act on the voice that last played the record
// (Pause(false) resumes it); SetEventTrigger / SetEventTriggerCustom arm the trigger that the
// manager's per-frame step fires once when the playback position reaches timeToTrigger.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/SoundEnums.h"
#include "engine/GameObject.h"
#include "engine/Json.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"

namespace Engine {
class SceneReader;
}

namespace Audio {

class Sound final : public Engine::Object {
public:
    std::shared_ptr<Engine::AudioClip> clip;
    std::string name;
    soundTrack track = soundTrack::BackgroundSound;
    bool loop = false;
    bool fadeIn = false;
    float timeToFadeIn = 0;
    float controllerFadeIn = 0;
    bool fadeOut = false;
    float timeToFadeOut = 0;
    bool _3D = false;
    Engine::Vector3 v3Target;
    Engine::Ref<Engine::GameObject> tTarget;
    bool followObject = false;
    bool trigger = false;
    bool stream = false;
    Engine::Ref<Engine::GameObject> targetForTrigger;
    std::string functionForTrigger;
    float timeToTrigger = 0;
    float timeInEditor = 0;
    bool isP = false;
    std::string language;
    std::vector<std::string> allLenguages;
    int languageIndexHolder = 0;
    std::string URL;
    std::string nameInResourceFolder;
    bool isStreamSound = false;
    bool isResourceSound = false;
    Engine::Ref<Engine::AudioSource> currentSource;
    bool isPreviwing = false;
    bool pauseEffect = false;
    bool showCarac = false;
    bool canShootEvent = false;
    float stopAt = 0;
    float controllerFadeOut = 0;
    float fadeOutTimer = 0;
    float delayToPlay = 0;
    float lastPlayTime = 0;

    void Stop();
    void Pause(bool value);
    Sound* SetEventTrigger(soundEventType type, const std::string& func, Engine::GameObject* target);
    Sound* SetEventTriggerCustom(const std::string& func, Engine::GameObject* target,
                                 float secondsToTriggerEvent);

    // Ends the record's life: Refs to it read null from now on.
    void DestroyRecord() { m_destroyed = true; }

    // Where playback was cut short (Stop() or stopAt) since the last play, or none when it
    // ran on to its end: the per-frame step fires a trigger only at a time playback reached.
    std::optional<float> stoppedAt;

    // A record from scene data: the fields above by name; "clip" is a content location loaded
    // through the asset loader, "tTarget" and "targetForTrigger" are object links.
    static std::shared_ptr<Sound> FromJson(const Engine::Json& fields, Engine::SceneReader& reader);
};

}  // namespace Audio
