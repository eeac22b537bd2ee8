/*
 * Records named moments and waits as seconds since a common origin, together with the engine's
 * frame number, and answers queries over them. Mark appends a finished point, while BeginWait
 * appends an open entry that EndWait later completes. All functions share one ClockState without a
 * lock.
 */
#include "core/StageClock.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/ServiceState.h"
#include "engine/Time.h"

namespace Core {
namespace {

using Clock = std::chrono::steady_clock;

struct ClockState {
    ClockState() {
        // Mark and BeginWait stop at this same limit, so the vectors never reallocate and a
        // pointer from FindMark survives later marks.
        marks.reserve(StageClock::MAX_RECORDS);
        waits.reserve(StageClock::MAX_RECORDS);
    }
    Clock::time_point origin = Clock::now();
    int originFrame = Engine::Time::frameCount();
    std::vector<StageClock::Record> marks;
    std::vector<StageClock::Wait> waits;
};

Engine::ServiceState<ClockState> s_state;

}  // namespace

void StageClock::Restart() {
    ClockState& s = s_state.Get();
    s.marks.clear();
    s.waits.clear();
    s.origin = Clock::now();
    s.originFrame = Engine::Time::frameCount();
}

int StageClock::OriginFrame() {
    return s_state.Get().originFrame;
}

double StageClock::Now() {
    return std::chrono::duration<double>(Clock::now() - s_state.Get().origin).count();
}

void StageClock::Mark(const char* name) {
    ClockState& s = s_state.Get();
    if (s.marks.size() < MAX_RECORDS) s.marks.push_back({name, Now(), Engine::Time::frameCount()});
}

int StageClock::BeginWait(const char* name) {
    ClockState& s = s_state.Get();
    if (s.waits.size() >= MAX_RECORDS) return -1;
    // The -1 values mark the wait as open. The returned id is its index, so it holds only until
    // Restart empties the list.
    s.waits.push_back({name, Now(), -1, Engine::Time::frameCount(), -1});
    return static_cast<int>(s.waits.size()) - 1;
}

void StageClock::EndWait(int id) {
    ClockState& s = s_state.Get();
    if (id < 0 || static_cast<std::size_t>(id) >= s.waits.size() || s.waits[id].end >= 0) return;
    s.waits[id].end = Now();
    s.waits[id].endFrame = Engine::Time::frameCount();
}

const std::vector<StageClock::Record>& StageClock::Marks() {
    return s_state.Get().marks;
}

const std::vector<StageClock::Wait>& StageClock::Waits() {
    return s_state.Get().waits;
}

const StageClock::Record* StageClock::FindMark(const char* name) {
    // Equal literals may have different addresses, so the text comparison decides when the
    // pointers differ.
    for (const Record& mark : s_state.Get().marks)
        if (mark.name == name || std::strcmp(mark.name, name) == 0) return &mark;
    return nullptr;
}

std::optional<double> StageClock::MarkTime(const char* name) {
    const Record* mark = FindMark(name);
    return mark ? std::optional<double>(mark->at) : std::nullopt;
}

double StageClock::WaitedBetween(double from, double to) {
    double waited = 0;
    for (const Wait& wait : s_state.Get().waits) {
        if (wait.end < 0) continue;
        // A wait from 2 to 5 against the range 3 to 10 adds min(5, 10) - max(2, 3) = 2 seconds.
        // Waits that overlap each other are both added in full.
        const double overlap = std::min(wait.end, to) - std::max(wait.begin, from);
        if (overlap > 0) waited += overlap;
    }
    return waited;
}

int StageClock::FramesWaitedBetween(double from, double to) {
    int frames = 0;
    // Unlike WaitedBetween, nothing is clipped: a wait that begins inside the range adds all its
    // frames, even those after to.
    for (const Wait& wait : s_state.Get().waits)
        if (wait.end >= 0 && wait.begin >= from && wait.begin <= to)
            frames += wait.endFrame - wait.beginFrame;
    return frames;
}

}  // namespace Core
