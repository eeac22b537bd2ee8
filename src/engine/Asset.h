#pragma once
// Asset: base of loaded content (text, prefabs, textures, clips). Assets are shared by
// shared_ptr; the loader that made them decides when they are released.
#include <string>

#include "engine/Object.h"

namespace Engine {
class Asset : public Object {
public:
    std::string name;
};
}  // namespace Engine
