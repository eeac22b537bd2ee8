#include "packages/loading/MainThreadQueue.h"

namespace Packages {

void MainThreadQueue::Post(std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    m_items.push_back(std::move(work));
}

size_t MainThreadQueue::Drain() {
    std::deque<std::function<void()>> items;
    {
        std::lock_guard lock(m_mutex);
        items.swap(m_items);
    }
    for (auto& work : items)
        work();
    return items.size();
}

}  // namespace Packages
