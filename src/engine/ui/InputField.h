#pragma once
// InputField: an editable single-line text. A click focuses it; code (or the platform keyboard
// through AppendText while focused) sets the text; characterLimit (in characters, 0 = none)
// trims it. onValueChanged runs on every change, onEndEdit when DeactivateInputField ends a
// focused edit.
#include <string>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIEvent.h"

namespace Engine {

class Text;

class InputField : public Behaviour, public IPointerClickHandler {
public:
    int characterLimit = 0;
    bool interactable = true;
    Ref<Text> textComponent;
    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;

    const std::string& text() const { return m_text; }
    void SetText(std::string value);
    bool isFocused() const { return m_focused; }
    void ActivateInputField() { m_focused = interactable; }
    void DeactivateInputField();
    // Typing while focused: appends text (within the limit).
    void AppendText(const std::string& typed);

    void OnPointerClick(PointerEventData& eventData) override;
    void Deserialize(const Json& fields, SceneReader& reader) override;

private:
    std::string m_text;
    bool m_focused = false;
};

}  // namespace Engine
