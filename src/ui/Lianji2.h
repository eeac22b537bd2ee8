#pragma once
// Lianji2: the second combo presenter: a charge object (BaoQi), a bullet animator with its
// effect object (ZiDanAnimator, ZiDanEffect), a trail, and an explosion object (BaoZha).
// _eType 1 plays "wodaodi", any other value "didaowo"; stopping plays "Space". Parts the
// template lacks are ignored. Documents: {"BaoQi", "ZiDanAnimator", "ZiDanEffect", "Trail",
// "BaoZha": links, "_eType": 1}. Main thread only.
#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/render/Animator.h"
#include "engine/render/TrailRenderer.h"

namespace Core {

class Lianji2 : public Engine::Behaviour {
public:
    Engine::Ref<Engine::GameObject> BaoQi;
    Engine::Ref<Engine::Animator> ZiDanAnimator;
    Engine::Ref<Engine::GameObject> ZiDanEffect;
    Engine::Ref<Engine::TrailRenderer> Trail;
    Engine::Ref<Engine::GameObject> BaoZha;
    int _eType = 0;  // from the template

    void SetBaoQi(bool state);
    void PlayAnimator();
    void StopAnimator();
    void SetTrailEnabled(bool state);
    void SetBoom(bool state);

    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;
};

}  // namespace Core
