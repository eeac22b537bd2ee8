#pragma once
// TrackEntry: one animation placed on a track of an AnimationState: what plays, whether it
// loops, its own time scale, how far it has played, and listeners of its own (called before
// the state's listeners for the same notification). Entries are shared: a handle stays
// usable after the entry has left its track. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "engine/skeleton/SkeletonData.h"

namespace Engine {

class TrackEntry {
public:
    TrackEntry(const AnimationData& animation, int trackIndex, bool loop)
        : loop(loop), m_animation(&animation), m_trackIndex(trackIndex) {}

    const AnimationData& animation() const { return *m_animation; }
    const std::string& animationName() const { return m_animation->name; }
    int trackIndex() const { return m_trackIndex; }
    float duration() const { return m_animation->duration; }

    bool loop = false;
    float timeScale = 1;

    // Seconds played (scaled by the entry's and the state's time scales).
    double trackTime() const { return m_trackTime; }
    // Position in the animation: wrapped for a loop, held at the end otherwise.
    float AnimationTime() const;
    // The end of the animation was reached at least once.
    bool IsComplete() const { return m_completed; }
    // Left its track (replaced, cleared, or followed by the entry queued after it).
    bool HasEnded() const { return m_ended; }
    // Seconds still to wait before it starts (an entry added to an empty track with a delay).
    float delay() const { return m_delay; }

    std::function<void(TrackEntry&)> onStart, onComplete, onEnd;
    std::function<void(TrackEntry&, const EventData&)> onEvent;

private:
    friend class AnimationState;
    const AnimationData* m_animation;
    int m_trackIndex;
    double m_trackTime = 0;
    double m_startAt = 0;  // queued: the previous entry's track time at which this one starts
    float m_delay = 0;
    bool m_advanced = false;
    bool m_completed = false;
    bool m_ended = false;
    std::shared_ptr<TrackEntry> m_next;
};

}  // namespace Engine
