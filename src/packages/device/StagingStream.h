#pragma once
// StagingStream: the bytes of one download attempt on their way into its running SHA-256 and
// its staging file. The loop thread copies each piece it receives into the stream (Push); the
// commit thread writes the copies to the file, in order (Drain), so the loop thread never waits
// on the file system and nothing is read back. The hash is fed in order either by the loop
// thread, from the bytes in hand as they arrive, or by the writer, right after writing them
// (chosen per attempt, so that the owner can share the hashing between the two threads). While
// more than kBacklog bytes wait (the commit thread is busy or starved of CPU), the loop thread
// writes them itself, so the copies never pile up. Write-back is left to the file's flush,
// started in the kernel's workers once the file is verified (FlushQueue): started here, in
// pieces, it would cost this process CPU and block on the disk's write throttling.
//
// Threads: Push, Seed, SetValidator, Restart and Close from the loop thread; Drain and Final
// from the commit thread (Final once the loop is done with the stream). The stream owns the
// file descriptor. After Close returns, no byte is written to the file any more.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "packages/formats/Sha256.h"

namespace Packages {

class StagingStream {
public:
    static constexpr size_t kBacklog = 8 << 20;
    // Copies are gathered in blocks of this size, so small pieces cost no allocation each.
    static constexpr size_t kBlock = 256 << 10;

    // The staging file at `path`, with `fd` open for writing when it exists already (a resume;
    // the stream takes it), or -1: the writer creates the file with its first bytes, so that
    // the loop thread never waits on the file system's journal to create one. Bytes pushed go to
    // the file from offset 0 on, or after what Seed accounted for.
    // hashWhenWritten: the writer hashes the bytes (else Push does).
    StagingStream(std::string path, int fd, bool hashWhenWritten);
    ~StagingStream();
    StagingStream(const StagingStream&) = delete;
    StagingStream& operator=(const StagingStream&) = delete;

    // Loop thread: bytes the file already holds at the current end (a resume), hashed at once.
    void Seed(const char* data, size_t size);
    // Loop thread: bytes received; written later (and hashed now or then), in order.
    void Push(const char* data, size_t size);
    // Loop thread: the attempt starts over from byte 0 (a 200 answer to a range request): what
    // waits is dropped, the file is truncated, the hash starts again. False when truncating failed.
    bool Restart();
    // Loop thread: the validator of the bytes to come, stored beside the staging file (at
    // metaPath) by the writer before them; an empty text removes a stored one.
    void SetValidator(std::string metaPath, std::string text);
    // Loop thread: the attempt is over without a complete body; what waits is written (so a later
    // attempt resumes after it) and the file is closed.
    void Close();

    // Commit thread: writes what has arrived; false when nothing had.
    bool Drain();
    // Commit thread, once the body has ended: writes the rest; the digest of every byte of the
    // attempt (seeded and pushed) and their count.
    std::string Final(uint64_t& bytes);

    // Any thread: a write to the file failed (the text says why); later bytes are dropped.
    bool Failed() const { return m_failed.load(std::memory_order_acquire); }
    std::string Error();

private:
    bool DrainLocked();
    void WriteLocked(const char* data, size_t size);
    void Fail(std::string error);  // m_fileMutex held

    // guards m_fd, m_closed, m_written, m_error; taken before m_hashMutex and m_mutex
    std::mutex m_fileMutex;
    const std::string m_path;
    int m_fd;
    bool m_closed = false;
    uint64_t m_written = 0;  // the file offset of the next byte to write
    std::string m_error;
    const bool m_hashWhenWritten;
    std::mutex m_hashMutex;  // guards m_hash, m_hashed
    Sha256 m_hash;
    uint64_t m_hashed = 0;
    std::atomic<bool> m_failed{false};
    std::mutex m_mutex;  // guards m_blocks, m_waiting, m_meta*
    std::deque<std::string> m_blocks;
    size_t m_waiting = 0;
    bool m_metaPending = false;
    std::string m_metaPath, m_metaText;
};

}  // namespace Packages
