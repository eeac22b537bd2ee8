// Sections: lifecycle and creation; properties, volume and mute; registration and lookup;
// play; the per-frame pass; stop, removal and unloading; scene music; stream download.
#include "audio/SoundManager.h"

#include <algorithm>
#include <cctype>

#include "audio/SoundAssets.h"
#include "core/Observable.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/SceneReader.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/audio/AudioClipDownload.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSystem.h"

namespace Audio {
namespace {

Engine::ServiceState<SoundManagerState> s_state;

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

float TrackVolume(const SoundManagerState& s, soundTrack t) {
    switch (t) {
        case soundTrack::BackgroundSound:
            return s._bkgVolumeHold;
        case soundTrack::EffectSound:
            return s._efxVolumeHold;
        case soundTrack::VoiceSound:
            return s._voiceVolumeHold;
    }
    // Reached for a track value outside the enumeration, which the cast in Sound::FromJson lets
    // through; such a record plays at the all-tracks volume.
    return s._allVolumeHold;
}

bool TrackMuted(const SoundManagerState& s, soundTrack t) {
    switch (t) {
        case soundTrack::BackgroundSound:
            return s._bkgMuted;
        case soundTrack::EffectSound:
            return s._efxMuted;
        case soundTrack::VoiceSound:
            return s._voiceMuted;
    }
    return false;
}

// A voice that is playing, scheduled or paused is in use (a paused voice keeps its clip so
// Pause(false) can resume it).
bool Busy(const Engine::AudioSource& voice) {
    return voice.isPlaying() || voice.isPaused();
}

std::shared_ptr<Sound> MakeRecord(std::shared_ptr<Engine::AudioClip> clip, const std::string& name,
                                  soundTrack track, const std::string& language, bool loop, bool fadeIn,
                                  float timeToFadeIn, bool fadeOut, float timeToFadeOut, bool is3D,
                                  Engine::Vector3 posFor3D, bool isTrigger, Engine::GameObject* triggerTarget,
                                  float triggerTime, const std::string& functionForTrigger) {
    // Shared by the three Add functions. The record starts without a voice, and its trigger is
    // stored but not armed: canShootEvent stays false until Play or one of the SetEventTrigger
    // functions sets it.
    auto s = std::make_shared<Sound>();
    s->clip = std::move(clip);
    s->name = name;
    s->track = track;
    s->language = language;
    s->loop = loop;
    s->fadeIn = fadeIn;
    s->timeToFadeIn = timeToFadeIn;
    s->fadeOut = fadeOut;
    s->timeToFadeOut = timeToFadeOut;
    s->_3D = is3D;
    s->v3Target = posFor3D;
    s->trigger = isTrigger;
    s->targetForTrigger = Engine::Ref<Engine::GameObject>(triggerTarget);
    s->timeToTrigger = triggerTime;
    s->functionForTrigger = functionForTrigger;
    return s;
}

void ReadSounds(const Engine::Json& fields, const char* key, Engine::SceneReader& reader,
                std::vector<std::shared_ptr<Sound>>& out) {
    // A missing key leaves the list as it was. The list is cleared after the type check below, so
    // a field of the wrong type also keeps the old contents and adds a warning; a bad entry inside
    // a valid list is skipped and the rest are still read.
    if (!fields.is_object() || !fields.contains(key)) {
        return;
    }
    const Engine::Json& list = fields.at(key);
    if (!list.is_array()) {
        reader.Warn(std::string("field '") + key + "' is not a list of sounds");
        return;
    }
    out.clear();
    for (const auto& item : list) {
        if (!item.is_object()) {
            reader.Warn(std::string("field '") + key + "' holds an entry that is not a sound");
            continue;
        }
        out.push_back(Sound::FromJson(item, reader));
    }
}

}  // namespace

// ---- Lifecycle and creation -------------------------------------------------------------

SoundManagerState& SoundManager::state() {
    return s_state.Get();
}

// Moves this instance's scene values into the shared state that the static functions work on. The
// early return must stay ahead of every write to that state, or a surplus manager would wipe the
// live one's records and volumes before it is destroyed.
void SoundManager::Awake() {
    SoundManagerState& s = state();
    // 1. One instance for the whole run when useSameSM is set.
    SoundManager* live = s.SMInstance.Get();
    if (useSameSM && live && live != this) {
        Engine::Object::Destroy(gameObject());
        return;
    }
    // Without useSameSM the newest manager takes over here, and LateUpdate of the earlier one
    // stops running the frame pass because it no longer matches SMInstance.
    s.SMInstance = Engine::Ref<SoundManager>(this);
    if (useSameSM) {
        Engine::Object::DontDestroyOnLoad(gameObject());
    }
    // 2. The manager's object carries the only listener.
    for (auto* listener : Engine::Object::FindObjectsOfType<Engine::AudioListener>(true)) {
        if (listener->gameObject() != gameObject()) {
            Engine::Object::Destroy(listener);
        }
    }
    // 3. Records.
    s._AllPlaying.clear();
    s._AllSounds.clear();
    // The three lists become one, in this order. The order matters to GetSound, which returns the
    // first record with a matching name, and to the download loop below, which passes positions in
    // the merged list. Null entries may get in; the lookups test for them.
    for (auto* list : {&AllSoundsHolder, &AllStreamSoundsHolder, &AllResourceSoundsHolder}) {
        s._AllSounds.insert(s._AllSounds.end(), list->begin(), list->end());
    }
    // 4. Pre-made voices.
    for (const auto& object : pool) {
        // Links that resolve to no object, and objects without an AudioSource, are passed over.
        // Play creates voices when the pool has none to offer, so an empty pool is fine.
        if (auto* go = object.Get()) {
            if (auto* voice = go->GetComponent<Engine::AudioSource>()) {
                s._pool.emplace_back(voice);
            }
        }
    }
    // 5. Volumes, languages, the stream queue.
    s._usePool = usePool;
    // The setters clamp each value to 0..1 and store it as the track's volume, which Play later
    // reads for every new playback.
    SetBackgroundVolume(bkgVolume);
    SetEffectsVolume(efxVolume);
    SetVoiceVolume(voiVolume);
    s._currentPlaying = nullptr;
    s._playStreamSound = false;
    s._thisObject = Engine::Ref<Engine::GameObject>(gameObject());
    s._useMultiLanguage = useMultiLanguage;
    s._AllLanguages.clear();
    for (const auto& entry : AllLanguages) {
        if (entry) {
            s._AllLanguages.push_back(entry->name);
        }
    }
    s._streamSoundSource.clear();
    s._streamSoundClip.clear();
    // 6, 7.
    if (s._useMultiLanguage && s._currentLanguage.empty()) {
        // Applies when no language has been chosen yet, so a choice made under an earlier manager
        // survives. The value is stored directly, without SetLanguage's check against
        // _AllLanguages.
        s._currentLanguage = startingLanguage;
    }
    SetFps(fpsInitial);
    // 8.
    if (downloadAtStart) {
        for (size_t i = 0; i < s._AllSounds.size(); ++i) {
            if (s._AllSounds[i] && s._AllSounds[i]->isStreamSound) {
                // The coroutine gets the record's position as well as the record, because it
                // writes the finished clip into that slot of _AllSounds.
                StartCoroutine(DownloadStreamSound(s._AllSounds[i], static_cast<int>(i)));
            }
        }
    }
    // 9, 10.
    s.dontStopIfSameSound = dontStopIfSameSoundHolder;
    s.StartingBkgsSounds = StartingBkgsSoundsHolder;
    s.oldLevel = "";
    // Zero means no listener is registered yet. The test keeps a later manager from adding the
    // static callback again, which would run the scene music logic twice for each load.
    if (playAtStart && s.sceneLoadedListener == 0) {
        s.sceneLoadedListener =
            Engine::SceneManager::AddSceneLoadedListener(&SoundManager::OnSceneLoadPlayBackgroundMusic);
    }
}

void SoundManager::Start() {
    // The lambda captures nothing and CheckUnload works on the shared state, so the loop does not
    // depend on this instance staying alive.
    Common::Observable::DelayLoop(10, [] { CheckUnload(); });
}

void SoundManager::LateUpdate() {
    // Only the live instance runs the pass, so two instances do not advance fades twice.
    if (state().SMInstance.Get() == this) {
        FramePass();
    }
}

// Fills the members that Awake copies into the shared state, so it has to run before Awake: a
// holder list or start volume read later would not reach the lists and volumes that playback uses.
void SoundManager::Deserialize(const Engine::Json& f, Engine::SceneReader& r) {
    ReadSounds(f, "AllSoundsHolder", r, AllSoundsHolder);
    ReadSounds(f, "AllStreamSoundsHolder", r, AllStreamSoundsHolder);
    ReadSounds(f, "AllResourceSoundsHolder", r, AllResourceSoundsHolder);
    ReadSounds(f, "AllLanguages", r, AllLanguages);
    ReadSounds(f, "AllSounds", r, AllSounds);
    r.Read(f, "StartingBkgsSoundsHolder", StartingBkgsSoundsHolder);
    r.Read(f, "sceneBkgSoundsNumberHolder", sceneBkgSoundsNumberHolder);
    r.Read(f, "dontStopIfSameSoundHolder", dontStopIfSameSoundHolder);
    r.Read(f, "usePool", usePool);
    r.Read(f, "downloadAtStart", downloadAtStart);
    r.Read(f, "qntPool", qntPool);
    r.Read(f, "startingLanguage", startingLanguage);
    r.Read(f, "startingLanguageIndex", startingLanguageIndex);
    r.LinkList(f, "pool", pool);
    r.Read(f, "useSameSM", useSameSM);
    r.Read(f, "useMultiLanguage", useMultiLanguage);
    r.Read(f, "bkgVolume", bkgVolume);
    r.Read(f, "playAtStart", playAtStart);
    r.Read(f, "nameBkgStart", nameBkgStart);
    r.Read(f, "fpsInitial", fpsInitial);
    r.Read(f, "efxVolume", efxVolume);
    r.Read(f, "voiVolume", voiVolume);
}

// ---- Properties, volume and mute --------------------------------------------------------

float SoundManager::backgroundVolume() {
    return state()._bkgVolumeHold;
}
void SoundManager::SetBackgroundVolume(float value) {
    Volume(value, track::BackgroundSound);
}
float SoundManager::effectsVolume() {
    return state()._efxVolumeHold;
}
void SoundManager::SetEffectsVolume(float value) {
    Volume(value, track::EffectSound);
}
float SoundManager::voiceVolume() {
    return state()._voiceVolumeHold;
}
void SoundManager::SetVoiceVolume(float value) {
    Volume(value, track::VoiceSound);
}
float SoundManager::allVolume() {
    // This is the value last set for all tracks together; setting a single track's volume does not
    // change it.
    return state()._allVolumeHold;
}
void SoundManager::SetAllVolume(float value) {
    Volume(value, track::All);
}
bool SoundManager::bkgMuted() {
    return state()._bkgMuted;
}
void SoundManager::SetBkgMuted(bool value) {
    Mute(value, track::BackgroundSound);
}
bool SoundManager::efxMuted() {
    return state()._efxMuted;
}
void SoundManager::SetEfxMuted(bool value) {
    Mute(value, track::EffectSound);
}
bool SoundManager::voiceMuted() {
    return state()._voiceMuted;
}
void SoundManager::SetVoiceMuted(bool value) {
    Mute(value, track::VoiceSound);
}
bool SoundManager::allMuted() {
    return state()._allMuted;
}
void SoundManager::SetAllMuted(bool value) {
    Mute(value, track::All);
}
const std::string& SoundManager::language() {
    return state()._currentLanguage;
}
int SoundManager::fps() {
    return state()._fps;
}
void SoundManager::SetFps(int value) {
    // The smallest stored value is 1: inputs of 1, 0 or -5 all give 1, while 2 and above are kept.
    state()._fps = value < 2 ? 1 : value;
}

void SoundManager::SetLanguage(const std::string& value) {
    SoundManagerState& s = state();
    // The name must match an entry exactly, including case. An unknown one is logged and the
    // current language stays, so a typing error does not silence every localized record.
    if (std::find(s._AllLanguages.begin(), s._AllLanguages.end(), value) == s._AllLanguages.end()) {
        Engine::Debug::LogWarning("Couldn't find " + value + " language. Please check the typo.");
        return;
    }
    s._currentLanguage = value;
}

// Stores the volume for later playbacks, then passes it to the voices already playing. A value of
// 1.4 is stored as 1 and -0.2 as 0. For All, the three track volumes are overwritten too, so their
// earlier separate settings are lost.
void SoundManager::Volume(float volume, track t) {
    SoundManagerState& s = state();
    volume = Clamp01(volume);
    switch (t) {
        case track::BackgroundSound:
            s._bkgVolumeHold = volume;
            break;
        case track::EffectSound:
            s._efxVolumeHold = volume;
            break;
        case track::VoiceSound:
            s._voiceVolumeHold = volume;
            break;
        case track::All:
            s._bkgVolumeHold = s._efxVolumeHold = s._voiceVolumeHold = volume;
            s._allVolumeHold = volume;
            break;
        default:
            break;
    }
    InternalVolume(volume, t);
}

void SoundManager::InternalVolume(float volume, track t) {
    volume = Clamp01(volume);
    // Reaches just the records in _AllPlaying that still have a voice. The selector and a record's
    // track are different enumerations, hence the comparison by name, and All is tested first. The
    // value is written without any fade factor; for a record in mid-fade, StepEffects writes the
    // volume again in the next frame pass.
    for (const auto& record : state()._AllPlaying) {
        if (!record || (t != track::All && !SameName(record->track, t))) {
            continue;
        }
        if (auto* voice = record->currentSource.Get()) {
            voice->SetVolume(volume);
        }
    }
}

void SoundManager::Mute(bool mute, track t) {
    SoundManagerState& s = state();
    float volume = 1;
    switch (t) {
        case track::BackgroundSound:
            s._bkgMuted = mute;
            volume = s._bkgVolumeHold;
            break;
        case track::EffectSound:
            s._efxMuted = mute;
            volume = s._efxVolumeHold;
            break;
        case track::VoiceSound:
            s._voiceMuted = mute;
            volume = s._voiceVolumeHold;
            break;
        case track::All:
            s._bkgMuted = s._efxMuted = s._voiceMuted = mute;
            volume = s._allVolumeHold;
            break;
        default:
            break;
    }
    // Derived after each change and never set on its own: muting the three tracks one by one turns
    // it on, and unmuting any one of them turns it off.
    s._allMuted = s._bkgMuted && s._efxMuted && s._voiceMuted;
    InternalVolume(mute ? 0 : volume, t);
}

// ---- Registration and lookup ------------------------------------------------------------

std::shared_ptr<Sound> SoundManager::AddSound(std::shared_ptr<Engine::AudioClip> clip,
                                              const std::string& name, soundTrack track,
                                              const std::string& language, bool loop, bool fadeIn,
                                              float timeToFadeIn, bool fadeOut, float timeToFadeOut,
                                              bool is3D, Engine::Vector3 posFor3D, bool isTrigger,
                                              Engine::GameObject* triggerTarget, float triggerTime,
                                              const std::string& functionForTrigger) {
    auto record =
        MakeRecord(std::move(clip), name, track, language, loop, fadeIn, timeToFadeIn, fadeOut, timeToFadeOut,
                   is3D, posFor3D, isTrigger, triggerTarget, triggerTime, functionForTrigger);
    // Names are not checked for duplicates. Several records may share one, and Play by name then
    // picks among them at random.
    state()._AllSounds.push_back(record);
    return record;
}

std::shared_ptr<Sound> SoundManager::AddStreamSound(const std::string& URL, const std::string& name,
                                                    soundTrack track, const std::string& language, bool loop,
                                                    bool fadeIn, float timeToFadeIn, bool fadeOut,
                                                    float timeToFadeOut, bool is3D, Engine::Vector3 posFor3D,
                                                    bool isTrigger, Engine::GameObject* triggerTarget,
                                                    float triggerTime,
                                                    const std::string& functionForTrigger) {
    auto record =
        MakeRecord(nullptr, name, track, language, loop, fadeIn, timeToFadeIn, fadeOut, timeToFadeOut, is3D,
                   posFor3D, isTrigger, triggerTarget, triggerTime, functionForTrigger);
    // The record starts without a clip, and no download is started here. The isStreamSound flag
    // makes Play queue the voice for the frame pass instead of scheduling it at once.
    record->URL = URL;
    record->isStreamSound = true;
    state()._AllSounds.push_back(record);
    return record;
}

std::shared_ptr<Sound> SoundManager::AddResourceSound(const std::string& resourcePath,
                                                      const std::string& name, soundTrack track,
                                                      const std::string& language, bool loop, bool fadeIn,
                                                      float timeToFadeIn, bool fadeOut, float timeToFadeOut,
                                                      bool is3D, Engine::Vector3 posFor3D, bool isTrigger,
                                                      Engine::GameObject* triggerTarget, float triggerTime,
                                                      const std::string& functionForTrigger) {
    auto record =
        MakeRecord(nullptr, name, track, language, loop, fadeIn, timeToFadeIn, fadeOut, timeToFadeOut, is3D,
                   posFor3D, isTrigger, triggerTarget, triggerTime, functionForTrigger);
    // Just the path is stored. Play loads the clip through Engine::Resources each time the record
    // is played, so a wrong path shows up there and not at registration.
    record->nameInResourceFolder = resourcePath;
    record->isResourceSound = true;
    state()._AllSounds.push_back(record);
    return record;
}

// Returns the first exact match, or null without a log line. The path-based Play relies on that
// silence, because for it a missing record is the normal first call.
std::shared_ptr<Sound> SoundManager::GetSound(const std::string& clipName) {
    for (const auto& record : state()._AllSounds) {
        if (record && record->name == clipName) {
            return record;
        }
    }
    return nullptr;
}

namespace {
std::vector<std::shared_ptr<Sound>> ByName(const SoundManager::SoundList& list, const std::string& name) {
    // The result holds shared pointers of its own, so the caller can go through it while the
    // manager's lists change. No match gives a warning and an empty vector.
    std::vector<std::shared_ptr<Sound>> found;
    for (const auto& record : list) {
        if (record && record->name == name) {
            found.push_back(record);
        }
    }
    if (found.empty()) {
        Engine::Debug::LogWarning("There's no: " + name + " AudioClip set. Check the typo");
    }
    return found;
}

std::vector<std::shared_ptr<Sound>> ByTrack(const SoundManager::SoundList& list, track t) {
    std::vector<std::shared_ptr<Sound>> found;
    for (const auto& record : list) {
        // All has to be tested before SameName, which does not match it against any record's
        // track.
        if (record && (t == track::All || SameName(record->track, t))) {
            found.push_back(record);
        }
    }
    if (found.empty()) {
        Engine::Debug::LogWarning("There's no: " + ToString(t) + " Track set. Check the typo");
    }
    return found;
}
}  // namespace

std::vector<std::shared_ptr<Sound>> SoundManager::GetSoundPlaying(const std::string& clipName) {
    return ByName(state()._AllPlaying, clipName);
}
std::vector<std::shared_ptr<Sound>> SoundManager::GetSoundPlaying(track t) {
    return ByTrack(state()._AllPlaying, t);
}
std::vector<std::shared_ptr<Sound>> SoundManager::GetSounds(const std::string& clipName) {
    return ByName(state()._AllSounds, clipName);
}
std::vector<std::shared_ptr<Sound>> SoundManager::GetSounds(track t) {
    return ByTrack(state()._AllSounds, t);
}

// ---- Play -------------------------------------------------------------------------------

void SoundManager::Play(const std::string& localPath, soundTrack track, bool loop, float delay) {
    // The location doubles as the record's name. The first call loads the clip and registers it;
    // later calls find the record and go straight to playing, so track and loop count just at
    // registration. A clip that does not load registers nothing, and the next call tries again.
    std::shared_ptr<Sound> record = GetSound(localPath);
    if (!record) {
        auto clip = SoundAssets::LoadClip(localPath);
        if (!clip) {
            return;
        }
        // The current language is stored with the record, so the language filter in the Play call
        // below lets it through.
        record = AddSound(std::move(clip), localPath, track, state()._currentLanguage, loop, false, 0, false,
                          0, false, Engine::Vector3{}, false, nullptr, 0, "");
    }
    Play(localPath, delay);
    // Stamps the time that CheckUnload measures from. Without it the record could be unloaded as
    // soon as its voice falls idle.
    record->lastPlayTime = static_cast<float>(Engine::Time::time());
}

std::shared_ptr<Sound> SoundManager::Play(const std::string& name) {
    // The shorter overloads end up here or in the full version with playAt 0, the clip's start,
    // and stopAt -1, which the full version turns into no early stop.
    return Play(name, 0, 0, -1);
}
std::shared_ptr<Sound> SoundManager::Play(const std::string& name, float delay) {
    return Play(name, delay, 0, -1);
}
std::shared_ptr<Sound> SoundManager::Play(const std::string& name, float delay, float playAt) {
    return Play(name, delay, playAt, -1);
}

// Picks a record, finds or creates a voice, sets it up and adds the record to _AllPlaying for the
// frame pass to follow. Pooled voices keep the settings of their last use, so each setting is
// written on every play, even when it is the default. Returns null with a warning when the name is
// unknown, and null without one when no record fits the current language.
std::shared_ptr<Sound> SoundManager::Play(const std::string& name, float delay, float playAt, float stopAt) {
    SoundManagerState& s = state();
    // 1-3. The record.
    std::vector<std::shared_ptr<Sound>> candidates;
    for (const auto& record : s._AllSounds) {
        if (record && record->name == name) {
            candidates.push_back(record);
        }
    }
    if (candidates.empty()) {
        Engine::Debug::LogWarning("You sent the wrong name, there's none : " + name + " Sound");
        return nullptr;
    }
    auto inLanguage = [&s](const Sound& r) {
        // A record marked "All" passes in every language.
        return r.language == s._currentLanguage || r.language == "All";
    };
    std::shared_ptr<Sound> record;
    if (candidates.size() == 1) {
        record = candidates.front();
        if (s._useMultiLanguage && !inLanguage(*record)) {
            return nullptr;
        }
    } else {
        std::uniform_int_distribution<size_t> pick(0, candidates.size() - 1);
        size_t index = pick(s.random);
        if (s._useMultiLanguage && s._AllLanguages.empty()) {
            Engine::Debug::LogWarning(
                "You are using Multi Language Feature, but you have no language created.");
        }
        // Walks on from the random start, wrapping round, until a record fits. With three
        // candidates, a start at 2 and a fit at 1, it tests 2, 0 and 1 and stops with examined at
        // 2. If none fits, examined reaches 3 and the bound, tested first, ends the walk.
        if (s._useMultiLanguage) {
            size_t examined = 0;
            while (examined < candidates.size() && !inLanguage(*candidates[index])) {
                index = (index + 1) % candidates.size();
                ++examined;
            }
            if (examined == candidates.size()) {
                return nullptr;
            }
        }
        record = candidates[index];
    }
    // 4. The clip.
    std::shared_ptr<Engine::AudioClip> clip =
        record->isResourceSound ? Engine::Resources::LoadAudioClip(record->nameInResourceFolder)
                                : record->clip;
    // A missing clip counts as length 0, which rules out a fade-out and a stopAt below and turns a
    // trigger time of -1 into 0.
    const float length = clip ? clip->length() : 0.0f;
    // 5. The voice.
    Engine::AudioSource* voice = nullptr;
    for (const auto& ref : s._pool) {
        Engine::AudioSource* candidate = ref.Get();
        // Takes the first voice that is idle or has no clip. A paused voice with a clip is passed
        // over, so its sound can still be resumed. References to destroyed voices read null and
        // are skipped.
        if (candidate && (!Busy(*candidate) || !candidate->clip())) {
            voice = candidate;
            break;
        }
    }
    if (!voice) {
        // The new voice joins the pool, so the pool grows to the largest number of sounds that
        // overlapped and later plays reuse it.
        auto* emitter = Engine::GameObject::Create("AudioEmitter");
        voice = emitter->AddComponent<Engine::AudioSource>();
        s._pool.emplace_back(voice);
    }
    s._currentPlaying = Engine::Ref<Engine::AudioSource>(voice);
    // 6. Under the manager's object.
    if (auto* owner = s._thisObject.Get()) {
        // Brings back a voice that an earlier 3D play detached or hung under its target; the zero
        // local position then places it on the manager itself.
        voice->transform()->SetParent(owner->transform(), false);
    }
    voice->transform()->SetLocalPosition(Engine::Vector3{});
    // 7. Volume: the track's, or 0 while its track or every track is muted.
    float volume = TrackVolume(s, record->track);
    if (s._allMuted || TrackMuted(s, record->track)) {
        volume = 0;
    }
    voice->SetVolume(volume);
    // 8. 3D placement.
    voice->SetSpatialBlend(record->_3D ? 1.0f : 0.0f);
    if (record->_3D) {
        // Detached first, so a fixed 3D sound does not move with the manager. With followObject
        // the voice becomes the target's child and travels with it; otherwise it takes the
        // target's position once, at the start. A position given in v3Target goes before the
        // target's own.
        voice->transform()->SetParent(nullptr, true);
        Engine::GameObject* target = record->tTarget.Get();
        if (record->followObject && target) {
            voice->transform()->SetParent(target->transform(), false);
            voice->transform()->SetLocalPosition(Engine::Vector3{});
        }
        if (record->v3Target.x != 0 || record->v3Target.y != 0) {
            voice->transform()->SetPosition(record->v3Target);
        } else if (target) {
            voice->transform()->SetPosition(target->transform()->position());
        }
    }
    // 9. Fade-in starts silent.
    if (record->fadeIn && record->timeToFadeIn > 0) {
        // Overrides the track volume set above. StepEffects raises it from here as
        // controllerFadeIn, the time faded so far, counts up to timeToFadeIn.
        voice->SetVolume(0);
        record->controllerFadeIn = 0;
    }
    // 10. Fade-out start position.
    record->controllerFadeOut = 0;
    // The fade starts its own length before the end: a 10-second clip with a 3-second fade starts
    // fading at 7. A clip no longer than the fade gets none, and controllerFadeOut stays 0, which
    // StepEffects reads as no fade-out.
    if (record->fadeOut && record->timeToFadeOut > 0 && length > record->timeToFadeOut) {
        record->fadeOutTimer = 0;
        record->controllerFadeOut = length - record->timeToFadeOut;
    }
    // 11, 12.
    voice->SetLoop(record->loop);
    // Zero stands for no early stop. With a length of 8, a stopAt of 5 is kept, while 12 or the
    // default -1 becomes 0.
    record->stopAt = (stopAt > 0 && stopAt < length) ? stopAt : 0;
    // 13.
    voice->SetClip(clip);
    // This link is what Stop, Pause, volume changes and the frame pass use to reach the voice, so
    // it has to be set before the record joins _AllPlaying.
    record->currentSource = Engine::Ref<Engine::AudioSource>(voice);
    // 14. A following 3D sound fills both speakers and has no Doppler shift.
    if (record->_3D && record->followObject) {
        voice->SetSpread(180);
        voice->SetDopplerLevel(0);
    } else {
        voice->SetSpread(0);
        voice->SetDopplerLevel(1);
    }
    // 15. Trigger.
    record->canShootEvent = record->timeToTrigger >= -1;
    // Clears the cut left by an earlier play, which would otherwise hold back this play's trigger
    // when the voice ends.
    record->stoppedAt.reset();
    // A time of -1 means the clip's end and is replaced by the real length, 4 for a 4-second clip.
    // The record keeps the new value, so later plays find 4 and not -1.
    if (record->timeToTrigger == -1) {
        record->timeToTrigger = length;
    }
    // 16.
    s._AllPlaying.push_back(record);
    // 17. Start.
    if (record->isStreamSound) {
        // Voice and clip go into two lists at the same index, and the frame pass starts them once
        // the data has loaded. The delay and playAt arguments are not used on this path.
        s._streamSoundSource.emplace_back(voice);
        s._streamSoundClip.push_back(record->clip);
        s._playStreamSound = true;
    } else {
        // The start time is the audio clock's, in seconds, and stays double throughout: as a float
        // it would lose precision the longer the clock runs.
        voice->PlayScheduled(Engine::AudioSystem::dspTime() + static_cast<double>(delay));
        voice->SetTime(playAt);
        // For a resource sound this keeps the clip just loaded on the record, so SetEventTrigger
        // can read its length for OnEnd.
        record->clip = clip;
    }
    return record;
}

// ---- Per-frame pass ---------------------------------------------------------------------

void SoundManager::StepEffects(Sound& record, Engine::AudioSource& voice) {
    // Called by the frame pass for a voice that is in use and not paused. Both fades multiply into
    // one level, so a short clip may fade in and out at the same time without one overwriting the
    // other.
    const SoundManagerState& s = state();
    float level = 1;
    bool fading = false;
    if (record.fadeIn && record.timeToFadeIn > 0 && record.controllerFadeIn < record.timeToFadeIn) {
        // The fade-in counts frame time. With timeToFadeIn 2, after 0.5 seconds the level is 0.25,
        // and a track volume of 0.8 gives 0.2. The last step may overshoot; the clamp makes it
        // exactly 1, so the fade finishes at full track volume.
        record.controllerFadeIn += Engine::Time::deltaTime();
        level *= Clamp01(record.controllerFadeIn / record.timeToFadeIn);
        fading = true;
    }
    const float position = voice.time();
    // The fade-out follows the playback position instead of frame time. Starting at 7 with a
    // length of 3, position 8.5 gives 1 - 1.5 / 3 = 0.5.
    if (record.controllerFadeOut > 0 && record.timeToFadeOut > 0 && position >= record.controllerFadeOut) {
        record.fadeOutTimer = position - record.controllerFadeOut;
        level *= Clamp01(1.0f - record.fadeOutTimer / record.timeToFadeOut);
        fading = true;
    }
    // The volume is written just while a fade runs; at other times the value set by Volume, Mute
    // or Play stands. Mute is tested again here, or a fade would bring a muted track back.
    if (fading) {
        const bool muted = s._allMuted || TrackMuted(s, record.track);
        voice.SetVolume(muted ? 0.0f : TrackVolume(s, record.track) * level);
    }
    if (record.canShootEvent && position >= record.timeToTrigger) {
        // Disarmed before the message goes out, so a handler that arms the trigger again keeps its
        // new setting. If the target is gone, the trigger is used up without a message.
        record.canShootEvent = false;
        if (auto* target = record.targetForTrigger.Get()) {
            target->SendMessage(record.functionForTrigger);
        }
    }
}

// Runs once per frame from the live instance's LateUpdate. The stages depend on their order: Play
// already puts the clip on a stream sound's voice, and the first stage takes it off again while
// the voice is idle. Without that, the second stage's test that the voice does not yet hold the
// clip would fail and the stream would not start.
void SoundManager::FramePass() {
    SoundManagerState& s = state();
    // 1. Idle voices drop their clips.
    for (const auto& ref : s._pool) {
        Engine::AudioSource* voice = ref.Get();
        if (voice && !Busy(*voice) && voice->clip()) {
            voice->SetClip(nullptr);
        }
    }
    // 2. Stream voices start once their clip's data has loaded.
    if (s._playStreamSound) {
        // The index moves on just when nothing was erased, since an erase shifts the next entry
        // into the current place. Both lists are erased at the same index to keep each voice with
        // its clip.
        for (size_t i = 0; i < s._streamSoundSource.size();) {
            Engine::AudioSource* voice = s._streamSoundSource[i].Get();
            // This is a reference into the list, so it must not be read after the erase calls
            // below.
            const auto& clip = s._streamSoundClip[i];
            if (!voice) {  // the voice's object is gone: nothing left to start
                s._streamSoundSource.erase(s._streamSoundSource.begin() + static_cast<std::ptrdiff_t>(i));
                s._streamSoundClip.erase(s._streamSoundClip.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            if (clip && clip->loadState() == Engine::AudioDataLoadState::Loaded && voice->clip() != clip) {
                voice->SetClip(clip);
                voice->Play();
                s._streamSoundSource.erase(s._streamSoundSource.begin() + static_cast<std::ptrdiff_t>(i));
                s._streamSoundClip.erase(s._streamSoundClip.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            ++i;
        }
        // With the queue empty the flag goes down and later frames skip this stage until Play
        // queues another stream.
        if (s._streamSoundSource.empty()) {
            s._playStreamSound = false;
        }
    }
    // 3. The playing list; fades and triggers advance for records still playing.
    auto& playing = s._AllPlaying;
    // Going by index keeps the loop valid when a trigger's handler calls Play, which appends to
    // this same list and may move its storage.
    for (size_t i = 0; i < playing.size();) {
        Sound* record = playing[i].get();
        if (!record || record->pauseEffect) {
            ++i;
            continue;
        }
        Engine::AudioSource* voice = record->currentSource.Get();
        if (!voice) {
            // The voice object was destroyed. A looping record stays in the list, while one that
            // plays once is dropped, since nothing is left that could finish it.
            if (record->loop) {
                ++i;
            } else {
                playing.erase(playing.begin() + static_cast<std::ptrdiff_t>(i));
            }
            continue;
        }
        // The position is saved before the voice stops, as in Sound::Stop. With stopAt 5, a
        // trigger at 3 has had its chance in StepEffects, while one at 8 stays unfired because 5
        // is below 8. Once the voice no longer counts as busy, the record is finished off in this
        // same pass.
        if (record->stopAt > 0 && voice->time() >= record->stopAt) {
            record->stoppedAt = voice->time();
            voice->Stop();
        }
        if (Busy(*voice)) {
            // A paused record keeps its place in the list, but its fades and trigger stand still
            // until it resumes.
            if (!voice->isPaused()) {
                StepEffects(*record, *voice);
            }
            ++i;
            continue;
        }
        // The voice has finished: a trigger set at (or past) the clip's end fires now if the
        // voice ran to its end; a stop before the trigger's time leaves it unfired.
        if (record->canShootEvent && (!record->stoppedAt || *record->stoppedAt >= record->timeToTrigger)) {
            // StepEffects samples the position once per frame, so in a 10-second clip the last
            // value it sees may be 9.98. A trigger at 10 would not pass its test there and is sent
            // from here.
            record->canShootEvent = false;
            if (auto* target = record->targetForTrigger.Get()) {
                target->SendMessage(record->functionForTrigger);
            }
        }
        // Dropping the clip leaves the voice ready for the next Play. The index stays, because the
        // erase moves the next record into this place.
        voice->SetClip(nullptr);
        playing.erase(playing.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// ---- Stop, removal and unloading --------------------------------------------------------

void SoundManager::Stop(const std::string& name) {
    // The voices stop but the records stay listed; the next frame pass finds the idle voices and
    // removes them. That keeps this loop free of changes to the list it walks.
    for (const auto& record : state()._AllPlaying) {
        if (record && record->name == name) {
            record->Stop();
        }
    }
}

void SoundManager::Stop(soundTrack t) {
    for (const auto& record : state()._AllPlaying) {
        if (record && record->track == t) {
            record->Stop();
        }
    }
}

void SoundManager::StopAllSounds() {
    auto& playing = state()._AllPlaying;
    for (size_t i = 0; i < playing.size();) {
        // An empty entry or a lost voice is erased at once. A playing voice is stopped with its
        // position saved, so its trigger follows the same rule as after Sound::Stop, and its
        // record is left for the frame pass to remove.
        Engine::AudioSource* voice = playing[i] ? playing[i]->currentSource.Get() : nullptr;
        if (!voice) {
            playing.erase(playing.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (voice->isPlaying()) {
            playing[i]->stoppedAt = voice->time();
            voice->Stop();
        } else {
            voice->SetClip(nullptr);
        }
        ++i;
    }
}

void SoundManager::PlayAllSounds() {
    // Works on the records still in _AllPlaying. Those that the frame pass has already removed are
    // not started again.
    for (const auto& record : state()._AllPlaying) {
        if (auto* voice = record ? record->currentSource.Get() : nullptr) {
            voice->Play();
        }
    }
}

void SoundManager::RemoveSoundByName(const std::string& n) {
    SoundManagerState& s = state();
    // Both lists are filtered, as a played record is in each. Unlike RemoveAllSounds, this does
    // not unload the clip or call DestroyRecord, so a record the caller still holds stays usable.
    auto named = [&n](const std::shared_ptr<Sound>& r) { return r && r->name == n; };
    std::erase_if(s._AllSounds, named);
    std::erase_if(s._AllPlaying, named);
}

void SoundManager::RemoveAllSounds(SoundList& list, const std::function<bool(const Sound&)>& predicate) {
    for (size_t i = 0; i < list.size();) {
        // The copy keeps the record alive while it is unloaded, marked destroyed and erased; a
        // reference into the list would not survive the erase.
        std::shared_ptr<Sound> record = list[i];
        if (!record || !predicate(*record)) {
            ++i;
            continue;
        }
        // The clip is unloaded under the record's name, which is the content location for records
        // made by the path-based Play.
        SoundAssets::Unload(record->name, true);
        record->DestroyRecord();
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void SoundManager::RemoveAllNormalSounds() {
    auto normal = [](const Sound& r) { return !r.isStreamSound && !r.isResourceSound; };
    // The master list goes first, then the playing list for records found there too. A record in
    // both is handled twice, which just sets its destroyed mark again.
    RemoveAllSounds(state()._AllSounds, normal);
    RemoveAllSounds(state()._AllPlaying, normal);
}

void SoundManager::RemoveAllStreamSounds() {
    auto stream = [](const Sound& r) { return r.isStreamSound; };
    RemoveAllSounds(state()._AllSounds, stream);
    RemoveAllSounds(state()._AllPlaying, stream);
}

void SoundManager::RemoveAllResourceSounds() {
    auto resource = [](const Sound& r) { return r.isResourceSound; };
    RemoveAllSounds(state()._AllSounds, resource);
    RemoveAllSounds(state()._AllPlaying, resource);
}

void SoundManager::RemoveAllSounds() {
    auto every = [](const Sound&) { return true; };
    RemoveAllSounds(state()._AllSounds, every);
    RemoveAllSounds(state()._AllPlaying, every);
    // The loop above skips null entries, so the lists are cleared to drop those as well.
    state()._AllSounds.clear();
    state()._AllPlaying.clear();
}

void SoundManager::CheckUnload() {
    const auto now = static_cast<float>(Engine::Time::time());
    // Removes records that are not playing and were last stamped at least 60 seconds ago: a stamp
    // of 100 makes a record removable from 160 on. A long sound that is still playing is kept
    // whatever its stamp. The next path-based Play of a removed location loads and registers it
    // again.
    RemoveAllSounds(state()._AllSounds, [now](const Sound& r) {
        const Engine::AudioSource* voice = r.currentSource.Get();
        const bool playing = voice && voice->isPlaying();
        return !playing && now >= r.lastPlayTime + 60.0f;
    });
}

// ---- Scene music ------------------------------------------------------------------------

void SoundManager::OnSceneLoadPlayBackgroundMusic(const Engine::Scene& /*scene*/,
                                                  Engine::LoadSceneMode /*mode*/) {
    SoundManagerState& s = state();
    std::string toStop, toPlay;
    const std::string activeName = Engine::SceneManager::GetActiveScene().name;
    // The scene's name is compared in lower case with its spaces removed, so "Main Menu" becomes
    // "mainmenu" and is matched by an entry that begins "MainMenu;". Entries are lowered but keep
    // their spaces, so the scene part has to be written without any.
    std::string key = Lower(activeName);
    std::erase(key, ' ');
    const std::string oldKey = Lower(s.oldLevel);
    for (const std::string& entry : s.StartingBkgsSounds) {
        const size_t split = entry.find(';');
        if (split == std::string::npos) {
            Engine::Debug::LogWarning("SoundManager: scene music entry '" + entry +
                                      "' has no ';' and is skipped");
            continue;
        }
        const std::string scenePart = Lower(entry.substr(0, split));
        // The sound is the text between the first and second ';', or up to the end when there is
        // no second. In "Level1;Theme;x" the separators are at 6 and 12, so 12 - 6 - 1 = 5
        // characters from 7 give "Theme". Its case is kept, because Play and Stop compare names
        // exactly.
        const size_t end = entry.find(';', split + 1);
        const std::string soundPart =
            entry.substr(split + 1, end == std::string::npos ? std::string::npos : end - split - 1);
        // The old scene's entry names the sound to stop and the new scene's the one to play. One
        // entry can serve as both when the same scene loads again, and the last match wins if a
        // scene is listed twice.
        if (!s.oldLevel.empty() && oldKey == scenePart) {
            toStop = soundPart;
        }
        if (key == scenePart) {
            toPlay = soundPart;
        }
    }
    // With dontStopIfSameSound set and the same sound on both sides, nothing is touched and the
    // music runs on across the scene change. The word "None" stops the old music and starts
    // nothing.
    if (!s.dontStopIfSameSound || toPlay != toStop) {
        Stop(toStop);
        if (toPlay != "None") {
            Play(toPlay);
        }
    }
    // Stored last, since the loop above still needs the previous scene's name.
    s.oldLevel = Lower(activeName);
}

// ---- Stream download --------------------------------------------------------------------

Engine::Routine SoundManager::DownloadStreamSound(std::shared_ptr<Sound> record, int index) {
    // The record comes in by value because the coroutine outlives the call that started it; a
    // reference could dangle by the time the download ends.
    Engine::Debug::Log("QELM: Starting downloading " + record->name + ".");
    auto download = Engine::AudioClipDownload::Start(record->URL, record->name);
    // The slot is looked up again at each use, with its bounds checked, because _AllSounds can
    // shrink while the download waits. An index out of range gives null and the clip is not
    // stored.
    auto target = [index]() -> std::shared_ptr<Sound> {
        auto& all = state()._AllSounds;
        return index >= 0 && static_cast<size_t>(index) < all.size() ? all[static_cast<size_t>(index)]
                                                                     : nullptr;
    };
    if (auto r = target()) {
        // The clip is handed over before its data has arrived, so a Play during the download can
        // queue it and the frame pass can watch its load state.
        r->clip = download->clip();
    }
    // Named first: GCC 12 may destroy a temporary inside co_yield twice (docs/ARCHITECTURE.md).
    const Engine::WaitUntil untilDone{[download] { return download->isDone(); }};
    co_yield untilDone;
    if (auto r = target()) {
        r->clip = download->clip();
    }
    // A finished download is not always a successful one, so the result is judged by the clip's
    // load state and not by isDone.
    if (download->clip()->loadState() == Engine::AudioDataLoadState::Loaded) {
        Engine::Debug::Log("QELM: Finished downloading " + record->name + " with success.");
    } else {
        Engine::Debug::LogWarning("QELM: Failed downloading " + record->name + ": " + download->error());
    }
}

}  // namespace Audio
