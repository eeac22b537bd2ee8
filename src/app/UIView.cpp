/*
 * Turns a live UI tree into plain lists of texts and actionable elements. Capture starts Walk at
 * the root; Walk visits each active node before its children, records its texts, lets AddElements
 * record its controls, then recurses with a longer path. Element fills the fields common to all
 * kinds, and AddElements adds or overrides the ones special to a kind. Two pictures can then be
 * compared to see whether the content changed.
 */
#include "app/UIView.h"

#include <regex>

#include "app/HyperlinkText.h"
#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace Startup {
namespace {

// Only these four lower-case tag names are removed, and the words between the tags stay. A tag
// whose value contains a space does not match and remains in the text. The pattern is static so
// that it is built once, not for every string.
std::string StripColours(const std::string& text) {
    static const std::regex tags{"</?(color|b|i|size)(=[^>\\n\\s]+)?>"};
    return std::regex_replace(text, tags, "");
}

// Null when there is no canvas above the object or the canvas has no event camera; both cases are
// passed on to the screen conversions as they are.
const Engine::Camera* CameraOf(const Engine::GameObject& go) {
    const Engine::Canvas* canvas = go.GetComponentInParent<Engine::Canvas>();
    return canvas ? canvas->eventCamera() : nullptr;
}

// The first shown text at or below node, or "".
std::string FirstText(const Engine::Transform& node) {
    const Engine::GameObject* go = node.gameObject();
    // An inactive node hides its whole subtree, so the search stops here. A disabled or empty Text
    // on an active node only loses its own turn: the children are still searched, depth first.
    if (!go || !go->activeInHierarchy()) return {};
    if (const auto* text = go->GetComponent<Engine::Text>(); text && text->enabled() && !text->text.empty())
        return StripColours(text->text);
    for (int i = 0; i < node.childCount(); ++i)
        if (const Engine::Transform* child = node.GetChild(i))
            if (std::string found = FirstText(*child); !found.empty()) return found;
    return {};
}

UIElement Element(UIElement::Kind kind, const Engine::GameObject& go, const std::string& path) {
    UIElement e;
    e.kind = kind;
    e.path = path;
    const std::string label = FirstText(*go.transform());
    e.label = label.empty() ? go.name() : label;
    if (const auto* rect = dynamic_cast<const Engine::RectTransform*>(go.transform())) {
        e.screenRect = Engine::RectTransformUtility::ScreenRect(rect, CameraOf(go));
        e.center = e.screenRect.center();
    }
    // The reference in UIElement is to a mutable object, while the walk sees the tree as const;
    // the cast bridges the two and nothing here writes through it.
    e.object = const_cast<Engine::GameObject*>(&go);
    return e;
}

// The checks are independent, so one object can yield several elements under the same path, in the
// order button, slider, input field, links.
void AddElements(const Engine::GameObject& go, const std::string& path, std::vector<UIElement>& out) {
    if (const auto* button = go.GetComponent<Engine::Button>();
        button && button->enabled() && button->interactable)
        out.push_back(Element(UIElement::Kind::Button, go, path));
    if (const auto* slider = go.GetComponent<Engine::Slider>();
        slider && slider->enabled() && slider->interactable) {
        UIElement e = Element(UIElement::Kind::Slider, go, path);
        e.value = slider->value();
        e.minValue = slider->minValue;
        e.maxValue = slider->maxValue;
        e.wholeNumbers = slider->wholeNumbers;
        out.push_back(e);
    }
    if (const auto* field = go.GetComponent<Engine::InputField>();
        field && field->enabled() && field->interactable) {
        UIElement e = Element(UIElement::Kind::InputField, go, path);
        const Engine::Text* hint = field->placeholder.Get();
        // The hint names the field better than the first text below it, which could be what the
        // player typed. It is read even if the hint is not being shown.
        if (hint && !hint->text.empty()) e.label = StripColours(hint->text);
        e.text = field->text();
        out.push_back(e);
    }
    if (const auto* links = go.GetComponent<HyperlinkText>(); links && links->enabled()) {
        const auto* rect = dynamic_cast<const Engine::RectTransform*>(go.transform());
        for (const auto& link : links->Links()) {
            const auto local = links->LinkCenter(link);
            if (!local || !rect) continue;
            // Links of one label share its path and screenRect; the centre set below is what tells
            // their positions apart, so a click must aim there and not at the middle of the
            // rectangle.
            UIElement e = Element(UIElement::Kind::Link, go, path);
            e.label = link.content;
            e.href = link.href;
            e.center = Engine::RectTransformUtility::WorldToScreenPoint(
                CameraOf(go), rect->TransformPoint({local->x, local->y, 0}));
            out.push_back(e);
        }
    }
}

void Walk(const Engine::Transform& node, const std::string& path, const UIView::Skip& skip,
          UIPicture& picture) {
    const Engine::GameObject* go = node.gameObject();
    if (!go || !go->activeInHierarchy()) return;
    if (skip && skip(*go)) return;
    // Going through all components, instead of asking for one Text, gives a line for each Text on
    // the object.
    for (const auto& component : go->components()) {
        const auto* text = dynamic_cast<const Engine::Text*>(component.get());
        if (text && text->enabled() && !text->text.empty())
            picture.texts.push_back((path.empty() ? go->name() : path) + ": " + StripColours(text->text));
    }
    AddElements(*go, path.empty() ? go->name() : path, picture.elements);
    for (int i = 0; i < node.childCount(); ++i) {
        const Engine::Transform* child = node.GetChild(i);
        if (!child || !child->gameObject()) continue;
        const std::string& name = child->gameObject()->name();
        // The root passes an empty path down, so its name is left out: a child Panel gets the path
        // "Panel" and its child Ok gets "Panel/Ok". Only entries on the root itself use the root's
        // name.
        Walk(*child, path.empty() ? name : path + "/" + name, skip, picture);
    }
}

}  // namespace

bool UIPicture::operator==(const UIPicture& other) const {
    if (texts != other.texts || elements.size() != other.elements.size()) return false;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const UIElement& a = elements[i];
        const UIElement& b = other.elements[i];
        // Position, slider range and object identity are left out, so a picture whose elements
        // only moved still compares equal. The size check above keeps the index valid in both
        // lists.
        if (a.kind != b.kind || a.path != b.path || a.label != b.label || a.value != b.value ||
            a.text != b.text || a.href != b.href)
            return false;
    }
    return true;
}

UIPicture UIView::Capture(const Engine::Transform& root, const Skip& skip) {
    UIPicture picture;
    Walk(root, "", skip, picture);
    return picture;
}

const char* UIView::KindName(UIElement::Kind kind) {
    switch (kind) {
        case UIElement::Kind::Button:
            return "button";
        case UIElement::Kind::Link:
            return "link";
        case UIElement::Kind::Slider:
            return "slider";
        case UIElement::Kind::InputField:
            return "input";
    }
    // Reached only by a value outside the enum. With no default case, compilers can warn when a
    // new kind is not handled.
    return "element";
}

}  // namespace Startup
