#pragma once
// FlushQueue: data flushes (fdatasync) started without waiting, through the kernel's
// asynchronous I/O (IOCB_CMD_FDSYNC), so that the files of a commit batch are flushed side by
// side without threads of our own: the file system then commits its journal and flushes the
// device about once for the batch, not once per file.
//
//   FlushQueue queue;
//   auto ticket = queue.Start(fd);     // for every file of the batch
//   queue.Ready(ticket);               // optional: has it ended? (never blocks)
//   int error = queue.Wait(ticket);    // then for each, before it is renamed and recorded: 0 or errno
//
// Where the kernel refuses (no asynchronous flush, or the queue is full), Start returns a
// ticket that Wait completes with a plain fdatasync, so a waited ticket is always flushed.
// The descriptor must stay open until Wait returns. One thread only (the download commit
// thread); destruction waits for what is in flight.
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace Packages {

class FlushQueue {
public:
    FlushQueue();
    ~FlushQueue();
    FlushQueue(const FlushQueue&) = delete;
    FlushQueue& operator=(const FlushQueue&) = delete;

    uint64_t Start(int fd);
    // True once Wait would not block on the kernel (the flush ended, or it is one Wait does
    // itself); reaps finished flushes without waiting.
    bool Ready(uint64_t ticket);
    int Wait(uint64_t ticket);

private:
    struct Flush;
    void Reap(bool block);

    unsigned long m_context = 0;  // aio_context_t; 0 when asynchronous flushes are unavailable
    uint64_t m_next = 1;
    std::unordered_map<uint64_t, std::unique_ptr<Flush>> m_flushes;
    size_t m_inFlight = 0;
};

}  // namespace Packages
