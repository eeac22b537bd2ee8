#include "engine/TimerQueue.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine {

namespace {

constexpr double NEVER = std::numeric_limits<double>::infinity();

bool LaterDue(const auto& a, const auto& b) {
    return a.due > b.due;  // std heaps keep the greatest on top: this makes a min-heap
}

}  // namespace

TimerQueue::TimerQueue(std::function<std::uint32_t()> drawId)
    : m_drawId(std::move(drawId)), m_nextSecondsDue(NEVER), m_nextFrameDue(NEVER) {}

TimerQueue::~TimerQueue() = default;

// Seconds: the period, 0 for none or a negative one (fires on every pass). Passes: the count
// rounded up, at least 1 (a count of k fires on the k-th pass that visits it).
double TimerQueue::Period(const Record& r) const {
    const double target = r.target;
    if (r.isFrame) return target > 1 ? std::ceil(target) : 1.0;
    return target > 0 ? target : 0.0;
}

void TimerQueue::Arm(Record& r, double base) {
    r.due = base + Period(r);
}

void TimerQueue::Push(std::uint32_t slot) {
    const Record& r = m_records[slot];
    auto& heap = r.isFrame ? m_framesHeap : m_secondsHeap;
    heap.push_back({r.due, slot, r.generation});
    std::push_heap(heap.begin(), heap.end(), LaterDue<HeapEntry, HeapEntry>);
}

void TimerQueue::PublishNextDue() {
    const auto top = [](const std::vector<HeapEntry>& heap) {
        if (heap.empty()) return NEVER;
        return heap.front().due;
    };
    m_nextSecondsDue.store(top(m_secondsHeap), std::memory_order_release);
    m_nextFrameDue.store(top(m_framesHeap), std::memory_order_release);
}

std::int64_t TimerQueue::Add(float count, std::function<void()> callback, int loopCount, bool isFrame,
                             std::optional<std::string> flag) {
    std::lock_guard lock(m_mutex);
    std::uint32_t slot = 0;
    if (!m_free.empty()) {
        slot = m_free.back();
        m_free.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(m_records.size());
        m_records.emplace_back();
    }
    Record& r = m_records[slot];
    r.callback = std::move(callback);
    r.hasFlag = flag.has_value();
    if (flag) m_flags[slot] = std::move(*flag);
    r.target = count;
    r.loopCount = loopCount;
    r.isFrame = isFrame;
    r.deferred = false;
    r.seq = m_nextSeq++;
    r.generation = r.generation + 1;
    // A random id could meet a live timer's id, and Remove would then cancel both: draw again
    // until the id is free.
    std::uint32_t id = 0;
    do {
        id = m_drawId();
    } while (m_byGuid.Contains(id));
    r.guid = id;
    m_byGuid.Insert(id, slot);
    m_order.push_back({r.seq, slot});
    // During a pass the clocks still read their values before it: a timer added now counts
    // the running pass as its first visit.
    Arm(r, isFrame ? m_frame.load(std::memory_order_relaxed) : m_clock.load(std::memory_order_relaxed));
    Push(slot);
    PublishNextDue();
    return static_cast<std::int64_t>(id);
}

std::function<void()> TimerQueue::RemoveSlot(std::uint32_t slot) {
    Record& r = m_records[slot];
    // The walk of a pass stands on the timer whose callback runs; a removal at or before it
    // shifts the timers after it by one place.
    if (m_firingSeq != 0 && r.seq <= m_firingSeq) ++m_shift;
    std::function<void()> callback = std::move(r.callback);
    r.callback = nullptr;
    if (r.hasFlag) m_flags.erase(slot);
    r.hasFlag = false;
    r.seq = 0;
    r.deferred = false;
    r.generation = r.generation + 1;
    m_free.push_back(slot);
    return callback;
}

bool TimerQueue::Remove(std::int64_t guid) {
    std::function<void()> removed;                      // destroyed after the lock is released
    if (guid < 0 || guid > 0xFFFFFFFFLL) return false;  // never an id of this queue
    std::lock_guard lock(m_mutex);
    const std::uint32_t slot = m_byGuid.Erase(static_cast<std::uint32_t>(guid));
    if (slot == IdSlotTable::NONE) return false;
    removed = RemoveSlot(slot);
    Tidy();
    return true;
}

void TimerQueue::RemoveByFlag(const std::string& flag) {
    std::vector<std::function<void()>> removed;  // destroyed after the lock is released
    std::lock_guard lock(m_mutex);
    for (const OrderEntry& entry : m_order) {
        if (!Live(entry)) continue;
        const Record& r = m_records[entry.slot];
        if (!r.hasFlag || m_flags[entry.slot] != flag) continue;
        m_byGuid.Erase(r.guid);
        removed.push_back(RemoveSlot(entry.slot));
    }
    Tidy();
}

std::size_t TimerQueue::Count() const {
    std::lock_guard lock(m_mutex);
    return m_byGuid.Size();
}

std::vector<TimerView> TimerQueue::Snapshot() const {
    std::lock_guard lock(m_mutex);
    const double clock = m_clock.load(std::memory_order_relaxed);
    const double frame = m_frame.load(std::memory_order_relaxed);
    std::vector<TimerView> out;
    out.reserve(m_byGuid.Size());
    for (const OrderEntry& entry : m_order) {
        if (!Live(entry)) continue;
        const Record& r = m_records[entry.slot];
        TimerView& view = out.emplace_back();
        view.guid = r.guid;
        view.target = r.target;
        view.current = static_cast<float>(r.due - (r.isFrame ? frame : clock) - (Period(r) - r.target));
        view.loopCount = r.loopCount;
        view.isFrame = r.isFrame;
        if (r.hasFlag) view.flag = m_flags.at(entry.slot);
    }
    return out;
}

// Drops the order list's entries of removed timers and, outside a pass, the stale heap entries,
// each once they are three times the live timers, so both stay proportional to what lives at
// an amortised cost of a fraction of an entry per removal.
void TimerQueue::Tidy() {
    if (m_order.size() > 4 * m_byGuid.Size() + 64)
        std::erase_if(m_order, [this](const OrderEntry& e) { return !Live(e); });
    if (m_inPass || m_secondsHeap.size() + m_framesHeap.size() <= 4 * m_byGuid.Size() + 64) return;
    m_secondsHeap.clear();
    m_framesHeap.clear();
    for (const OrderEntry& entry : m_order) {
        if (!Live(entry)) continue;
        const Record& r = m_records[entry.slot];
        (r.isFrame ? m_framesHeap : m_secondsHeap).push_back({r.due, entry.slot, r.generation});
    }
    std::make_heap(m_secondsHeap.begin(), m_secondsHeap.end(), LaterDue<HeapEntry, HeapEntry>);
    std::make_heap(m_framesHeap.begin(), m_framesHeap.end(), LaterDue<HeapEntry, HeapEntry>);
    PublishNextDue();
}

void TimerQueue::CollectDue(std::vector<HeapEntry>& heap, double now, std::vector<Due>& out) {
    while (!heap.empty() && heap.front().due <= now) {
        const HeapEntry top = heap.front();
        std::pop_heap(heap.begin(), heap.end(), LaterDue<HeapEntry, HeapEntry>);
        heap.pop_back();
        Record& r = m_records[top.slot];
        if (r.seq == 0 || r.generation != top.generation) continue;  // cancelled or moved
        out.push_back({r.seq, top.slot, r.generation});
    }
}

// Takes a timer out of the heaps for the rest of the pass; it goes back with its new due time
// when the pass ends.
void TimerQueue::Defer(std::uint32_t slot) {
    Record& r = m_records[slot];
    r.generation = r.generation + 1;  // its heap entry, if any, is stale from now on
    if (r.deferred) return;
    r.deferred = true;
    m_deferred.push_back(slot);
}

// The next count live timers after seq (every one when count is 0) are not visited in this
// pass: their count-down waits one pass longer.
void TimerQueue::DeferAfter(std::uint64_t seq, std::size_t count, double secondsDelta) {
    const bool all = count == 0;
    auto it = std::upper_bound(m_order.begin(), m_order.end(), seq,
                               [](std::uint64_t s, const OrderEntry& e) { return s < e.seq; });
    for (; it != m_order.end() && (all || count > 0); ++it) {
        if (!Live(*it)) continue;
        Record& r = m_records[it->slot];
        r.due += r.isFrame ? 1.0 : secondsDelta;
        Defer(it->slot);
        if (!all) --count;
    }
}

void TimerQueue::FinishPass(double passClock, double passFrame) {
    for (const std::uint32_t slot : m_deferred) {
        Record& r = m_records[slot];
        if (r.seq == 0 || !r.deferred) continue;
        r.deferred = false;
        Push(slot);
    }
    m_deferred.clear();
    m_inPass = false;
    m_firingSeq = 0;
    m_clock.store(passClock, std::memory_order_release);
    m_frame.store(passFrame, std::memory_order_release);
    Tidy();
    PublishNextDue();
}

void TimerQueue::Fire(std::unique_lock<BiasedLock>& lock, const Due& due, double passClock, double passFrame,
                      double secondsDelta) {
    Record& r = m_records[due.slot];
    if (r.seq != due.seq || r.generation != due.generation) return;  // removed or shifted since
    --r.loopCount;
    const bool last = r.loopCount == 0;
    std::function<void()> callback;
    if (last) {
        // Last firing: the record goes first, so the callback sees a consistent list.
        m_byGuid.Erase(r.guid);
        callback = RemoveSlot(due.slot);
    } else {
        callback = std::move(r.callback);  // moved back after the call unless it was removed
        r.callback = nullptr;
        Arm(r, r.isFrame ? passFrame : passClock);  // the overshoot is dropped
        Defer(due.slot);
    }
    if (!callback) return;
    m_firingSeq = due.seq;
    m_shift = 0;
    lock.unlock();
    try {
        callback();
    } catch (...) {
        lock.lock();
        m_firingSeq = 0;
        if (!last && m_records[due.slot].seq == due.seq) m_records[due.slot].callback = std::move(callback);
        DeferAfter(due.seq, 0, secondsDelta);
        FinishPass(passClock, passFrame);
        throw;
    }
    lock.lock();
    m_firingSeq = 0;
    if (!last && m_records[due.slot].seq == due.seq) m_records[due.slot].callback = std::move(callback);
    const std::size_t shift = m_shift;
    m_shift = 0;
    if (shift > 0) DeferAfter(due.seq, shift, secondsDelta);
}

void TimerQueue::Pass(float deltaTime) {
    const double delta = deltaTime;
    const double passClock = m_clock.load(std::memory_order_relaxed) + delta;
    const double passFrame = m_frame.load(std::memory_order_relaxed) + 1;
    // Nothing due: the count-down of every timer is the clocks' step.
    if (passClock < m_nextSecondsDue.load(std::memory_order_acquire) &&
        passFrame < m_nextFrameDue.load(std::memory_order_acquire)) {
        m_clock.store(passClock, std::memory_order_release);
        m_frame.store(passFrame, std::memory_order_release);
        return;
    }
    std::unique_lock lock(m_mutex);
    if (m_inPass) return;  // a pass started from a callback of this queue's pass
    m_inPass = true;
    std::vector<Due> due = std::move(m_dueScratch);
    // Rounds: the due timers in the order added; then those that callbacks (or other threads)
    // added meanwhile, which all come after every earlier one.
    for (;;) {
        due.clear();
        CollectDue(m_secondsHeap, passClock, due);
        CollectDue(m_framesHeap, passFrame, due);
        if (due.empty()) break;
        std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.seq < b.seq; });
        for (const Due& entry : due)
            Fire(lock, entry, passClock, passFrame, delta);
    }
    m_dueScratch = std::move(due);
    FinishPass(passClock, passFrame);
}

}  // namespace Engine
