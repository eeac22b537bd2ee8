/*
 * Moves received bytes through an in-memory queue into a staging file while keeping a running hash
 * of them. Push normally just appends to the queue under m_mutex; DrainLocked takes the whole
 * queue in one swap and writes it under m_fileMutex, which keeps the writes in order. Drain,
 * Final, Close and a Push that finds the queue full share that path. The first write error sticks,
 * and later bytes are then dropped.
 */
#include "packages/device/StagingStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "packages/TestHooks.h"

namespace Packages {

StagingStream::StagingStream(std::string path, int fd, bool hashWhenWritten)
    : m_path(std::move(path)), m_fd(fd), m_hashWhenWritten(hashWhenWritten) {}

// Closes only the descriptor: blocks still queued are discarded, so Close or Final must come first
// to keep them.
StagingStream::~StagingStream() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void StagingStream::Seed(const char* data, size_t size) {
    std::lock_guard file(m_fileMutex);
    std::lock_guard hash(m_hashMutex);
    m_hash.Update(data, size);
    m_hashed += size;
    // Nothing is written here, only the offset moves: after seeding 4096 bytes, the first pushed
    // byte goes to offset 4096.
    m_written += size;
}

void StagingStream::Push(const char* data, size_t size) {
    if (!m_hashWhenWritten) {
        std::lock_guard hash(m_hashMutex);
        m_hash.Update(data, size);
        m_hashed += size;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_waiting + size <= kBacklog) {
            // A 16 KiB piece joins the last block while it fits, about 16 of them to a 256 KiB
            // block; a piece larger than a block gets one of its own size.
            if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < size) {
                m_blocks.emplace_back();
                m_blocks.back().reserve(std::max(size, kBlock));
            }
            m_blocks.back().append(data, size);
            m_waiting += size;
            return;
        }
    }
    // m_mutex is released by now, as the lock order puts m_fileMutex first. The older blocks are
    // drained before this piece so that the file keeps the order of arrival.
    std::lock_guard file(m_fileMutex);
    DrainLocked();
    WriteLocked(data, size);
}

void StagingStream::SetValidator(std::string metaPath, std::string text) {
    std::lock_guard lock(m_mutex);
    m_metaPending = true;
    m_metaPath = std::move(metaPath);
    m_metaText = std::move(text);
}

bool StagingStream::Restart() {
    std::lock_guard file(m_fileMutex);
    {
        std::lock_guard lock(m_mutex);
        m_blocks.clear();
        m_waiting = 0;
    }
    {
        std::lock_guard hash(m_hashMutex);
        m_hash.Reset();
        m_hashed = 0;
    }
    m_written = 0;
    if (m_fd >= 0 && ::ftruncate(m_fd, 0) != 0) {
        Fail(std::strerror(errno));
        return false;
    }
    return true;
}

void StagingStream::Close() {
    std::lock_guard file(m_fileMutex);
    DrainLocked();
    m_closed = true;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool StagingStream::Drain() {
    std::lock_guard file(m_fileMutex);
    return DrainLocked();
}

std::string StagingStream::Final(uint64_t& bytes) {
    std::lock_guard file(m_fileMutex);
    // Must precede reading the hash: with m_hashWhenWritten, the queued bytes are hashed only as
    // they are written.
    DrainLocked();
    std::lock_guard hash(m_hashMutex);
    bytes = m_hashed;
    return m_hash.FinalHex();
}

std::string StagingStream::Error() {
    std::lock_guard file(m_fileMutex);
    return m_error;
}

void StagingStream::Fail(std::string error) {
    if (!m_failed.load(std::memory_order_relaxed)) {
        m_error = std::move(error);
        m_failed.store(true, std::memory_order_release);
    }
}

bool StagingStream::DrainLocked() {
    std::deque<std::string> taken;
    bool metaPending = false;
    std::string metaPath, metaText;
    {
        // Held just for the swaps, so Push isn't kept waiting while the blocks go to disk.
        std::lock_guard lock(m_mutex);
        taken.swap(m_blocks);
        m_waiting = 0;
        std::swap(metaPending, m_metaPending);
        metaPath.swap(m_metaPath);
        metaText.swap(m_metaText);
    }
    if (metaPending && !m_closed) {
        // Best effort, as a missing validator only costs the resume's If-Range.
        if (metaText.empty()) {
            ::unlink(metaPath.c_str());
        } else if (int mfd = ::open(metaPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                   mfd >= 0) {
            ssize_t n = ::write(mfd, metaText.data(), metaText.size());
            (void)n;
            ::close(mfd);
        }
    }
    for (const std::string& block : taken) {
        WriteLocked(block.data(), block.size());
    }
    return !taken.empty();
}

void StagingStream::WriteLocked(const char* data, size_t size) {
    if (m_failed.load(std::memory_order_relaxed)) {
        return;
    }
    // Checked before the descriptor, since Close leaves it at -1 and the branch below would open
    // the file again.
    if (m_closed) {
        return Fail("the staging file is closed");
    }
    if (m_fd < 0) {
        m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            return Fail("cannot open " + m_path + ": " + std::strerror(errno));
        }
    }
    const uint64_t offset = m_written;
    if (offset > 0) {
        TestHooks::Reach(TestHooks::CrashPoint::PartlyStaged);
    }
    // pwrite may take less than asked: of 300 bytes at offset 1000, a write of 100 leaves 200 for
    // offset 1100.
    for (size_t done = 0; done < size;) {
        ssize_t n = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Fail(std::strerror(n < 0 ? errno : ENOSPC));
        }
        done += static_cast<size_t>(n);
    }
    m_written += size;
    if (m_hashWhenWritten) {
        std::lock_guard hash(m_hashMutex);
        m_hash.Update(data, size);
        m_hashed += size;
    }
}

}  // namespace Packages
