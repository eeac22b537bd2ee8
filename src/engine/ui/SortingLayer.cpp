/*
 * Holds the ordered list of layer names and turns a name into its index in that list, so a higher
 * index means further in front.
 */
#include "engine/ui/SortingLayer.h"

#include <algorithm>

#include "engine/ServiceState.h"

namespace Engine {
namespace {
struct SortingLayerState {
    std::vector<std::string> layers{"Default"};
};
ServiceState<SortingLayerState> s_layers;
}  // namespace

void SortingLayer::SetLayers(std::vector<std::string> backToFront) {
    // GetLayerValueFromName falls back on this entry, so the list must contain it.
    if (std::find(backToFront.begin(), backToFront.end(), "Default") == backToFront.end())
        backToFront.insert(backToFront.begin(), "Default");
    s_layers.Get().layers = std::move(backToFront);
}

const std::vector<std::string>& SortingLayer::layers() {
    return s_layers.Get().layers;
}

int SortingLayer::GetLayerValueFromName(const std::string& name) {
    const auto& layers = s_layers.Get().layers;
    // With the layers Default and Top, "Top" gives 1 and an unknown name 0; a duplicated name gets
    // its first place.
    auto found = std::find(layers.begin(), layers.end(), name);
    if (found == layers.end()) found = std::find(layers.begin(), layers.end(), "Default");
    return static_cast<int>(found - layers.begin());
}

}  // namespace Engine
