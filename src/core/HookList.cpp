/*
 * Counts keys up from 1 atomically; relaxed order suffices for uniqueness.
 */
#include "core/HookList.h"

namespace Common::Detail {

HookHandle NextHookHandle() {
    static std::atomic<HookHandle> s_next{1};
    return s_next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace Common::Detail
