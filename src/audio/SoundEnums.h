#pragma once
// The sound manager's enumerations: the track a record belongs to, a track selector (with
// All), and the kind of a record's trigger. Values are fixed (scripts and scene data use them).
#include <cstdint>
#include <string>

namespace Audio {

enum class soundTrack : std::int32_t { BackgroundSound = 0, EffectSound = 1, VoiceSound = 2 };
enum class track : std::int32_t { BackgroundSound = 0, EffectSound = 1, VoiceSound = 2, All = 3 };
enum class soundEventType : std::int32_t { OnStart = 0, OnEnd = 1 };

// Enumerator names ("BackgroundSound"); the number as text for a value outside the list.
std::string ToString(soundTrack value);
std::string ToString(track value);
// A record's track against a selector, compared by enumerator name (All matches nothing here;
// callers that mean "every track" test for All first).
bool SameName(soundTrack a, track b);

}  // namespace Audio
