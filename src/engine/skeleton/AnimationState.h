#pragma once
// AnimationState: plays animations of one SkeletonData on numbered tracks and reports their
// start, named events, completions and end.
//
//   auto state = std::make_shared<AnimationState>(data);
//   state->SetAnimation(0, "attack", false);      // replaces track 0 at once
//   state->AddAnimation(0, "idle", true, 0);      // after "attack" ends
//   state->Event.AddListener([](TrackEntry&, const EventData& e) { ... });
//   each frame: state->Update(dt); state->Apply(skeleton);
//
// Timing (all in seconds of track time, scaled by timeScale × the entry's timeScale):
// - An event at time t fires in the Update in which the entry's time goes from before t to
//   t or past it; an event at 0 fires in the entry's first Update. A looping entry fires its
//   events again in every loop and Complete at the end of every loop; one that does not loop
//   fires Complete once, on reaching its duration, and then holds its last pose.
// - AddAnimation with delay > 0 starts the new entry when the entry before it has played
//   delay seconds; with delay <= 0, delay seconds after the entry before it ends (the end of
//   its current loop for a loop). Added to an empty track, the entry waits delay seconds.
//   Time past the switch point carries over into the new entry within the same Update.
// - Order within an Update: for each track, the old entry's events up to the switch, its
//   Complete, its End, then the new entry's Start and events. SetAnimation and ClearTrack
//   end the current entry (End) at once and drop the queued ones (which never started).
// - No crossfading: the newest entry alone poses its bones; higher tracks apply after lower.
// Unknown animation names and track indices outside 0..63 log a warning and return null.
// Listeners may call back into the state (set, add, clear); notifications raised meanwhile
// are delivered after the current one. A listener that throws is logged and the others still
// run. A listener must not destroy the state it listens to (SkeletonGraphic keeps its state
// alive while it steps it). Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/TrackEntry.h"
#include "engine/ui/UIEvent.h"

namespace Engine {

class AnimationState {
public:
    static constexpr int MAX_TRACKS = 64;
    // Loops processed in one Update at most (a huge step over a tiny loop skips the rest).
    static constexpr int MAX_LOOPS_PER_UPDATE = 10000;

    explicit AnimationState(std::shared_ptr<const SkeletonData> data);
    const std::shared_ptr<const SkeletonData>& data() const { return m_data; }

    float timeScale = 1;

    std::shared_ptr<TrackEntry> SetAnimation(int trackIndex, std::string_view animationName, bool loop);
    std::shared_ptr<TrackEntry> AddAnimation(int trackIndex, std::string_view animationName, bool loop,
                                             float delay);
    std::shared_ptr<TrackEntry> GetCurrent(int trackIndex) const;
    void ClearTrack(int trackIndex);
    void ClearTracks();

    void Update(float delta);
    void Apply(Skeleton& skeleton) const;

    UIEvent<TrackEntry&> Start;
    UIEvent<TrackEntry&> Complete;
    UIEvent<TrackEntry&> End;
    UIEvent<TrackEntry&, const EventData&> Event;

private:
    enum class Kind { Start, Event, Complete, End };
    struct Pending {
        Kind kind;
        std::shared_ptr<TrackEntry> entry;
        EventData event;
    };
    bool CheckTrack(int trackIndex) const;
    const AnimationData* Find(std::string_view animationName) const;
    void Advance(const std::shared_ptr<TrackEntry>& entry, double amount);
    void EndEntry(const std::shared_ptr<TrackEntry>& entry);
    void Queue(Kind kind, const std::shared_ptr<TrackEntry>& entry, const EventData* event = nullptr);
    void Drain();

    std::shared_ptr<const SkeletonData> m_data;
    std::vector<std::shared_ptr<TrackEntry>> m_tracks;
    std::vector<Pending> m_queue;
    bool m_draining = false;
};

}  // namespace Engine
