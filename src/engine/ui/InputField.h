#pragma once
// InputField: an editable single-line text. A click focuses it; code (or the platform keyboard
// through AppendText while focused) sets the text; characterLimit (in characters, 0 = none)
// trims it. onValueChanged runs on every change, onEndEdit when DeactivateInputField ends a
// focused edit.
#include <string>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIEvent.h"

namespace Engine {

class Text;
class Graphic;

class InputField : public Behaviour, public IPointerClickHandler {
public:
    int characterLimit = 0;
    bool interactable = true;
    Ref<Text> textComponent;
    // Shown instead of the text while the text is empty (the renderer skips it otherwise).
    Ref<Graphic> placeholder;
    Color caretColor{0.196f, 0.196f, 0.196f, 1};
    float caretBlinkRate = 0.85f;  // blinks per second while focused; 0 keeps the caret on
    int caretWidth = 1;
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
