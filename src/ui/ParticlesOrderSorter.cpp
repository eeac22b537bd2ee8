/*
 * Shifts a group of renderers by a common order while keeping their order relative to each other.
 * Awake gathers the renderers once with their starting orders; OnEnable, UpdateOrder and outside
 * callers then all end in the instance form of SetOrder, which works from those stored orders. The
 * order table is shared by all sorters, and writing to it moves nothing by itself: a sorter picks
 * up a new entry when it is next enabled or told to update.
 */
#include "ui/ParticlesOrderSorter.h"

#include <map>

#include "engine/GameObject.h"
#include "engine/SceneReader.h"
#include "engine/ServiceState.h"
#include "engine/ui/Canvas.h"

namespace Core {
namespace {
struct OrderTableState {
    std::map<ParticlesOrderType, int> OrderMap;
};
Engine::ServiceState<OrderTableState> s_orders;
}  // namespace

// isRoot exempts the starting object, which carries this sorter itself; without it the walk would
// end at once.
void ParticlesOrderSorter::Collect(Engine::GameObject* go, std::vector<ParticlesInfo>& infos,
                                   bool isRoot) const {
    if (!isRoot && go->GetComponent<ParticlesOrderSorter>()) return;  // that sorter's own subtree
    // A renderer without a particle system is listed too: it is ordered with the others but
    // skipped by Play, Stop and Clear.
    if (auto* renderer = go->GetComponent<Engine::Renderer>())
        infos.push_back(
            ParticlesInfo{go->GetComponent<Engine::ParticleSystem>(), renderer, renderer->sortingOrder});
    Engine::Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i)
        Collect(t->GetChild(i)->gameObject(), infos, false);
}

void ParticlesOrderSorter::Awake() {
    std::vector<ParticlesInfo> infos;
    Collect(gameObject(), infos, true);
    if (!infos.empty()) _particlesInfos = std::move(infos);
}

void ParticlesOrderSorter::OnEnable() {
    UpdateOrder();
}

void ParticlesOrderSorter::UpdateOrder() {
    // Auto never consults the table, so an entry stored under Auto has no effect here.
    if (OrderType == ParticlesOrderType::Auto) {
        if (const auto* canvas = gameObject()->GetComponentInParent<Engine::Canvas>())
            SetOrder(canvas->sortingOrder);
        return;
    }
    const auto& table = s_orders.Get().OrderMap;
    if (auto it = table.find(OrderType); it != table.end()) SetOrder(it->second);
}

// Adds to the collected order, not the current one, so repeated calls don't pile up: with
// initOrder 3, order 100 gives 103 and a later order 200 gives 203, not 303.
void ParticlesOrderSorter::SetOrder(int order) {
    if (!_particlesInfos) return;
    for (const ParticlesInfo& info : *_particlesInfos)
        if (Engine::Renderer* renderer = info._renderer.Get())
            renderer->sortingOrder = order + info.initOrder;
}

void ParticlesOrderSorter::Play(bool withChildren) {
    if (!_particlesInfos) return;
    for (const ParticlesInfo& info : *_particlesInfos)
        if (auto* system = info._particleSystem.Get()) system->Play(withChildren);
}

void ParticlesOrderSorter::Stop(bool withChildren) {
    if (!_particlesInfos) return;
    for (const ParticlesInfo& info : *_particlesInfos)
        if (auto* system = info._particleSystem.Get()) system->Stop(withChildren);
}

void ParticlesOrderSorter::Clear(bool withChildren) {
    if (!_particlesInfos) return;
    for (const ParticlesInfo& info : *_particlesInfos)
        if (auto* system = info._particleSystem.Get()) system->Clear(withChildren);
}

void ParticlesOrderSorter::SetOrder(ParticlesOrderType type, int order) {
    s_orders.Get().OrderMap[type] = order;
}

int ParticlesOrderSorter::GetOrder(ParticlesOrderType type) {
    // Uses find because operator[] would create an entry of 0, and UpdateOrder would then apply 0
    // instead of leaving the renderers alone.
    const auto& table = s_orders.Get().OrderMap;
    auto it = table.find(type);
    return it == table.end() ? 0 : it->second;
}

void ParticlesOrderSorter::UpdateOrder(Engine::GameObject* go) {
    if (!go) return;
    for (ParticlesOrderSorter* sorter : go->GetComponentsInChildren<ParticlesOrderSorter>())
        if (sorter->isActiveAndEnabled()) sorter->UpdateOrder();
}

// The order is not remembered: the next UpdateOrder or enabling replaces it if a canvas or table
// entry is found.
void ParticlesOrderSorter::UpdateOrder(Engine::GameObject* go, int order) {
    if (!go) return;
    for (ParticlesOrderSorter* sorter : go->GetComponentsInChildren<ParticlesOrderSorter>())
        if (sorter->isActiveAndEnabled()) sorter->SetOrder(order);
}

void ParticlesOrderSorter::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    // Read as a plain int so the range is checked before the cast; a value such as 7 leaves
    // OrderType unchanged.
    int type = static_cast<int>(OrderType);
    if (reader.Read(fields, "OrderType", type)) {
        if (type >= 0 && type <= 3)
            OrderType = static_cast<ParticlesOrderType>(type);
        else
            reader.Warn("field 'OrderType' is not a ParticlesOrderType (0..3)");
    }
}

}  // namespace Core
