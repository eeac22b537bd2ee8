#pragma once
// LoaderThread: one background thread that reads and decodes assets for asynchronous loads.
// Jobs run highest priority first, then in order of submission. Submit is main-thread; jobs
// hand their results back through the package system's main-thread queue. Destruction drops
// waiting jobs and joins.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace Packages {

class LoaderThread {
public:
    LoaderThread();
    ~LoaderThread();
    void Submit(int priority, std::function<void()> job);

private:
    void Loop();
    std::mutex m_mutex;  // guards m_jobs, m_stopping, m_sequence
    std::condition_variable m_cv;
    std::map<std::pair<int, uint64_t>, std::function<void()>> m_jobs;  // key: (-priority, sequence)
    uint64_t m_sequence = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace Packages
