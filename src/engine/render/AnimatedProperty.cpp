/*
 * Looks up animated properties by name and writes curve values onto game objects.
 * ParseAnimatedProperty turns a document name into an enum value once, when a curve is read;
 * ApplyAnimatedProperty then uses that value at each step to choose the rect transform, the
 * transform, the graphic or the object itself. Its result says whether the target had the part to
 * write to, not whether the value changed. No state is kept between calls.
 */
#include "engine/render/AnimatedProperty.h"

#include <array>
#include <utility>

#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/ui/Graphic.h"

namespace Engine {
namespace {

// The size is written out, so adding a property means raising the 14 as well as adding a row here,
// an enum value and a case in ApplyAnimatedProperty.
constexpr std::array<std::pair<std::string_view, AnimatedProperty>, 14> NAMES{{
    {"anchoredPosition.x", AnimatedProperty::AnchoredPositionX},
    {"anchoredPosition.y", AnimatedProperty::AnchoredPositionY},
    {"sizeDelta.x", AnimatedProperty::SizeDeltaX},
    {"sizeDelta.y", AnimatedProperty::SizeDeltaY},
    {"localScale.x", AnimatedProperty::LocalScaleX},
    {"localScale.y", AnimatedProperty::LocalScaleY},
    {"localScale.z", AnimatedProperty::LocalScaleZ},
    {"localScale", AnimatedProperty::LocalScale},
    {"localEulerAngles.z", AnimatedProperty::LocalEulerAnglesZ},
    {"color.r", AnimatedProperty::ColorR},
    {"color.g", AnimatedProperty::ColorG},
    {"color.b", AnimatedProperty::ColorB},
    {"color.a", AnimatedProperty::ColorA},
    {"active", AnimatedProperty::Active},
}};

bool ApplyRect(RectTransform* rt, AnimatedProperty property, float value) {
    // Null when the object has no rect transform; false lets the caller report that the curve has
    // nothing to animate.
    if (!rt) return false;
    switch (property) {
        case AnimatedProperty::AnchoredPositionX:
            rt->anchoredPosition.x = value;
            break;
        case AnimatedProperty::AnchoredPositionY:
            rt->anchoredPosition.y = value;
            break;
        case AnimatedProperty::SizeDeltaX:
            rt->sizeDelta.x = value;
            break;
        case AnimatedProperty::SizeDeltaY:
            rt->sizeDelta.y = value;
            break;
        default:
            return false;
    }
    return true;
}

bool ApplyColor(Graphic* graphic, AnimatedProperty property, float value) {
    if (!graphic) return false;
    if (property == AnimatedProperty::ColorA) {
        // Alpha goes through SetAlpha while the other channels are assigned directly. The
        // comparison spares the call while a pose is held.
        if (graphic->color.a != value) graphic->SetAlpha(value);
        return true;
    }
    // Expects one of the four colour properties, which is what the switch in ApplyAnimatedProperty
    // passes; at most one of these lines matches.
    if (property == AnimatedProperty::ColorR) graphic->color.r = value;
    if (property == AnimatedProperty::ColorG) graphic->color.g = value;
    if (property == AnimatedProperty::ColorB) graphic->color.b = value;
    return true;
}

}  // namespace

std::optional<AnimatedProperty> ParseAnimatedProperty(std::string_view name) {
    // Whole names are compared, case included, so "localScale" does not match "localScale.x" and
    // the order of the rows does not matter.
    for (const auto& [text, property] : NAMES)
        if (text == name) return property;
    return std::nullopt;
}

bool IsSwitchProperty(AnimatedProperty property) {
    return property == AnimatedProperty::Active;
}

bool ApplyAnimatedProperty(GameObject& target, AnimatedProperty property, float value) {
    Transform* transform = target.transform();
    switch (property) {
        case AnimatedProperty::AnchoredPositionX:
        case AnimatedProperty::AnchoredPositionY:
        case AnimatedProperty::SizeDeltaX:
        case AnimatedProperty::SizeDeltaY:
            return ApplyRect(target.rectTransform(), property, value);
        case AnimatedProperty::LocalScaleX:
        case AnimatedProperty::LocalScaleY:
        case AnimatedProperty::LocalScaleZ:
        case AnimatedProperty::LocalScale: {
            // Works on a copy of the whole scale, so axes the property does not name keep their
            // values. For a scale of (1, 2, 1) and the value 3, LocalScaleX gives (3, 2, 1) and
            // LocalScale gives (3, 3, 3).
            Vector3 scale = transform->localScale();
            if (property == AnimatedProperty::LocalScaleX || property == AnimatedProperty::LocalScale)
                scale.x = value;
            if (property == AnimatedProperty::LocalScaleY || property == AnimatedProperty::LocalScale)
                scale.y = value;
            if (property == AnimatedProperty::LocalScaleZ || property == AnimatedProperty::LocalScale)
                scale.z = value;
            // One write for all three axes, made only if one of them differs. True is returned
            // either way, because an unchanged value still counts as applied.
            if (scale != transform->localScale()) transform->SetLocalScale(scale);
            return true;
        }
        case AnimatedProperty::LocalEulerAnglesZ: {
            // The angles are read back and only z is replaced, so a rotation about x or y is kept.
            Vector3 euler = transform->localEulerAngles();
            if (euler.z != value) {
                euler.z = value;
                transform->SetLocalEulerAngles(euler);
            }
            return true;
        }
        case AnimatedProperty::ColorR:
        case AnimatedProperty::ColorG:
        case AnimatedProperty::ColorB:
        case AnimatedProperty::ColorA:
            return ApplyColor(target.GetComponent<Graphic>(), property, value);
        case AnimatedProperty::Active: {
            // A curve value is a float, so it is cut at one half: 0.5 switches the object on, 0.49
            // switches it off.
            const bool active = value >= 0.5f;
            if (target.activeSelf() != active) target.SetActive(active);
            return true;
        }
    }
    // Reached only by a value outside the enumerators, since each of them returns inside the
    // switch.
    return false;
}

}  // namespace Engine
