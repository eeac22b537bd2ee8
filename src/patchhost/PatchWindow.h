#pragma once
// PatchWindow: a self-contained patch window in English (progress bar, status line, a pool of
// message boxes) that answers the patch messages as the updater does, through one-button
// boxes. Only one front end should answer the flow at a time: each answer is a transition.
//
// Layout under the window's object: "UIWindow/Slider" (Slider), "UIWindow/Slider/txt_tips"
// (Text), "UIWindow/MessgeBox" (the box template, spelled so) with "txt_content" (Text),
// "btn_yes" and "btn_no" (Buttons). New boxes are built from the template's node in the
// built-in prefab named by the "windowTemplate" field (default "PatchWindow"), under the
// template's parent. Several boxes can be open at once, the newest in front. A missing piece
// of the layout is logged and the window does without it. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/EventGroup.h"
#include "core/IEventMessage.h"
#include "engine/Behaviour.h"
#include "engine/Json.h"
#include "engine/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace Core {

class PatchWindow : public Engine::Behaviour {
public:
    // One reusable box made from the template.
    class MessageBox {
    public:
        explicit MessageBox(
            Engine::GameObject* cloneObject);  // finds its parts; Create also wires the buttons
        static std::shared_ptr<MessageBox> Create(Engine::GameObject* cloneObject);
        bool IsActive() const;
        void Show(const std::string& content, std::function<void()> clickYes, std::function<void()> clickNo);
        void Hide();
        Engine::GameObject* Object() const { return _cloneObject.Get(); }

    private:
        void OnClickYes();
        void OnClickNo();
        Engine::Ref<Engine::GameObject> _cloneObject;
        Engine::Ref<Engine::Text> _content;
        Engine::Ref<Engine::Button> _btnYes;
        Engine::Ref<Engine::Button> _btnNo;
        std::function<void()> _clickYes;
        std::function<void()> _clickNo;
    };

    std::string windowTemplate = "PatchWindow";

    void ShowMessageBox(const std::string& content, std::function<void()> yes, std::function<void()> no);
    // Throws NotImplementedException for a state outside 0..4 or another message type.
    void OnHandleEventMessage(const IEventMessage& msg);

    const std::vector<std::shared_ptr<MessageBox>>& Boxes() const { return _msgBoxList; }
    Engine::Slider* ProgressBar() const { return _slider.Get(); }
    Engine::Text* Tips() const { return _tips.Get(); }

    void Awake() override;
    void OnDestroy() override;
    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;

private:
    EventGroup _eventGroup;
    std::vector<std::shared_ptr<MessageBox>> _msgBoxList;
    Engine::Ref<Engine::GameObject> _messageBoxObj;
    Engine::Ref<Engine::Slider> _slider;
    Engine::Ref<Engine::Text> _tips;
    Engine::Json m_boxNode;  // the template's document node
};

}  // namespace Core
