#pragma once
// UIView: a read-only picture of what a UI tree shows, for front ends that are not the screen
// (the launcher's terminal, window tests that click at element centres).
//
//   Startup::UIPicture picture = Startup::UIView::Capture(*Core::UIRoot::Instance()->transform());
//   for (const auto& e : picture.elements) ... e.kind, e.label, e.center ...
//
// Walks the tree in hierarchy order through active objects only (skip() leaves a subtree out).
// texts: every active, enabled Text with text, as "path: text" (paths from the root's children,
// colour markup removed). elements: what a player can act on, in the same order: enabled
// buttons, sliders and input fields that are interactable, and each link of an active
// hyperlink label; each with its label (the first text below it, else the object's name; a
// link's own text), its centre in screen pixels (for a link, the middle of its first
// character) and, for sliders and input fields, their value. Reading never changes the UI.
// Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

namespace Startup {

struct UIElement {
    enum class Kind { Button, Link, Slider, InputField };
    Kind kind = Kind::Button;
    std::string path;
    std::string label;
    Engine::Vector2 center;        // screen pixels
    Engine::Rect screenRect;       // screen pixels
    std::string href;              // Link
    float value = 0;               // Slider
    float minValue = 0;            // Slider
    float maxValue = 1;            // Slider
    bool wholeNumbers = false;     // Slider
    std::string text;              // InputField
    Engine::Ref<Engine::GameObject> object;
};

struct UIPicture {
    std::vector<std::string> texts;
    std::vector<UIElement> elements;
    bool operator==(const UIPicture& other) const;
};

class UIView {
public:
    using Skip = std::function<bool(const Engine::GameObject&)>;
    static UIPicture Capture(const Engine::Transform& root, const Skip& skip = {});
    static const char* KindName(UIElement::Kind kind);
};

}  // namespace Startup
