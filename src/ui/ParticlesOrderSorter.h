#pragma once
// ParticlesOrderSorter: keeps the renderers of an effect drawn at the right depth relative to
// the UI, by offsetting each renderer's own sorting order.
//
// When created it collects every renderer of its object and descendants (depth first,
// children in order, inactive ones included), but not the subtrees that carry a sorter of
// their own. Each time it is enabled it applies its OrderType: Auto takes the sorting order
// of the nearest canvas at or above it (no canvas: nothing changes); any other type takes
// the order table's entry (no entry: nothing changes). Applying order n sets each renderer
// to n + the order it had when collected. The order table (class-level, for the whole
// process; Runtime::ResetForTests empties it) is set by SetOrder(type, order) and read by
// GetOrder(type), 0 when unset. Documents: {"OrderType": 0}. Main thread only.
#include <optional>
#include <vector>

#include "engine/Behaviour.h"
#include "ui/ParticlesInfo.h"
#include "ui/ParticlesOrderType.h"

namespace Engine {
class GameObject;
}

namespace Core {

class ParticlesOrderSorter : public Engine::Behaviour {
public:
    std::optional<std::vector<ParticlesInfo>> _particlesInfos;  // none when nothing was found
    ParticlesOrderType OrderType = ParticlesOrderType::Auto;

    void UpdateOrder();
    void SetOrder(int order);
    void Play(bool withChildren);
    void Stop(bool withChildren);
    void Clear(bool withChildren);

    static void SetOrder(ParticlesOrderType type, int order);
    static int GetOrder(ParticlesOrderType type);
    // UpdateOrder() / SetOrder(order) on every active sorter in go's subtree.
    static void UpdateOrder(Engine::GameObject* go);
    static void UpdateOrder(Engine::GameObject* go, int order);

    void Awake() override;
    void OnEnable() override;
    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;

private:
    void Collect(Engine::GameObject* go, std::vector<ParticlesInfo>& infos, bool isRoot) const;
};

}  // namespace Core
