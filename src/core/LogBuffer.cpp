#include "core/LogBuffer.h"

#include <chrono>
#include <utility>

#include "core/CpuRelax.h"

#include "core/Logger.h"

namespace Core {
namespace {

constexpr auto MAX_UNITS = static_cast<std::size_t>(Logger::MAX_BUFF_SIZE);

// How long the writer stays awake after writing everything, looking for more.
constexpr auto STAY_AWAKE = std::chrono::microseconds(50);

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
    m_current.reserve(MAX_UNITS * 2);
}

LogBuffer::~LogBuffer() {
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
        char text[48];
        const std::size_t length = std::strftime(text, sizeof text, "[%Y-%m-%d %H:%M:%SZ]:", &local);
        m_stamp.assign(text, length);
        m_stampUnits = Utf16Length(m_stamp);
        m_stampSecond = now;
    }
    const std::size_t recordStart = m_current.size();
    m_current.append(m_stamp).append(first).append(second).append(third).append("\r\n");
    std::string failure;
    if (m_writerFailed.load(std::memory_order_relaxed)) failure = TakeWriterFailure();
    if (!force) {
        // A byte is at most two UTF-16 units (a lone lead byte of a four-byte form counts two),
        // so a buffer of up to half the limit in bytes cannot pass it: count only beyond that,
        // and each byte once.
        if (m_current.size() * 2 <= MAX_UNITS) return failure;
        if (m_counted < recordStart)  // the earlier records, once
            m_units += Utf16Length(std::string_view(m_current).substr(m_counted, recordStart - m_counted));
        // This record piece by piece: the stamp's count is known and the line end is two units.
        m_units += m_stampUnits + Utf16Length(first) + Utf16Length(second) + Utf16Length(third) + 2;
        m_counted = m_current.size();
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
    std::size_t tail = m_tail.load(std::memory_order_acquire);
    if (head - tail == CHUNKS) {
        // The writer is behind (a move aside frees the old file's pages): wait for it to give a
        // slot back, so that it goes on writing large batches. A full ring always has an active
        // writer: it goes to sleep only when it found the ring empty.
        if (!m_writerActive.load(std::memory_order_seq_cst)) return false;
        m_tailWanted.store(true, std::memory_order_seq_cst);
        while ((tail = m_tail.load(std::memory_order_seq_cst)) + CHUNKS == head)
            m_tail.wait(tail, std::memory_order_acquire);
        m_tailWanted.store(false, std::memory_order_relaxed);
        if (head - tail == CHUNKS) return false;
    }
    m_slots[head % CHUNKS].assign(m_current);
    m_head.store(head + 1, std::memory_order_seq_cst);  // then the writer's state is read
    m_current.clear();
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
    if (current) m_views.emplace_back(m_current);
    std::string failure;
    if (!m_fileName.empty()) failure = m_file.Append(m_views);
    if (m_writerFailed.load(std::memory_order_relaxed)) {  // the writer's pass just before
        m_writerFailed.store(false, std::memory_order_relaxed);
        std::string earlier = std::exchange(m_writerFailure, {});
        if (!failure.empty()) earlier += "; " + failure;
        failure = std::move(earlier);
    }
    m_tail.store(head, std::memory_order_release);
    if (current) {
        m_current.clear();
        m_units = 0;
        m_counted = 0;
    }
    return failure;
}

void LogBuffer::WriteQueued() {
    for (;;) {
        for (;;) {
            std::unique_lock file(m_fileMutex);
            const std::size_t tail = m_tail.load(std::memory_order_relaxed);
            const std::size_t head = m_head.load(std::memory_order_acquire);
            if (head == tail) break;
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
        if (m_head.load(std::memory_order_acquire) != m_tail.load(std::memory_order_relaxed)) continue;
        // Going to sleep: a slot handed over after this is seen by the thread that logs, which
        // wakes the writer again (both sides store, then read the other's, in one total order).
        m_writerActive.store(false, std::memory_order_seq_cst);
        if (m_head.load(std::memory_order_seq_cst) == m_tail.load(std::memory_order_relaxed)) break;
        if (m_writerActive.exchange(true, std::memory_order_seq_cst)) break;  // already woken again
    }
}

}  // namespace Core
