/*
 * Numbers hook keys from 1, as Add returns 0 for an empty callback.
 */
#include "engine/HookList.h"

namespace Engine::Detail {

HookHandle NextHookHandle() {
    static std::atomic<HookHandle> s_next{1};
    return s_next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace Engine::Detail
