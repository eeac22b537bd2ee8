#pragma once
// SkillItemEffect: holds a skill template's scene effects (Effect) and UI effects
// (InterfaceEffect) for the hotfix assembly, which reads and writes the arrays; no behaviour
// of its own. Documents: {"Effect": [links], "InterfaceEffect": [links]}.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Object.h"

namespace Core {

class SkillItemEffect : public Engine::Behaviour {
public:
    std::vector<Engine::Ref<Engine::GameObject>> Effect;
    std::vector<Engine::Ref<Engine::GameObject>> InterfaceEffect;
    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;
};

}  // namespace Core
