#pragma once
// The UI's materials are the engine's render materials (engine/render/Material.h).
#include "engine/render/Material.h"
