#pragma once
// UISuperMask: a UI mask that also clips particle effects. When its rectangle changes size
// the mask's own handling runs and then Refresh(): the rectangle's world bounds (first corner
// the minimum, third the maximum) go into the "_MinX", "_MinY", "_MaxX", "_MaxY" properties
// of the shared material of every particle renderer below it (inactive ones included), so
// every effect using that material is clipped to the same rectangle. A change of bounds
// keeps the previous ones in m_Last* and logs "MinX:{0},MaxX:{1},MinY:{2},MaxY:{3}".
// Main thread only.
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"

namespace Core {

class UISuperMask : public Engine::Mask {
public:
    float m_LastminX = -1;
    float m_LastminY = -1;
    float m_LastmaxX = -1;
    float m_LastmaxY = -1;
    float m_MinX = 0;
    float m_MinY = 0;
    float m_MaxX = 0;
    float m_MaxY = 0;
    Engine::Vector3 m_Corners[4];
    Engine::Ref<Engine::Image> m_Image;  // kept for the template's data; not used

    void Refresh();
    void OnRectTransformDimensionsChange() override;

private:
    void GetWorldCorners();
};

}  // namespace Core
