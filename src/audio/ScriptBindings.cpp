/*
 * Exposes the sound manager's static members to Lua and turns script integers into track values.
 * Properties go through the manager's own getters and setters, so a script write changes sounding
 * voices just as a C++ call would.
 */
#include "audio/ScriptBindings.h"

#include "audio/SoundManager.h"
#include "script/Binding.h"

namespace Audio {

void RegisterAudioScriptBindings(lua_State* L) {
    Script::Bind::Static(L, "Audio.SoundManager")
        .StaticProperty("backgroundVolume", &SoundManager::backgroundVolume,
                        &SoundManager::SetBackgroundVolume)
        .StaticProperty("voiceVolume", &SoundManager::voiceVolume, &SoundManager::SetVoiceVolume)
        .StaticProperty("effectsVolume", &SoundManager::effectsVolume, &SoundManager::SetEffectsVolume)
        .StaticProperty("allMuted", &SoundManager::allMuted, &SoundManager::SetAllMuted)
        .Function("Play",
                  [](const std::string& localPath, int track, bool loop, float delay) {
                      // Checked before the cast because a soundTrack can hold any int: 3, which
                      // means All in the other enumeration, would become a track without a name.
                      if (track < 0 || track > 2) {
                          throw std::invalid_argument("soundTrack must be 0, 1 or 2");
                      }
                      SoundManager::Play(localPath, static_cast<soundTrack>(track), loop, delay);
                  })
        .Overloads(
            "Stop", [](const std::string& name) { SoundManager::Stop(name); },
            [](int track) {
                if (track < 0 || track > 2) {
                    throw std::invalid_argument("soundTrack must be 0, 1 or 2");
                }
                // This stops one track at a time; the selector for all tracks is not offered to
                // scripts.
                SoundManager::Stop(static_cast<soundTrack>(track));
            })
        .Enum("soundTrack", {{"BackgroundSound", 0}, {"EffectSound", 1}, {"VoiceSound", 2}});
}

}  // namespace Audio
