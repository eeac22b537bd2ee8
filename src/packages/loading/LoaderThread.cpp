/*
 * Runs submitted jobs one at a time on a background thread. Submit adds to a sorted map and wakes
 * Loop, which takes the first entry. The destructor clears waiting jobs and joins, so it waits for
 * a running job.
 */
#include "packages/loading/LoaderThread.h"

#include <pthread.h>

#include "engine/UnhandledException.h"

namespace Packages {

// m_thread is declared last, so the mutex, queue and flags exist before Loop can touch them.
LoaderThread::LoaderThread()
    : m_thread([this] {
          pthread_setname_np(pthread_self(), "qov-loader");
          Engine::RunReportingUnhandled([this] { Loop(); });
      }) {}

LoaderThread::~LoaderThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_cv.notify_all();
    m_thread.join();
}

void LoaderThread::Submit(int priority, std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        // The map sorts ascending, so priority 5 becomes key -5 and runs before priority 0; the
        // sequence number keeps equal priorities in order.
        m_jobs.emplace(std::make_pair(-priority, m_sequence++), std::move(job));
    }
    m_cv.notify_one();
}

void LoaderThread::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping) {
                return;
            }
            job = std::move(m_jobs.begin()->second);
            m_jobs.erase(m_jobs.begin());
        }
        // Runs without the lock, so Submit is not blocked by a long job.
        job();
    }
}

}  // namespace Packages
