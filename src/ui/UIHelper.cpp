/*
 * Gathers stateless helpers that find or add components, reset transforms, recolour graphics and
 * translate labels. Most work directly on the objects passed in and build on each other: panel
 * set-up ends in InitPanelProperties, and graying goes through SetChildrenWithParentColor. Only
 * the start-up object is handled by a coroutine, which finds it again by name instead of storing a
 * pointer.
 */
#include "ui/UIHelper.h"

#include "async/Await.h"
#include "content/LanguageManager.h"
#include "core/Logger.h"
#include "engine/ComponentRegistry.h"
#include "engine/Prefab.h"
#include "engine/RectTransform.h"
#include "engine/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"
#include "engine/ui/Tween.h"
#include "engine/ui/UISystem.h"
#include "sdk/ClipboardHelper.h"
#include "sdk/NativePlugins.h"
#include "util/StringHelper.h"

namespace Core {

// The name must equal TypeName() exactly. Destroyed components still in the list are skipped, so a
// fresh one is added instead of returning a dying one.
Engine::Component* UIHelper::CheckComp(Engine::GameObject* go, std::string_view typeName) {
    if (!go) return nullptr;
    for (const auto& component : go->components())
        if (!component->IsDestroyed() && component->TypeName() == typeName) return component.get();
    return Engine::ComponentRegistry::Add(go, typeName);
}

// The rect transform is ensured first because InitPanelProperties needs one, and the layout is
// reset after parenting so that it applies under the new parent.
void UIHelper::SetUIPanelParent(Engine::GameObject* layerParent, Engine::GameObject* panelGo) {
    if (!layerParent || !panelGo) return;
    Engine::RectTransform* rect = panelGo->EnsureRectTransform();
    rect->SetParent(layerParent->transform(), true);
    InitPanelProperties(rect);
}

// Anchors at (0, 0) and (1, 1) with zero offsets make the panel fill its parent whatever the
// parent's size. The local position keeps x and y; only z is set to 0.
void UIHelper::InitPanelProperties(Engine::RectTransform* rect) {
    if (!rect) return;
    rect->anchoredPosition = {0, 0};
    const Engine::Vector3 local = rect->localPosition();
    rect->SetLocalPosition({local.x, local.y, 0});
    rect->SetLocalScale({1, 1, 1});
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->SetOffsetMin({0, 0});
    rect->SetOffsetMax({0, 0});
}

// A null parent leaves the object where it is in the hierarchy, but its transform is still reset.
void UIHelper::SetParent(Engine::GameObject* go, Engine::GameObject* parent) {
    if (!go) return;
    if (parent) go->transform()->SetParent(parent->transform(), true);
    InitSceneObject(go->transform());
}

void UIHelper::InitSceneObject(Engine::Transform* transform) {
    if (!transform) return;
    transform->SetLocalPosition({0, 0, 0});
    // World rotation identity: undo the parents' rotation.
    Engine::Vector3 parentEuler;
    // Adds up the angles of all ancestors and negates the sum: with parents turned 30 and 15
    // degrees about z, the object gets a local z of -45.
    for (Engine::Transform* p = transform->parent(); p; p = p->parent())
        parentEuler = parentEuler + p->localEulerAngles();
    transform->SetLocalEulerAngles(parentEuler * -1.0f);
    transform->SetLocalScale({1, 1, 1});
}

// A button already on the object loses its transition too, so it no longer changes its look when
// pressed.
Engine::Button* UIHelper::AddButton(Engine::GameObject* go) {
    Engine::Button* button = CheckComp<Engine::Button>(go);
    if (button) button->transition = Engine::Button::Transition::None;
    return button;
}

// Covers the parent with black at opacity a. As a raycast target the image also catches pointer
// input, even when a is 0.
void UIHelper::CheckBlackBg(Engine::GameObject* go, float a) {
    Engine::Image* image = CheckComp<Engine::Image>(go);
    if (!image) return;
    image->color = Engine::Color(0, 0, 0, a);
    image->raycastTarget = true;
    InitPanelProperties(go->rectTransform());
}

void UIHelper::SetActive(Engine::Transform* transform, bool active) {
    if (transform) transform->gameObject()->SetActive(active);
}

Async::Task<void> UIHelper::OperateStartupAndLoginSkeleton(bool isDelete) {
    Engine::GameObject* found = Engine::GameObject::Find(STARTUP_SKELETON);
    if (isDelete) {
        if (found) Engine::Object::Destroy(found);
        co_return;
    }
    if (found) co_return;
    Engine::UISystem::RegisterComponents();
    // The template is read in a later frame, as an asynchronous load would deliver it.
    co_await Async::NextFrame();
    // Checked again because the wait lets other calls run: two calls in one frame both find
    // nothing at first, and the later one to resume must not create a second object.
    if (Engine::GameObject::Find(STARTUP_SKELETON)) co_return;  // another call made it meanwhile
    const auto prefab = Engine::Resources::LoadPrefab(STARTUP_SKELETON);
    if (!prefab) {
        Logger::LogError("UIHelper: no built-in template " + std::string(STARTUP_SKELETON));
        co_return;
    }
    Engine::GameObject* instance = prefab->Instantiate();
    // The name has to match exactly, since both the existence checks and the delete branch find
    // the object by it.
    if (instance) instance->SetName(std::string(STARTUP_SKELETON));
}

// The label's current text is the input for the translation, so labels must still hold their
// source text when this runs.
void UIHelper::ChangeLanguageInChildrenText(Engine::GameObject* go) {
    if (!go || LanguageManager::IsDefault()) return;
    for (Engine::Text* label : go->GetComponentsInChildren<Engine::Text>(false))
        if (label->isLanguage) label->text = StringHelper::ToLanguage(label->text);
}

// Channels are meant on the 0 to 1 scale that SetGray uses: (1, 0, 0, 1) is opaque red, while 255
// stays 255.
Engine::Color UIHelper::SetColor(int r, int g, int b, int a) {
    return Engine::Color(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                         static_cast<float>(a));
}

// Includes a graphic on go itself and overwrites alpha along with the colour.
void UIHelper::SetChildrenWithParentColor(Engine::GameObject* go, Engine::Color color) {
    if (!go) return;
    for (Engine::Graphic* graphic : go->GetComponentsInChildren<Engine::Graphic>(true))
        graphic->color = color;
}

// Leaves out the first graphic of the list by position, without checking which object it sits on.
// With one graphic or none, nothing changes.
void UIHelper::SetChildrenColor(Engine::GameObject* go, Engine::Color color) {
    if (!go) return;
    const auto graphics = go->GetComponentsInChildren<Engine::Graphic>(true);
    for (std::size_t i = 1; i < graphics.size(); ++i)
        graphics[i]->color = color;
}

// Paints all objects with color first and then the chosen one with selectColor; the reverse order
// would lose the selection. An index outside the list, such as -1, selects none.
void UIHelper::SetSceneObjectChildrenColor(const std::vector<Engine::GameObject*>& gos, Engine::Color color,
                                           int index, Engine::Color selectColor) {
    for (Engine::GameObject* go : gos)
        SetChildrenColor(go, color);
    if (index >= 0 && index < static_cast<int>(gos.size()))
        SetChildrenColor(gos[static_cast<std::size_t>(index)], selectColor);
}

void UIHelper::CopyTempLate(const std::string& content) {
    Helper::ClipboardHelper::Copy(content);
}

// Reads the clipboard as it is now, which need not be the text last given to CopyTempLate.
std::string UIHelper::GetCopyTempLate() {
    return Helper::NativeClipboard::Text();
}

// 0 stands both for a canvas with order 0 and for no canvas at all.
int UIHelper::GetParentCanvasOrder(Engine::GameObject* go) {
    if (!go) return 0;
    Engine::Canvas* canvas = go->GetComponentInParent<Engine::Canvas>();
    return canvas ? canvas->sortingOrder : 0;
}

// Runs one axis per call; a group that needs both must be laid out with two calls.
void UIHelper::SetLayoutGroup(Engine::GameObject* go, bool isHorizontal) {
    if (!go) return;
    for (Engine::LayoutGroup* group : go->GetComponentsInChildren<Engine::LayoutGroup>(true)) {
        if (isHorizontal)
            group->SetLayoutHorizontal();
        else
            group->SetLayoutVertical();
    }
}

// Colours are replaced, not tinted, and the earlier ones are not stored: switching gray off makes
// every graphic white.
void UIHelper::SetGray(Engine::GameObject* go, bool isGray) {
    SetChildrenWithParentColor(go, isGray ? Engine::Color(0.5f, 0.5f, 0.5f, 1) : Engine::Color::white());
}

std::shared_ptr<Engine::Tween> UIHelper::DOFade(Engine::Image* image, float endValue, float duration) {
    return Engine::Tweens::DOFade(image, endValue, duration);
}

}  // namespace Core
