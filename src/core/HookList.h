#pragma once
// The hook lists of Observable are the engine's copy-on-write hook lists (engine/HookList.h):
// any thread may join or leave while the main thread raises them.
#include "engine/HookList.h"

namespace Common {

using HookHandle = Engine::HookHandle;
template <class... Args>
using HookList = Engine::HookList<Args...>;

}  // namespace Common
