/*
 * Lists volumes, mutes and playing records straight from the sound manager's shared state. The
 * records are only read while drawing; the one change made from here is the stop button, which
 * then asks for a redraw so that the list catches up.
 */
#include "devtoolpages/SoundsPage.h"

#include <cstdio>

#include "audio/SoundManager.h"

namespace QOV::DevTool::Framework {

using Audio::SoundManager;

void SoundsPage::Draw() {
    CardBegin("Sound manager");
    char line[256];
    // The same buffer serves the rows below; snprintf cuts text that is too long instead of
    // writing past the end.
    std::snprintf(line, sizeof line, "background %.2f%s, effects %.2f%s, voice %.2f%s, all %.2f%s",
                  SoundManager::backgroundVolume(), SoundManager::bkgMuted() ? " (muted)" : "",
                  SoundManager::effectsVolume(), SoundManager::efxMuted() ? " (muted)" : "",
                  SoundManager::voiceVolume(), SoundManager::voiceMuted() ? " (muted)" : "",
                  SoundManager::allVolume(), SoundManager::allMuted() ? " (muted)" : "");
    Text(line).xid("sound-volumes");
    const auto& state = SoundManager::state();
    Text(std::to_string(state._AllPlaying.size()) + " playing of " + std::to_string(state._AllSounds.size()) +
         " records")
        .xid("sound-count");
    std::size_t index = 0;
    for (const auto& record : state._AllPlaying) {
        // Empty entries are skipped without using up an index, so the row ids stay consecutive.
        if (!record) continue;
        // A record may have no audio source at the moment; it is then listed as "no voice" at 0.00
        // s. Paused is tested before playing, so a paused voice is called paused whatever
        // isPlaying returns.
        const Engine::AudioSource* voice = record->currentSource.Get();
        std::snprintf(line, sizeof line, "%s [%s]%s, %s at %.2f s", record->name.c_str(),
                      Audio::ToString(record->track).c_str(), record->loop ? " loop" : "",
                      !voice ? "no voice"
                             : (voice->isPaused() ? "paused" : (voice->isPlaying() ? "playing" : "stopped")),
                      voice ? voice->time() : 0.0f);
        Text(line, "small").xid("sound-" + std::to_string(index++));
    }
    Button("Stop all sounds", UIButtonTheme::danger, [this] {
        SoundManager::StopAllSounds();
        IsDirty = true;
    }).xid("sound-stop-all");
    CardEnd();
}

}  // namespace QOV::DevTool::Framework
