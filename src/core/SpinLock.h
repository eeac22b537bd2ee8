#pragma once
// The engine's spin lock (engine/SpinLock.h) under the name the logger's locks use.
#include "engine/SpinLock.h"

namespace Core {
using SpinLock = Engine::SpinLock;
}  // namespace Core
