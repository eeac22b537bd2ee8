#pragma once
// TimerQueue: delays and repeats counted in game seconds or in timer passes, each with an id
// that cancels it. Observable's timers are one; the engine's own (MainThread) are another.
//
//   Engine::TimerQueue timers(drawId);
//   auto id = timers.Add(0.5f, [] { ... }, 3, false, std::nullopt);  // any thread
//   timers.Pass(Engine::Time::deltaTime());                          // main thread, once a frame
//   timers.Remove(id);                                               // any thread
//
// A pass behaves as a walk over the live timers in the order they were added, re-reading the
// list's end at every step: each visited timer counts down by the pass's delta (seconds) or by
// one (frames); at or below zero it loses one firing and starts its period again (the
// overshoot is dropped); on its last firing it is removed before its callback runs. A timer
// added during the pass (by a callback or another thread) is visited in it, so NextFrame from
// a callback fires in the same pass. A callback that removes timers placed before its own (or
// its own, while it repeats) shifts the walk: as many timers after it are visited only in the
// next pass. A callback that throws ends the pass (the timers after it are not visited) and
// the exception propagates to the caller of Pass.
//
// Cost: the count-down is implied by one clock per kind; a timer is touched only when it is
// due. Due times sit in two binary heaps (seconds, passes) with lazy cancellation, so Add,
// Remove and each firing are logarithmic and a pass with nothing due reads two atomics and
// takes no lock. Second timers fire when the game time summed (in double precision) since they
// were armed reaches their period.
//
// Threads: Add, Remove, RemoveByFlag, Count and Snapshot from any thread (one lock, biased to
// the main thread and released while a callback runs); Pass from one thread at a time (the main thread).
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/BiasedLock.h"
#include "engine/IdSlotTable.h"

namespace Engine {

// A live timer without its callback (diagnostics).
struct TimerView {
    std::int64_t guid = 0;
    float target = 0;   // period: seconds, or passes when isFrame
    float current = 0;  // what is left until the next firing
    std::int32_t loopCount = 1;
    bool isFrame = false;
    std::optional<std::string> flag;
};

class TimerQueue {
public:
    // drawId gives candidate ids (called under the queue's lock); an id held by a live timer
    // is drawn again, so Remove never cancels two timers.
    explicit TimerQueue(std::function<std::uint32_t()> drawId);
    TimerQueue(const TimerQueue&) = delete;
    TimerQueue& operator=(const TimerQueue&) = delete;
    ~TimerQueue();

    // loopCount: firings; 0 or below repeats until removed. count: period in seconds, or in
    // passes when isFrame (a fraction rounds up; 0 or below fires on every pass).
    std::int64_t Add(float count, std::function<void()> callback, int loopCount, bool isFrame,
                     std::optional<std::string> flag);
    bool Remove(std::int64_t guid);  // true when a live timer had that id
    void RemoveByFlag(const std::string& flag);
    std::size_t Count() const;
    std::vector<TimerView> Snapshot() const;  // live timers in the order added

    void Pass(float deltaTime);

private:
    // One cache line: a cancel or a firing touches one line of its timer.
    struct alignas(64) Record {
        std::function<void()> callback;
        double due = 0;         // on the clock of its kind
        std::uint64_t seq = 0;  // order added; 0 for a free slot
        std::uint32_t guid = 0;
        float target = 0;
        std::int32_t loopCount = 1;
        std::uint32_t generation : 29 = 0;  // heap entries of other generations are stale
        std::uint32_t isFrame : 1 = 0;
        std::uint32_t deferred : 1 = 0;  // out of the heaps until the pass ends (m_deferred)
        std::uint32_t hasFlag : 1 = 0;   // its flag is in m_flags
    };
    static_assert(sizeof(Record) == 64);
    struct HeapEntry {
        double due;
        std::uint32_t slot;
        std::uint32_t generation;  // the record's, when the entry was made
    };
    // Stays in m_order after its timer is removed: the slot then holds another seq, or none.
    struct OrderEntry {
        std::uint64_t seq;
        std::uint32_t slot;
    };
    bool Live(const OrderEntry& e) const { return m_records[e.slot].seq == e.seq; }
    struct Due {
        std::uint64_t seq;
        std::uint32_t slot;
        std::uint32_t generation;
    };

    double Period(const Record& r) const;
    void Arm(Record& r, double base);
    void Push(std::uint32_t slot);
    void PublishNextDue();
    std::function<void()> RemoveSlot(std::uint32_t slot);  // its id already left m_byGuid
    void CollectDue(std::vector<HeapEntry>& heap, double now, std::vector<Due>& out);
    void Defer(std::uint32_t slot);
    void DeferAfter(std::uint64_t seq, std::size_t count, double secondsDelta);
    void FinishPass(double passClock, double passFrame);
    void Tidy();
    void Fire(std::unique_lock<BiasedLock>& lock, const Due& due, double passClock, double passFrame,
              double secondsDelta);

    std::function<std::uint32_t()> m_drawId;
    // Guards everything below but the atomics; never held while a callback runs. Biased to the
    // main thread, which makes, cancels and fires nearly every timer: it takes the lock with
    // plain stores, other threads pay a process-wide barrier (engine/BiasedLock.h).
    mutable BiasedLock m_mutex;
    std::vector<Record> m_records;
    std::vector<std::uint32_t> m_free;
    std::vector<OrderEntry> m_order;                         // by seq, with entries of removed timers
    IdSlotTable m_byGuid;                                    // live ids
    std::unordered_map<std::uint32_t, std::string> m_flags;  // by slot, for the few with a flag
    std::vector<HeapEntry> m_secondsHeap;
    std::vector<HeapEntry> m_framesHeap;
    std::vector<std::uint32_t> m_deferred;  // taken out of the heaps during a pass
    std::vector<Due> m_dueScratch;
    std::uint64_t m_nextSeq = 1;
    bool m_inPass = false;
    std::uint64_t m_firingSeq = 0;  // the timer whose callback runs (0: none)
    std::size_t m_shift = 0;        // removals at or before it during that callback

    // The clocks (game seconds, passes) after the last pass and the earliest due time of each
    // heap; written under the lock or by the pass, read by the pass without it.
    std::atomic<double> m_clock{0};
    std::atomic<double> m_frame{0};
    std::atomic<double> m_nextSecondsDue;
    std::atomic<double> m_nextFrameDue;
};

}  // namespace Engine
