#pragma once
// The engine's main-thread-biased lock (engine/BiasedLock.h) under the name the logger uses.
#include "engine/BiasedLock.h"

namespace Core {
using BiasedLock = Engine::BiasedLock;
}  // namespace Core
