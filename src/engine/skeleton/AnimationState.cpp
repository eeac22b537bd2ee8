/*
 * Plays animations on numbered tracks, each holding a current entry and a chain of entries waiting
 * behind it. Update moves the track clocks and switches entries, while Apply reads those clocks
 * and writes bone poses, so a frame calls Update first. Neither Update nor the calls that change
 * tracks invoke listeners directly: they queue notifications, and Drain delivers them once the
 * tracks are consistent. That is what lets a listener set, add or clear tracks without disturbing
 * a loop that is still walking them.
 */
#include "engine/skeleton/AnimationState.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

namespace Engine {

// Maps the ever-growing track time to a position in the animation. With a duration of 2 and a
// track time of 5, a looping entry is at 1 and a non-looping one is held at 2. A zero duration
// returns early because fmod by zero gives NaN.
float TrackEntry::AnimationTime() const {
    const double d = m_animation->duration;
    if (d <= 0) return 0;
    if (loop) return static_cast<float>(std::fmod(m_trackTime, d));
    return static_cast<float>(std::min(m_trackTime, d));
}

AnimationState::AnimationState(std::shared_ptr<const SkeletonData> data) : m_data(std::move(data)) {}

bool AnimationState::CheckTrack(int trackIndex) const {
    if (trackIndex >= 0 && trackIndex < MAX_TRACKS) return true;
    Debug::LogWarning("AnimationState: track " + std::to_string(trackIndex) + " is outside 0.." +
                      std::to_string(MAX_TRACKS - 1));
    return false;
}

const AnimationData* AnimationState::Find(std::string_view animationName) const {
    const AnimationData* animation = m_data ? m_data->FindAnimation(animationName) : nullptr;
    if (!animation)
        Debug::LogWarning("AnimationState: no animation '" + std::string(animationName) + "' in '" +
                          (m_data ? m_data->name : std::string()) + "'");
    return animation;
}

// An index out of range or a track never used gives null without a warning. The result may be an
// entry still waiting out its delay, or a finished one holding its last pose.
std::shared_ptr<TrackEntry> AnimationState::GetCurrent(int trackIndex) const {
    if (trackIndex < 0 || trackIndex >= static_cast<int>(m_tracks.size())) return nullptr;
    return m_tracks[static_cast<std::size_t>(trackIndex)];
}

std::shared_ptr<TrackEntry> AnimationState::SetAnimation(int trackIndex, std::string_view animationName,
                                                         bool loop) {
    if (!CheckTrack(trackIndex)) return nullptr;
    // The lookup comes before the track is touched, so an unknown name leaves the current entry
    // playing.
    const AnimationData* animation = Find(animationName);
    if (!animation) return nullptr;
    if (static_cast<int>(m_tracks.size()) <= trackIndex)
        m_tracks.resize(static_cast<std::size_t>(trackIndex) + 1);
    auto& slot = m_tracks[static_cast<std::size_t>(trackIndex)];
    if (slot) EndEntry(slot);
    auto entry = std::make_shared<TrackEntry>(*animation, trackIndex, loop);
    slot = entry;
    // End of the old entry was queued first, so listeners hear End and then Start, and by then the
    // slot already holds the new entry.
    Queue(Kind::Start, entry);
    Drain();
    return entry;
}

std::shared_ptr<TrackEntry> AnimationState::AddAnimation(int trackIndex, std::string_view animationName,
                                                         bool loop, float delay) {
    if (!CheckTrack(trackIndex)) return nullptr;
    const AnimationData* animation = Find(animationName);
    if (!animation) return nullptr;
    if (static_cast<int>(m_tracks.size()) <= trackIndex)
        m_tracks.resize(static_cast<std::size_t>(trackIndex) + 1);
    auto entry = std::make_shared<TrackEntry>(*animation, trackIndex, loop);
    auto& slot = m_tracks[static_cast<std::size_t>(trackIndex)];
    if (!slot) {
        // With nothing before it to measure against, the entry takes the slot now and counts the
        // delay down in Update. Its Start is reported here, before the delay has run.
        entry->m_delay = std::max(0.0f, delay);
        slot = entry;
        Queue(Kind::Start, entry);
        Drain();
        return entry;
    }
    // New entries go to the tail of the chain, so repeated calls play in call order.
    TrackEntry* last = slot.get();
    while (last->m_next)
        last = last->m_next.get();
    if (delay > 0) {
        entry->m_startAt = delay;
    } else {
        // The switch point is stored in the track time of the preceding entry. For a loop of
        // duration 2 at time 5, the current loop ends at 2 * (1 + 2) = 6, so a delay of -0.5 gives
        // 5.5. A non-looping entry already past its duration counts as ending now.
        const double d = last->duration();
        const double end = (last->loop && d > 0) ? d * (1 + std::floor(last->m_trackTime / d))
                                                 : std::max(d, last->m_trackTime);
        entry->m_startAt = std::max(0.0, end + delay);
    }
    last->m_next = entry;
    return entry;
}

// Shared by the calls that cut an entry short. The caller replaces or clears the slot afterwards;
// the queued notification holds its own reference, so the entry survives until its End is
// delivered.
void AnimationState::EndEntry(const std::shared_ptr<TrackEntry>& entry) {
    entry->m_next.reset();  // queued entries never started: they just go
    entry->m_ended = true;
    Queue(Kind::End, entry);
}

void AnimationState::ClearTrack(int trackIndex) {
    if (trackIndex < 0 || trackIndex >= static_cast<int>(m_tracks.size())) return;
    auto& slot = m_tracks[static_cast<std::size_t>(trackIndex)];
    if (!slot) return;
    EndEntry(slot);
    slot.reset();
    Drain();
}

void AnimationState::ClearTracks() {
    for (auto& slot : m_tracks) {
        if (!slot) continue;
        EndEntry(slot);
        slot.reset();
    }
    Drain();
}

void AnimationState::Update(float delta) {
    const double step = static_cast<double>(delta) * timeScale;
    // Time does not run backwards, and a NaN or infinite step would spoil every track clock for
    // good. A zero step passes and still fires events at time 0 on a fresh entry.
    if (step < 0 || !std::isfinite(step)) return;
    for (auto& slot : m_tracks) {
        std::shared_ptr<TrackEntry> entry = slot;
        if (!entry) continue;
        double d = step;
        // The delay is consumed before the entry's own timeScale applies. With 0.3 left and a step
        // of 0.5, the remaining 0.2 goes on to the entry.
        if (entry->m_delay > 0) {
            if (d < entry->m_delay) {
                entry->m_delay -= static_cast<float>(d);
                continue;
            }
            d -= entry->m_delay;
            entry->m_delay = 0;
        }
        // Each pass either switches to the next queued entry or spends what is left of the step,
        // so one large step can run through several short entries.
        for (;;) {
            const double scaled = d * std::max(0.0f, entry->timeScale);
            const std::shared_ptr<TrackEntry> next = entry->m_next;
            if (next) {
                // Suppose the switch is at 1.0, the entry is at 0.9 with timeScale 2, and d is
                // 0.25. The scaled step 0.5 covers the remaining 0.1, which costs 0.05 of unscaled
                // time, and 0.2 carries over to be scaled by the next entry's own timeScale. When
                // the switch point has already passed, the whole step carries over.
                const double remain = next->m_startAt - entry->m_trackTime;
                if (remain <= 0 || scaled >= remain) {
                    double rest = d;
                    if (remain > 0) {
                        Advance(entry, remain);
                        rest = d - remain / entry->timeScale;  // timeScale > 0 here
                    }
                    entry->m_next.reset();
                    entry->m_ended = true;
                    Queue(Kind::End, entry);
                    slot = next;
                    Queue(Kind::Start, next);
                    entry = next;
                    d = std::max(0.0, rest);
                    continue;
                }
            }
            Advance(entry, scaled);
            break;
        }
    }
    Drain();
}

// Moves the clock and queues what was crossed, using a window open at its start and closed at its
// end, so an event exactly on a step boundary fires once. Only the first advance includes its
// start, which lets events at time 0 fire.
void AnimationState::Advance(const std::shared_ptr<TrackEntry>& entry, double amount) {
    const double prev = entry->m_trackTime;
    const double now = prev + amount;
    entry->m_trackTime = now;
    const bool first = !entry->m_advanced;
    entry->m_advanced = true;
    const AnimationData& animation = entry->animation();
    const double d = animation.duration;

    auto fireWindow = [&](double lo, bool inclusive, double hi) {
        for (const EventData& event : animation.events) {
            const double t = event.time;
            if ((inclusive ? t >= lo : t > lo) && t <= hi) Queue(Kind::Event, entry, &event);
        }
    };

    if (!entry->loop || d <= 0) {
        fireWindow(prev, first, std::min(now, d));
        if (!entry->m_completed && now >= d) {
            entry->m_completed = true;
            Queue(Kind::Complete, entry);
        }
        return;
    }
    // With duration 1, going from 0.8 to 2.3 fires (0.8, 1], Complete, [0, 1], Complete, then [0,
    // 0.3]. Landing exactly on a loop end also fires the time 0 events of the next loop; the
    // following Update begins with an open window there and does not repeat them.
    double cycle = std::floor(prev / d);
    for (int n = 0; n < MAX_LOOPS_PER_UPDATE; ++n, cycle += 1) {
        const double start = cycle * d;
        const double end = start + d;
        if (n == 0)
            fireWindow(prev - start, first, std::min(now, end) - start);
        else
            fireWindow(0, true, std::min(now, end) - start);
        if (now < end) break;
        entry->m_completed = true;
        Queue(Kind::Complete, entry);
    }
}

void AnimationState::Queue(Kind kind, const std::shared_ptr<TrackEntry>& entry, const EventData* event) {
    m_queue.push_back(Pending{kind, entry, event ? *event : EventData{}});
}

// Delivers in queue order, the entry's own callback before the state's listeners. Exceptions are
// caught around each call, because one escaping would leave m_draining set and block every later
// delivery.
void AnimationState::Drain() {
    if (m_draining) return;  // the outer drain delivers what was queued meanwhile
    m_draining = true;
    auto guarded = [](auto&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            Debug::LogException(e);
        } catch (...) {
            Debug::LogError("AnimationState: a listener threw");
        }
    };
    // Listeners may append to the queue while it is walked, so the loop uses an index, rereads the
    // size and copies each item; a reference could dangle after the vector grows.
    for (std::size_t i = 0; i < m_queue.size(); ++i) {
        const Pending pending = m_queue[i];
        TrackEntry& entry = *pending.entry;
        switch (pending.kind) {
            case Kind::Start:
                if (entry.onStart) guarded([&] { entry.onStart(entry); });
                guarded([&] { Start.Invoke(entry); });
                break;
            case Kind::Event:
                if (entry.onEvent) guarded([&] { entry.onEvent(entry, pending.event); });
                guarded([&] { Event.Invoke(entry, pending.event); });
                break;
            case Kind::Complete:
                if (entry.onComplete) guarded([&] { entry.onComplete(entry); });
                guarded([&] { Complete.Invoke(entry); });
                break;
            case Kind::End:
                if (entry.onEnd) guarded([&] { entry.onEnd(entry); });
                guarded([&] { End.Invoke(entry); });
                break;
        }
    }
    m_queue.clear();
    m_draining = false;
}

namespace {
// Finds the pair of keys around a time and passes them with the fraction between them. Keys at 0
// and 2 sampled at 0.5 give 0.25; times outside the keys hold the nearest end. Needs keys in time
// order, which KeyTime enforces on loading.
template <class Key, class Fn>
void Sample(const std::vector<Key>& keys, float time, Fn&& apply) {
    if (keys.empty()) return;
    if (time <= keys.front().time) {
        apply(keys.front(), keys.front(), 0.0f);
        return;
    }
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (time < keys[i].time) {
            const float span = keys[i].time - keys[i - 1].time;
            apply(keys[i - 1], keys[i], span > 0 ? (time - keys[i - 1].time) / span : 1.0f);
            return;
        }
    }
    apply(keys.back(), keys.back(), 0.0f);
}
}  // namespace

void AnimationState::Apply(Skeleton& skeleton) const {
    // Timelines address bones by index, which only means the same bone when both sides share the
    // same data object.
    if (skeleton.data() != m_data) return;
    for (const auto& entry : m_tracks) {
        if (!entry || entry->m_delay > 0) continue;
        const float time = entry->AnimationTime();
        for (const BoneTimeline& timeline : entry->animation().bones) {
            Bone& bone = skeleton.bones()[static_cast<std::size_t>(timeline.bone)];
            Sample(timeline.rotate, time, [&](const RotateKey& a, const RotateKey& b, float t) {
                // Keys are offsets from the setup pose, and the result replaces the bone's value,
                // so applying twice changes nothing. Angles blend plainly: halfway from 350 to 10
                // is 180, not 0.
                bone.rotation = bone.data->rotation + a.angle + (b.angle - a.angle) * t;
            });
            Sample(timeline.translate, time, [&](const TranslateKey& a, const TranslateKey& b, float t) {
                bone.x = bone.data->x + a.x + (b.x - a.x) * t;
                bone.y = bone.data->y + a.y + (b.y - a.y) * t;
            });
        }
    }
}

}  // namespace Engine
