#pragma once
// SortingLayer: the project's sorting layers, back to front. A canvas names its layer
// (Canvas::sortingLayerName); canvases on a later layer draw, and take pointer hits, in front of
// those on an earlier one, before sortingOrder is compared. "Default" is the only layer until
// SetLayers names others; an unknown name counts as "Default". Main thread only; reset by
// Runtime::ResetForTests.
#include <string>
#include <vector>

namespace Engine {

class SortingLayer {
public:
    // Layer names back to front; "Default" is added first when missing.
    static void SetLayers(std::vector<std::string> backToFront);
    static const std::vector<std::string>& layers();
    // The layer's place, back to front; an unknown name gets the place of "Default".
    static int GetLayerValueFromName(const std::string& name);
};

}  // namespace Engine
