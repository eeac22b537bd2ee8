/*
 * Gives track values their names and matches a record's track against a selector.
 */
#include "audio/SoundEnums.h"

namespace Audio {

std::string ToString(soundTrack value) {
    switch (value) {
        case soundTrack::BackgroundSound:
            return "BackgroundSound";
        case soundTrack::EffectSound:
            return "EffectSound";
        case soundTrack::VoiceSound:
            return "VoiceSound";
    }
    // Reached by numbers cast from outside data, so 7 gives "7".
    return std::to_string(static_cast<std::int32_t>(value));
}

std::string ToString(track value) {
    switch (value) {
        case track::BackgroundSound:
            return "BackgroundSound";
        case track::EffectSound:
            return "EffectSound";
        case track::VoiceSound:
            return "VoiceSound";
        case track::All:
            return "All";
    }
    return std::to_string(static_cast<std::int32_t>(value));
}

// Equal numbers are not enough: 7 and 7 do not match because neither has a name, and All is
// refused even against a record track cast from 3.
bool SameName(soundTrack a, track b) {
    // The shared enumerators carry the same numbers, so equal numbers mean equal names.
    return b != track::All && static_cast<std::int32_t>(a) == static_cast<std::int32_t>(b) &&
           static_cast<std::int32_t>(a) >= 0 && static_cast<std::int32_t>(a) <= 2;
}

}  // namespace Audio
