/*
 * Runs fdatasync on many descriptors side by side through the kernel's asynchronous I/O. Start
 * submits a flush and returns a ticket, Ready polls it, and Wait collects its error and retires
 * the ticket. Completions arrive in any order, so a call made for one ticket may mark others done
 * as well. A flush the kernel did not accept is run inside Wait instead. Nothing here takes a
 * lock, so calls must not overlap.
 */
#include "packages/device/FlushQueue.h"

#include <linux/aio_abi.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace Packages {
namespace {
constexpr long kCapacity = 512;  // flushes in flight at most; more are done by Wait itself
}  // namespace

// Submitted without done means in flight and counted in m_inFlight. The descriptor must stay open
// until Wait, which may still need it for fdatasync.
struct FlushQueue::Flush {
    iocb block{};
    int fd = -1;
    bool submitted = false;
    bool done = false;
    int error = 0;
};

FlushQueue::FlushQueue() {
    // io_setup rejects a context that is not zero on entry.
    aio_context_t context = 0;
    if (::syscall(SYS_io_setup, kCapacity, &context) == 0) {
        m_context = context;
    }
}

FlushQueue::~FlushQueue() {
    if (m_context != 0) {
        // Waits for the flushes in flight; their descriptors belong to the callers.
        ::syscall(SYS_io_destroy, static_cast<aio_context_t>(m_context));
    }
}

uint64_t FlushQueue::Start(int fd) {
    auto flush = std::make_unique<Flush>();
    flush->fd = fd;
    const uint64_t ticket = m_next++;
    if (m_context != 0 && m_inFlight < static_cast<size_t>(kCapacity)) {
        std::memset(&flush->block, 0, sizeof flush->block);
        flush->block.aio_fildes = static_cast<uint32_t>(fd);
        flush->block.aio_lio_opcode = IOCB_CMD_FDSYNC;
        // The kernel hands this value back in io_event.data, which is how Reap finds the flush.
        flush->block.aio_data = ticket;
        iocb* blocks[] = {&flush->block};
        long n = 0;
        do {
            n = ::syscall(SYS_io_submit, static_cast<aio_context_t>(m_context), 1L, blocks);
        } while (n < 0 && errno == EINTR);
        if (n == 1) {
            flush->submitted = true;
            ++m_inFlight;
        }
    }
    m_flushes.emplace(ticket, std::move(flush));
    return ticket;
}

void FlushQueue::Reap(bool block) {
    std::vector<io_event> events(static_cast<size_t>(kCapacity));
    long n = 0;
    timespec none{0, 0};
    do {
        // Blocking asks for at least one event with no timeout; polling accepts zero and returns
        // at once.
        n = ::syscall(SYS_io_getevents, static_cast<aio_context_t>(m_context), block ? 1L : 0L, kCapacity,
                      events.data(), block ? nullptr : &none);
    } while (n < 0 && errno == EINTR);
    for (long k = 0; k < n; ++k) {
        const io_event& e = events[static_cast<size_t>(k)];
        auto it = m_flushes.find(e.data);
        if (it == m_flushes.end()) {
            continue;
        }
        it->second->done = true;
        // A failure arrives as a negated errno: -5 is stored as 5.
        it->second->error = e.res < 0 ? static_cast<int>(-e.res) : 0;
        --m_inFlight;
    }
    if (n < 0 && block) {
        // The kernel cannot report them: what is still in flight is flushed again by Wait.
        for (auto& [ticket, flush] : m_flushes) {
            if (flush->submitted && !flush->done) {
                flush->submitted = false;
                --m_inFlight;
            }
        }
    }
}

bool FlushQueue::Ready(uint64_t ticket) {
    auto it = m_flushes.find(ticket);
    if (it == m_flushes.end()) {
        return true;
    }
    if (it->second->submitted && !it->second->done) {
        Reap(false);
    }
    // An unsubmitted flush also counts as ready, since polling cannot advance it.
    return !it->second->submitted || it->second->done;
}

int FlushQueue::Wait(uint64_t ticket) {
    auto it = m_flushes.find(ticket);
    if (it == m_flushes.end()) {
        return EINVAL;
    }
    Flush& flush = *it->second;
    // One Reap may bring only other tickets' completions, hence the loop.
    while (flush.submitted && !flush.done) {
        Reap(true);
    }
    int error = 0;
    if (flush.done) {
        error = flush.error;
    } else if (::fdatasync(flush.fd) != 0) {
        error = errno;
    }
    m_flushes.erase(it);
    return error;
}

}  // namespace Packages
