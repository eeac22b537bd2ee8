/*
 * Drain takes the whole batch into a local deque first, so work that posts again waits for another
 * Drain.
 */
#include "packages/loading/MainThreadQueue.h"

namespace Packages {

void MainThreadQueue::Post(std::function<void()> work) {
    m_items.Post(std::move(work));
}

size_t MainThreadQueue::Drain() {
    std::deque<std::function<void()>> items;
    if (!m_items.TakeAll(items)) return 0;
    for (auto& work : items)
        work();
    return items.size();
}

}  // namespace Packages
