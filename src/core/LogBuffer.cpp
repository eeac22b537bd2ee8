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
    std::lock_guard handOff(m_handOffMutex);
    std::lock_guard file(m_fileMutex);
    m_file.SetPath(fileName);
    m_fileName = std::move(fileName);
    if (m_waiting.capacity() == 0) {  // the buffers for the writer, once
        m_waiting.reserve(CHUNKS);
        m_writing.reserve(CHUNKS);
        m_free.reserve(CHUNKS);
        m_views.reserve(CHUNKS + 1);
        for (std::size_t i = 0; i < CHUNKS; ++i) {
            m_free.emplace_back();
            m_free.back().reserve(MAX_UNITS + 256);  // a flush is a little over the limit
        }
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
    std::lock_guard handOff(m_handOffMutex);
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
    std::unique_lock handOff(m_handOffMutex);
    if (m_free.empty()) {
        // The writer is behind (a move aside frees the old file's pages): wait for it to give
        // a buffer back, so that it goes on writing large batches; write here when it will not.
        if (!m_wakeRequested) return false;
        m_freeWanted = true;
        m_bufferFreed.wait(handOff, [&] { return !m_free.empty() || !m_wakeRequested; });
        if (m_free.empty()) return false;
    }
    m_free.back().assign(m_current);
    m_waiting.push_back(std::move(m_free.back()));
    m_free.pop_back();
    m_hasWaiting.store(true, std::memory_order_release);
    m_current.clear();
    m_units = 0;
    m_counted = 0;
    if (!m_wakeRequested) {
        if (!LogWriterThread::Wake(this)) return false;
        m_wakeRequested = true;
    }
    return true;
}

// The caller holds the record lock. Waits for the writer's running pass (the file lock), then
// writes the buffers it has not taken and, when asked, the current one.
std::string LogBuffer::WriteWaitingAndCurrent(bool current) {
    std::lock_guard handOff(m_handOffMutex);
    std::lock_guard file(m_fileMutex);
    m_views.clear();
    for (const std::string& chunk : m_waiting)
        m_views.emplace_back(chunk);
    if (current) m_views.emplace_back(m_current);
    std::string failure;
    if (!m_fileName.empty()) failure = m_file.Append(m_views);
    if (m_writerFailed.load(std::memory_order_relaxed)) {  // the writer's pass just before
        m_writerFailed.store(false, std::memory_order_relaxed);
        std::string earlier = std::exchange(m_writerFailure, {});
        if (!failure.empty()) earlier += "; " + failure;
        failure = std::move(earlier);
    }
    Recycle(m_waiting);
    if (current) {
        m_current.clear();
        m_units = 0;
        m_counted = 0;
    }
    return failure;
}

// The caller holds the hand-off lock.
void LogBuffer::Recycle(std::vector<std::string>& chunks) {
    for (std::string& chunk : chunks) {
        chunk.clear();
        m_free.push_back(std::move(chunk));
    }
    chunks.clear();
}

void LogBuffer::WriteQueued() {
    std::unique_lock handOff(m_handOffMutex);
    for (;;) {
        while (!m_waiting.empty()) {
            m_writing.swap(m_waiting);
            m_hasWaiting.store(false, std::memory_order_relaxed);
            std::unique_lock file(m_fileMutex);  // taken before the buffers are let go: keeps the order
            handOff.unlock();
            m_views.clear();
            for (const std::string& chunk : m_writing)
                m_views.emplace_back(chunk);
            std::string failure = m_file.Append(m_views);
            if (!failure.empty()) {  // kept under the file lock: the next forced flush reports it
                KeepFirst(m_writerFailure, std::move(failure));
                m_writerFailed.store(true, std::memory_order_relaxed);
            }
            file.unlock();
            handOff.lock();
            Recycle(m_writing);
            if (m_freeWanted) m_bufferFreed.notify_all();
        }
        // Stay awake briefly: buffers handed over meanwhile are taken by this pass, so a burst
        // of logging neither wakes the writer for each flush nor touches its wake-up state.
        handOff.unlock();
        const auto until = std::chrono::steady_clock::now() + STAY_AWAKE;
        while (!m_hasWaiting.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
            for (int i = 0; i < 64; ++i)
                CpuRelax();
        }
        handOff.lock();
        if (m_waiting.empty()) break;
    }
    m_wakeRequested = false;
    if (m_freeWanted) m_bufferFreed.notify_all();
    m_freeWanted = false;
}

}  // namespace Core
