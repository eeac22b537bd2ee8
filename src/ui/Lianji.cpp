/*
 * Plays combo labels, charge particles and per-slot energy effects for one side, with Type
 * choosing between two sets of animation states. Start looks up the child components and builds
 * lists parallel to NengLiang, which the energy methods then address by the same index. A missing
 * component or an index out of range makes that part of a call do nothing.
 */
#include "ui/Lianji.h"

#include <string>

#include "engine/SceneReader.h"
#include "util/StringHelper.h"

namespace Core {
namespace {
template <class T>
T* At(const std::vector<Engine::Ref<T>>& list, int index) {
    // The size is cast to int so that a negative index is compared as signed; both bounds are
    // checked before the index becomes unsigned.
    if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
    return list[static_cast<std::size_t>(index)].Get();
}

void PlayCombo(const Engine::Ref<Engine::Animator>& animator, const Engine::Ref<Engine::Text>& text, int num,
               const char* state) {
    // A num of 3 shows as "+3". The label is set even when there is no animator, and the other way
    // round.
    if (Engine::Text* label = text.Get()) label->text = StringHelper::ToFormat("+{0}", num);
    if (Engine::Animator* a = animator.Get()) {
        // Activated before playing, because ClearAnimator leaves this object inactive.
        a->gameObject()->SetActive(true);
        a->Play(state);
    }
}
}  // namespace

void Lianji::Start() {
    Engine::Transform* t = transform();
    if (Engine::Transform* same = t->Find("SameLevel")) {
        _sameLevel = same->GetComponent<Engine::Animator>();
        if (Engine::Transform* label = same->Find("SameLevelText"))
            _sameText = label->GetComponent<Engine::Text>();
    }
    if (Engine::Transform* repeat = t->Find("RepeatCombo")) {
        _repeatCombo = repeat->GetComponent<Engine::Animator>();
        if (Engine::Transform* label = repeat->Find("RepeatComboText"))
            _repeatText = label->GetComponent<Engine::Text>();
    }
    // Emptied first so that running Start again rebuilds the lists instead of appending a second
    // set that would no longer line up with NengLiang.
    _energyEff.clear();
    _energyAnimator.clear();
    _energyTrail.clear();
    for (const auto& ref : NengLiang) {
        Engine::GameObject* go = ref.Get();
        // An entry is added even when the object or component is missing. Skipping one would shift
        // the later entries and make an index address the wrong slot.
        _energyEff.emplace_back(go ? go->GetComponent<Engine::ParticleSystem>() : nullptr);
        _energyAnimator.emplace_back(go ? go->GetComponent<Engine::Animator>() : nullptr);
        Engine::Transform* first =
            go && go->transform()->childCount() > 0 ? go->transform()->GetChild(0) : nullptr;
        // The trail is looked up on the first child, not on the energy object itself; without
        // children the entry is null.
        _energyTrail.emplace_back(first ? first->GetComponent<Engine::TrailRenderer>() : nullptr);
    }
}

bool Lianji::IsPlaying() const {
    const Engine::ParticleSystem* system = _xuLi.Get();
    return system && system->isPlaying();
}

void Lianji::PlaySameLevelCombo(int num) {
    PlayCombo(_sameLevel, _sameText, num, Type == 1 ? "SameLevel" : "SameLevelR");
}

void Lianji::PlayRepeatCombo(int num) {
    PlayCombo(_repeatCombo, _repeatText, num, Type == 1 ? "RepeatCombo" : "RepeatComboR");
}

// Hides both combo objects and empties their labels, so no old number remains; the next PlayCombo
// sets the text and activates the object again.
void Lianji::ClearAnimator() {
    if (Engine::Animator* a = _sameLevel.Get()) a->gameObject()->SetActive(false);
    if (Engine::Animator* a = _repeatCombo.Get()) a->gameObject()->SetActive(false);
    if (Engine::Text* label = _sameText.Get()) label->text.clear();
    if (Engine::Text* label = _repeatText.Get()) label->text.clear();
}

// Switches the object that carries the particle system, the same system whose playing state
// IsPlaying reports.
void Lianji::SetXuLiState(bool state) {
    if (Engine::ParticleSystem* system = _xuLi.Get()) system->gameObject()->SetActive(state);
}

void Lianji::SetCardEffect(int index, bool state) {
    if (Engine::GameObject* go = At(DanWei, index)) go->SetActive(state);
}

void Lianji::SetEnergyTrailEnabled(int index, bool state) {
    if (Engine::TrailRenderer* trail = At(_energyTrail, index)) trail->enabled = state;
}

// Activates the slot's object before playing on it, since StopEnergyAnimator deactivates it. Index
// 2 plays "gedaowo2" when Type is 1 and "gedaodi2" otherwise, so each slot needs a state with its
// own number.
void Lianji::PlayEnergyAnimator(int index) {
    if (Engine::GameObject* go = At(NengLiang, index)) go->SetActive(true);
    if (Engine::Animator* animator = At(_energyAnimator, index))
        animator->Play(
            StringHelper::ToFormat("{0}{1}", std::string(Type == 1 ? "gedaowo" : "gedaodi"), index));
}

void Lianji::StopEnergyAnimator(int index) {
    // Switches to the "Space" state while the object is still active, then hides it, the reverse
    // of the order in PlayEnergyAnimator.
    if (Engine::Animator* animator = At(_energyAnimator, index)) animator->Play("Space");
    if (Engine::GameObject* go = At(NengLiang, index)) go->SetActive(false);
}

// Leaves the object's active state alone; PlayEnergyAnimator is what activates the same slot.
void Lianji::PlayEnergyEffect(int index) {
    if (Engine::ParticleSystem* system = At(_energyEff, index)) system->Play(true);
}

void Lianji::StopEnergyEffect(int index) {
    if (Engine::ParticleSystem* system = At(_energyEff, index)) system->Stop(true);
}

void Lianji::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.LinkList(fields, "DanWei", DanWei);
    // The order of this list defines the slot numbers used by the energy methods, and Start
    // derives its component lists from it, so it has to be filled before Start runs.
    reader.LinkList(fields, "NengLiang", NengLiang);
    reader.Link(fields, "_xuLi", _xuLi);
    reader.Read(fields, "Type", Type);
}

}  // namespace Core
