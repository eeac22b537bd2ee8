#pragma once
// MainThreadQueue: work posted from the package system's worker threads, run on the main
// thread when the package system's frame hook drains it. Post is safe from any thread. A thin
// owner of an engine hand-off queue (engine/HandOffQueue.h): the package system replaces its
// queue at Shutdown, which drops what the old one still held.
#include <deque>
#include <functional>

#include "engine/HandOffQueue.h"

namespace Packages {

class MainThreadQueue {
public:
    void Post(std::function<void()> work);
    // Runs what was posted before the call; returns the number of items run.
    size_t Drain();

private:
    Engine::HandOffQueue<std::function<void()>, std::deque<std::function<void()>>> m_items;
};

}  // namespace Packages
