#pragma once
// The engine's spin-wait hint (engine/CpuRelax.h) under the name the logger uses.
#include "engine/CpuRelax.h"

namespace Core {
using Engine::CpuRelax;
}  // namespace Core
