#include "core/LogBuffer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <utility>

#include "core/CpuRelax.h"

#include "core/Logger.h"

namespace Core {
namespace {

constexpr auto MAX_UNITS = static_cast<std::size_t>(Logger::MAX_BUFF_SIZE);

// How long the writer stays awake after writing everything, looking for more.
constexpr auto STAY_AWAKE = std::chrono::microseconds(50);
// Then it dozes: it sleeps on a timer, so that the threads that log need not wake it (a wake-up
// call costs the caller some 10 us), and looks again. After DOZES_BEFORE_SLEEP dozes that found
// nothing it sleeps until woken.
constexpr auto DOZE = std::chrono::milliseconds(5);
constexpr int DOZES_BEFORE_SLEEP = 10;
// Buffers waiting that cut a doze short (a quarter of the ring, so a burst never fills it).
constexpr std::size_t CUT_DOZE_AT = LogBuffer::CHUNKS / 4;

std::size_t Utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // One unit per code point, two for those outside the basic plane (branch-free, so the
        // loop vectorises).
        units += static_cast<std::size_t>((b & 0xC0) != 0x80) + static_cast<std::size_t>(b >= 0xF0);
    }
    return units;
}

void KeepFirst(std::string& failure, std::string&& next) {
    if (failure.empty()) failure = std::move(next);
}

}  // namespace

LogBuffer::LogBuffer() {
    Grow(MAX_UNITS * 2);
}

// The caller holds the record lock (or is the constructor). Room for at least bytes, and the
// stamp's spare bytes beyond them.
void LogBuffer::Grow(std::size_t bytes) {
    const std::size_t capacity = std::max(bytes, m_capacity * 2) + STAMP_ROOM;
    auto text = std::make_unique<char[]>(capacity);
    if (m_size > 0) std::memcpy(text.get(), m_text.get(), m_size);
    m_text = std::move(text);
    m_capacity = capacity;
}

LogBuffer::~LogBuffer() {
    CutDoze(true);
    LogWriterThread::Forget(this);
    std::lock_guard lock(m_recordLock);
    (void)WriteWaitingAndCurrent(false);  // flushed before the reset: nothing of it is lost
}

std::string LogBuffer::SetFileName(std::string fileName) {
    std::lock_guard lock(m_recordLock);
    std::string failure = WriteWaitingAndCurrent(false);
    std::lock_guard file(m_fileMutex);
    m_file.SetPath(fileName);
    m_fileName = std::move(fileName);
    if (m_slots.empty()) {  // the buffers for the writer, once
        m_slots.resize(CHUNKS);
        for (std::string& slot : m_slots)
            slot.reserve(MAX_UNITS + 256);  // a flush is a little over the limit
        m_views.reserve(CHUNKS + 1);
    }
    return failure;
}

std::string LogBuffer::FileName() const {
    std::lock_guard lock(m_recordLock);
    return m_fileName;
}

std::string LogBuffer::Add(std::string_view first, std::string_view second, std::string_view third,
                           bool force) {
    std::lock_guard lock(m_recordLock);
    const std::time_t now = std::time(nullptr);
    if (now != m_stampSecond) {
        std::tm local{};
        localtime_r(&now, &local);
        m_stampLength = std::strftime(m_stamp, sizeof m_stamp, "[%Y-%m-%d %H:%M:%SZ]:", &local);
        m_stampUnits = Utf16Length(std::string_view(m_stamp, m_stampLength));
        m_stampSecond = now;
    }
    // The record in one pass: its length first, then each piece copied once.
    const std::size_t recordStart = m_size;
    const std::size_t length = m_stampLength + first.size() + second.size() + third.size() + 2;
    if (recordStart + length + STAMP_ROOM > m_capacity) Grow(recordStart + length);
    char* out = m_text.get() + recordStart;
    if (m_stampLength <= STAMP_ROOM)
        std::memcpy(out, m_stamp, STAMP_ROOM);  // one fixed-size copy; what passes the stamp is overwritten
    else
        std::memcpy(out, m_stamp, m_stampLength);
    out += m_stampLength;
    std::memcpy(out, first.data(), first.size());
    out += first.size();
    if (!second.empty()) std::memcpy(out, second.data(), second.size());
    out += second.size();
    if (!third.empty()) std::memcpy(out, third.data(), third.size());
    out += third.size();
    out[0] = '\r';
    out[1] = '\n';
    m_size = recordStart + length;
    std::string failure;
    if (m_writerFailed.load(std::memory_order_relaxed)) failure = TakeWriterFailure();
    if (!force) {
        // A byte is at most two UTF-16 units (a lone lead byte of a four-byte form counts two),
        // so a buffer of up to half the limit in bytes cannot pass it: count only beyond that,
        // and each byte once.
        if (m_size * 2 <= MAX_UNITS) return failure;
        if (m_counted < recordStart)  // the earlier records, once
            m_units += Utf16Length(std::string_view(m_text.get() + m_counted, recordStart - m_counted));
        // This record piece by piece: the stamp's count is known and the line end is two units.
        m_units += m_stampUnits + Utf16Length(first) + Utf16Length(second) + Utf16Length(third) + 2;
        m_counted = m_size;
        if (m_units <= MAX_UNITS || HandOver()) return failure;
    }
    KeepFirst(failure, WriteWaitingAndCurrent(true));
    return failure;
}

std::string LogBuffer::Close() {
    std::lock_guard lock(m_recordLock);
    std::string failure = WriteWaitingAndCurrent(false);
    std::lock_guard file(m_fileMutex);
    m_file.Close();
    m_file.ReleaseOld();
    return failure;
}

// The caller holds the record lock.
std::string LogBuffer::TakeWriterFailure() {
    std::lock_guard file(m_fileMutex);
    m_writerFailed.store(false, std::memory_order_relaxed);
    return std::exchange(m_writerFailure, {});
}

// The caller holds the record lock. The full current buffer goes to the writer; false when it
// must be written on the calling thread instead.
bool LogBuffer::HandOver() {
    if (m_fileName.empty()) return false;
    const std::size_t head = m_head.load(std::memory_order_relaxed);  // written under this lock only
    // The tail seen last is enough while it leaves a free slot (the tail only moves forward):
    // reading the writer's line at every hand-over costs a cache miss.
    std::size_t tail = m_tailSeen;
    if (head - tail == CHUNKS) tail = m_tailSeen = m_tail.load(std::memory_order_acquire);
    if (head - tail == CHUNKS) {
        // The writer is behind (a move aside frees the old file's pages): wait for it to give a
        // slot back, so that it goes on writing large batches. A full ring always has an active
        // writer: it goes to sleep only when it found the ring empty.
        if (!m_writerActive.load(std::memory_order_seq_cst)) return false;
        CutDoze(false);
        m_tailWanted.store(true, std::memory_order_seq_cst);
        while ((tail = m_tail.load(std::memory_order_seq_cst)) + CHUNKS == head)
            m_tail.wait(tail, std::memory_order_acquire);
        m_tailWanted.store(false, std::memory_order_relaxed);
        m_tailSeen = tail;
        if (head - tail == CHUNKS) return false;
    }
    m_slots[head % CHUNKS].assign(m_text.get(), m_size);
    m_head.store(head + 1, std::memory_order_seq_cst);  // then the writer's state is read
    PrefetchSlot(head + 1, tail, m_size);
    m_size = 0;
    if (head + 1 - tail >= CUT_DOZE_AT && m_dozing.load(std::memory_order_relaxed)) {
        m_tailSeen = m_tail.load(std::memory_order_acquire);
        if (head + 1 - m_tailSeen >= CUT_DOZE_AT) CutDoze(false);
    }
    m_units = 0;
    m_counted = 0;
    if (!m_writerActive.load(std::memory_order_seq_cst)) {
        m_writerActive.store(true, std::memory_order_seq_cst);
        if (!LogWriterThread::Wake(this)) {
            m_writerActive.store(false, std::memory_order_seq_cst);
            return false;
        }
    }
    return true;
}

// The caller holds the record lock. Asks for the lines of the slot that the next hand-over
// fills, when the writer is done with it: a ring of CHUNKS slots is larger than the processor's
// near caches, and a copy into lines that are not there waits for each of them at the head's
// store. Issued a whole buffer of records before that copy, so they have arrived by then.
void LogBuffer::PrefetchSlot(std::size_t index, std::size_t tail, std::size_t bytes) {
    if (index - tail >= CHUNKS) return;  // the writer may still be reading it
    const std::string& slot = m_slots[index % CHUNKS];
    __builtin_prefetch(&slot, 1);
    const char* data = slot.data();
    for (std::size_t offset = 0; offset < bytes && offset < slot.capacity(); offset += 64)
        __builtin_prefetch(data + offset, 1);
}

// Views of the slots from the tail up to head; the caller holds the file lock.
void LogBuffer::ViewSlots(std::size_t tail, std::size_t head) {
    m_views.clear();
    for (std::size_t i = tail; i != head; ++i)
        m_views.emplace_back(m_slots[i % CHUNKS]);
}

// The caller holds the record lock. Waits for the writer's running pass (the file lock), then
// writes the slots it has not taken and, when asked, the current buffer.
std::string LogBuffer::WriteWaitingAndCurrent(bool current) {
    std::lock_guard file(m_fileMutex);
    const std::size_t head = m_head.load(std::memory_order_acquire);
    ViewSlots(m_tail.load(std::memory_order_relaxed), head);
    if (current) m_views.emplace_back(m_text.get(), m_size);
    std::string failure;
    if (!m_fileName.empty()) failure = m_file.Append(m_views);
    if (m_writerFailed.load(std::memory_order_relaxed)) {  // the writer's pass just before
        m_writerFailed.store(false, std::memory_order_relaxed);
        std::string earlier = std::exchange(m_writerFailure, {});
        if (!failure.empty()) earlier += "; " + failure;
        failure = std::move(earlier);
    }
    m_tail.store(head, std::memory_order_release);
    m_tailSeen = head;
    if (current) {
        m_size = 0;
        m_units = 0;
        m_counted = 0;
    }
    return failure;
}

void LogBuffer::StopWaiting() {
    CutDoze(true);
}

// Wakes a dozing writer; with close, it dozes no more (the buffer goes away or the writer
// stops). Any thread but the writer, with or without the record lock.
void LogBuffer::CutDoze(bool close) {
    std::lock_guard lock(m_dozeMutex);
    if (close) m_dozeClosed = true;
    if (!m_dozing.load(std::memory_order_relaxed)) return;
    m_dozeCut = true;
    m_dozeWake.notify_one();
}

// The writer: sleeps for DOZE unless cut short; false when it must not doze (closed). A
// thread that hands a buffer over and then cuts the doze (under the doze lock) either finds
// the writer dozing and wakes it, or is seen here before the writer dozes off.
bool LogBuffer::Doze() {
    std::unique_lock lock(m_dozeMutex);
    if (m_dozeClosed) return false;
    if (m_head.load(std::memory_order_acquire) != m_tail.load(std::memory_order_relaxed)) return true;
    m_dozing.store(true, std::memory_order_relaxed);
    m_dozeWake.wait_for(lock, DOZE, [this] { return m_dozeCut; });
    m_dozing.store(false, std::memory_order_relaxed);
    m_dozeCut = false;
    return !m_dozeClosed;
}

void LogBuffer::WriteQueued() {
    int emptyDozes = 0;
    for (;;) {
        for (;;) {
            std::unique_lock file(m_fileMutex);
            const std::size_t tail = m_tail.load(std::memory_order_relaxed);
            const std::size_t head = m_head.load(std::memory_order_acquire);
            if (head == tail) {
                // Nothing waits: the time to free the file the last move aside replaced, which
                // stalls this thread for milliseconds while the ring fills behind it.
                const int old = m_file.TakeOld();
                file.unlock();
                if (old < 0) break;
                ::close(old);
                continue;
            }
            ViewSlots(tail, head);
            std::string failure = m_file.Append(m_views);
            if (!failure.empty()) {  // kept under the file lock: the next forced flush reports it
                KeepFirst(m_writerFailure, std::move(failure));
                m_writerFailed.store(true, std::memory_order_relaxed);
            }
            // seq_cst with the load of m_tailWanted: a thread that logs and waits for a slot
            // either sees the new tail or is seen waiting and notified.
            m_tail.store(head, std::memory_order_seq_cst);
            file.unlock();
            if (m_tailWanted.load(std::memory_order_seq_cst)) m_tail.notify_all();
        }
        // Stay awake briefly: buffers handed over meanwhile are taken by this pass, so a burst
        // of logging neither wakes the writer for each flush nor touches its wake-up state.
        const auto until = std::chrono::steady_clock::now() + STAY_AWAKE;
        while (m_head.load(std::memory_order_acquire) == m_tail.load(std::memory_order_relaxed) &&
               std::chrono::steady_clock::now() < until) {
            for (int i = 0; i < 64; ++i)
                CpuRelax();
        }
        if (m_head.load(std::memory_order_acquire) != m_tail.load(std::memory_order_relaxed)) {
            emptyDozes = 0;
            continue;
        }
        if (emptyDozes < DOZES_BEFORE_SLEEP && Doze()) {
            const bool found =
                m_head.load(std::memory_order_acquire) != m_tail.load(std::memory_order_relaxed);
            emptyDozes = found ? 0 : emptyDozes + 1;  // DOZES_BEFORE_SLEEP empty ones in a row
            continue;
        }
        // Going to sleep: a slot handed over after this is seen by the thread that logs, which
        // wakes the writer again (both sides store, then read the other's, in one total order).
        m_writerActive.store(false, std::memory_order_seq_cst);
        if (m_head.load(std::memory_order_seq_cst) == m_tail.load(std::memory_order_relaxed)) break;
        if (m_writerActive.exchange(true, std::memory_order_seq_cst)) break;  // already woken again
    }
}

}  // namespace Core
