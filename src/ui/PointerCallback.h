#pragma once
// The callback type of the pointer listeners: it receives the engine's pointer event.
#include <functional>

#include "engine/ui/PointerEventData.h"

namespace Core {
using PointerCallback = std::function<void(Engine::PointerEventData&)>;
}  // namespace Core
