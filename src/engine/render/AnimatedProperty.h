#pragma once
// AnimatedProperty: the properties an animator's curves can drive, by their document names.
//
//   RectTransform: "anchoredPosition.x", "anchoredPosition.y", "sizeDelta.x", "sizeDelta.y"
//   Transform:     "localScale.x", "localScale.y", "localScale.z", "localScale" (all three),
//                  "localEulerAngles.z" (the rotation about the view axis, degrees)
//   Graphic:       "color.r", "color.g", "color.b", "color.a" (the first Image, Text or
//                  RawImage of the object)
//   GameObject:    "active" (active while the value is at least 0.5)
//
// ApplyAnimatedProperty writes through the same members scripts and tweens use
// (Transform::SetLocalScale / SetLocalEulerAngles, Graphic::SetAlpha, GameObject::SetActive,
// the rect transform's anchoredPosition and sizeDelta, the graphic's color), so whatever
// watches those sees an animated change like any other; a value equal to the current one is not
// written again (a held pose changes nothing). A property the object lacks (a colour
// on an object without a graphic, a rect property on a plain transform) is not written and
// ApplyAnimatedProperty returns false. Main thread only.
#include <optional>
#include <string_view>

namespace Engine {

class GameObject;

enum class AnimatedProperty {
    AnchoredPositionX,
    AnchoredPositionY,
    SizeDeltaX,
    SizeDeltaY,
    LocalScaleX,
    LocalScaleY,
    LocalScaleZ,
    LocalScale,
    LocalEulerAnglesZ,
    ColorR,
    ColorG,
    ColorB,
    ColorA,
    Active,
};

std::optional<AnimatedProperty> ParseAnimatedProperty(std::string_view name);
// Whether the property only takes the values on and off (its curve never interpolates).
bool IsSwitchProperty(AnimatedProperty property);
bool ApplyAnimatedProperty(GameObject& target, AnimatedProperty property, float value);

}  // namespace Engine
