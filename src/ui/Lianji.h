#pragma once
// Lianji: the battle combo presenter. Shows "+n" same-level and repeat combos through their
// animators, switches the card and energy effects of its template, and plays the energy
// animators, trails and particle systems (one of each per NengLiang object).
//
// Before its first frame it finds the children "SameLevel" (animator) with "SameLevelText"
// (text) and "RepeatCombo" with "RepeatComboText", and collects for each NengLiang object its
// particle system, its animator and the trail renderer of its first child. Type 1 selects the
// first variant of each state name ("SameLevel", "RepeatCombo", "gedaowo<i>"), any other
// value the second ("SameLevelR", "RepeatComboR", "gedaodi<i>"). Indices outside the arrays,
// and parts the template lacks, are ignored. Documents: {"DanWei": [links], "NengLiang":
// [links], "_xuLi": link to a ParticleSystem, "Type": 1}. Main thread only.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/render/Animator.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/TrailRenderer.h"
#include "engine/ui/Text.h"

namespace Core {

class Lianji : public Engine::Behaviour {
public:
    std::vector<Engine::Ref<Engine::GameObject>> DanWei;
    std::vector<Engine::Ref<Engine::GameObject>> NengLiang;
    Engine::Ref<Engine::ParticleSystem> _xuLi;
    Engine::Ref<Engine::Animator> _sameLevel;
    Engine::Ref<Engine::Animator> _repeatCombo;
    Engine::Ref<Engine::Text> _sameText;
    Engine::Ref<Engine::Text> _repeatText;
    int Type = 0;  // from the template
    std::vector<Engine::Ref<Engine::ParticleSystem>> _energyEff;
    std::vector<Engine::Ref<Engine::Animator>> _energyAnimator;
    std::vector<Engine::Ref<Engine::TrailRenderer>> _energyTrail;

    bool IsPlaying() const;
    void PlaySameLevelCombo(int num);
    void PlayRepeatCombo(int num);
    void ClearAnimator();
    void SetXuLiState(bool state);
    void SetCardEffect(int index, bool state);
    void SetEnergyTrailEnabled(int index, bool state);
    void PlayEnergyAnimator(int index);
    void StopEnergyAnimator(int index);
    void PlayEnergyEffect(int index);
    void StopEnergyEffect(int index);

    void Start() override;
    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;
};

}  // namespace Core
