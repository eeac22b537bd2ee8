#pragma once
// MainThreadQueue: work posted from the package system's worker threads, run on the main
// thread when the frame pump drains it. Post is safe from any thread.
#include <deque>
#include <functional>
#include <mutex>

namespace Packages {

class MainThreadQueue {
public:
    void Post(std::function<void()> work);
    // Runs what was posted before the call; returns the number of items run.
    size_t Drain();

private:
    std::mutex m_mutex;  // guards m_items (worker threads post, the main thread drains)
    std::deque<std::function<void()>> m_items;
};

}  // namespace Packages
