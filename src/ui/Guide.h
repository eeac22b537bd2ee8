#pragma once
// Guide: a tutorial spotlight. A dimming image covers the UI; its material draws a circular
// hole of radius "_Silder" around "_Center" (canvas coordinates). ResetTarget(target) points
// the object's EventPermeate at the target (so presses on the target pass through), sets the
// centre to the target's centre, and opens the hole to cover the whole canvas; every frame
// the hole then closes smoothly (critically damped, time constant 0.1 s) onto half the
// distance between the target's lower-left and upper-right corners. The canvas is UIRoot's
// UI canvas, or the guide's own root canvas when there is no UIRoot. The dimming image and
// its material are those of the object unless the template links others; an image without a
// material gets one of its own. Documents: {"m_img": link, "target": link to a
// RectTransform}. Main thread only.
#include <memory>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/RectTransform.h"
#include "engine/render/Material.h"
#include "engine/ui/Image.h"

namespace Engine {
class Canvas;
}

namespace Core {

class Guide : public Engine::Behaviour {
public:
    static constexpr float SMOOTH_TIME = 0.1f;

    Engine::Ref<Engine::Image> m_img;
    Engine::Ref<Engine::RectTransform> target;
    std::shared_ptr<Engine::Material> material;
    float diameter = 0;
    float current = 0;
    Engine::Vector3 corners[4];
    float yVelocity = 0;

    void ResetTarget(Engine::RectTransform* newTarget);
    void ResetTarget();
    void ImgEnabled(bool enabled);
    void SetImageColor(bool isClaer);

    void Awake() override;
    void Update() override;
    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;

private:
    Engine::Canvas* FindCanvas() const;
    static Engine::Vector2 WorldToCanvasPos(const Engine::Canvas* canvas, Engine::Vector3 world);
};

}  // namespace Core
