#pragma once
// Graphic: base of the drawable UI elements (Text, Image, RawImage). It has a colour and, when
// raycastTarget is set, takes part in pointer raycasts over its rect transform.
#include "engine/Behaviour.h"
#include "engine/Math.h"

namespace Engine {

class Canvas;
class RectTransform;

class Graphic : public Behaviour {
public:
    Color color = Color::white();
    bool raycastTarget = true;

    Canvas* canvas() const;
    RectTransform* rectTransform() const;
    // Alpha changes that keep the colour (tweens fade through this).
    void SetAlpha(float alpha) { color.a = alpha; }
    void CrossFadeAlpha(float alpha) { SetAlpha(alpha); }

    void Awake() override;
    void Deserialize(const Json& fields, SceneReader& reader) override;
};

}  // namespace Engine
