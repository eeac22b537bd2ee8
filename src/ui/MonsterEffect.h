#pragma once
// MonsterEffect: holds a monster template's effect objects for the hotfix assembly, which
// reads and writes the array; it has no behaviour of its own. Documents: {"Effect": [links]}.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Object.h"

namespace Core {

class MonsterEffect : public Engine::Behaviour {
public:
    std::vector<Engine::Ref<Engine::GameObject>> Effect;
    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;
};

}  // namespace Core
