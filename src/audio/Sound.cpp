/*
 * Drives the voice linked to a record, arms the record's trigger and builds records from scene
 * data. Stop and Pause reach the voice through currentSource, which SoundManager::Play sets, and
 * do nothing while it reads null. The trigger setters just store values: the manager's frame pass
 * compares them with the playback position, and also reads the stoppedAt that Stop leaves behind.
 */
#include "audio/Sound.h"

#include "audio/SoundAssets.h"
#include "engine/SceneReader.h"

namespace Audio {

void Sound::Stop() {
    if (auto* source = currentSource.Get()) {
        // The position is read before the voice stops. An idle voice leaves stoppedAt alone, so
        // stopping a finished record does not look like a cut.
        if (source->isPlaying() || source->isPaused()) stoppedAt = source->time();
        source->Stop();
    }
}

void Sound::Pause(bool value) {
    auto* source = currentSource.Get();
    if (!source) {
        return;
    }
    if (value) {
        source->Pause();
    } else {
        source->UnPause();
    }
}

Sound* Sound::SetEventTrigger(soundEventType type, const std::string& func, Engine::GameObject* target) {
    // OnEnd takes the clip's length, so a 4-second clip gives 4; with no clip, or for OnStart, the
    // time is 0.
    timeToTrigger = type == soundEventType::OnEnd ? (clip ? clip->length() : 0.0f) : 0.0f;
    canShootEvent = true;
    targetForTrigger = Engine::Ref<Engine::GameObject>(target);
    functionForTrigger = func;
    return this;
}

Sound* Sound::SetEventTriggerCustom(const std::string& func, Engine::GameObject* target,
                                    float secondsToTriggerEvent) {
    timeToTrigger = secondsToTriggerEvent;
    canShootEvent = true;
    targetForTrigger = Engine::Ref<Engine::GameObject>(target);
    functionForTrigger = func;
    return this;
}

std::shared_ptr<Sound> Sound::FromJson(const Engine::Json& f, Engine::SceneReader& r) {
    auto s = std::make_shared<Sound>();
    std::string clipLocation;
    if (r.Read(f, "clip", clipLocation) && !clipLocation.empty()) {
        s->clip = SoundAssets::LoadClip(clipLocation);
        // A clip that fails to load costs a warning: the record is still returned, with a null
        // clip.
        if (!s->clip) {
            r.Warn("sound clip '" + clipLocation + "' does not load");
        }
    }
    r.Read(f, "name", s->name);
    int trackValue = static_cast<int>(s->track);
    if (r.Read(f, "track", trackValue)) {
        s->track = static_cast<soundTrack>(trackValue);
    }
    r.Read(f, "loop", s->loop);
    r.Read(f, "fadeIn", s->fadeIn);
    r.Read(f, "timeToFadeIn", s->timeToFadeIn);
    r.Read(f, "fadeOut", s->fadeOut);
    r.Read(f, "timeToFadeOut", s->timeToFadeOut);
    r.Read(f, "_3D", s->_3D);
    r.Read(f, "v3Target", s->v3Target);
    r.Link(f, "tTarget", s->tTarget);
    r.Read(f, "followObject", s->followObject);
    r.Read(f, "trigger", s->trigger);
    r.Read(f, "stream", s->stream);
    r.Link(f, "targetForTrigger", s->targetForTrigger);
    r.Read(f, "functionForTrigger", s->functionForTrigger);
    r.Read(f, "timeToTrigger", s->timeToTrigger);
    r.Read(f, "language", s->language);
    r.Read(f, "allLenguages", s->allLenguages);
    r.Read(f, "URL", s->URL);
    r.Read(f, "nameInResourceFolder", s->nameInResourceFolder);
    r.Read(f, "isStreamSound", s->isStreamSound);
    r.Read(f, "isResourceSound", s->isResourceSound);
    r.Read(f, "stopAt", s->stopAt);
    return s;
}

}  // namespace Audio
