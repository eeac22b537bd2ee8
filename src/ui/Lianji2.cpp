/*
 * Each call here switches one part of a combo effect, and none triggers another, so the caller
 * decides the sequence. Every link is resolved again at each use, and a part that can't be
 * resolved is skipped without affecting the rest.
 */
#include "ui/Lianji2.h"

#include "engine/SceneReader.h"

namespace Core {

void Lianji2::SetBaoQi(bool state) {
    if (Engine::GameObject* go = BaoQi.Get()) go->SetActive(state);
}

void Lianji2::PlayAnimator() {
    if (Engine::GameObject* go = ZiDanEffect.Get()) go->SetActive(true);
    // The effect object goes active before the state is played, and StopAnimator deactivates it
    // only after playing "Space". If the animator sits on or below that object, it is active both
    // times.
    if (Engine::Animator* animator = ZiDanAnimator.Get()) animator->Play(_eType == 1 ? "wodaodi" : "didaowo");
}

void Lianji2::StopAnimator() {
    if (Engine::Animator* animator = ZiDanAnimator.Get()) animator->Play("Space");
    if (Engine::GameObject* go = ZiDanEffect.Get()) go->SetActive(false);
}

void Lianji2::SetTrailEnabled(bool state) {
    if (Engine::TrailRenderer* trail = Trail.Get()) trail->enabled = state;
}

void Lianji2::SetBoom(bool state) {
    if (Engine::GameObject* go = BaoZha.Get()) go->SetActive(state);
}

void Lianji2::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Link(fields, "BaoQi", BaoQi);
    reader.Link(fields, "ZiDanAnimator", ZiDanAnimator);
    reader.Link(fields, "ZiDanEffect", ZiDanEffect);
    reader.Link(fields, "Trail", Trail);
    reader.Link(fields, "BaoZha", BaoZha);
    reader.Read(fields, "_eType", _eType);
}

}  // namespace Core
