#pragma once
// InputField: an editable single-line text.
//
// A click focuses it (and selects its object in the event system); a press elsewhere, Return
// or Escape ends the edit. While focused, each frame (Update) it takes the keyboard from
// Engine::Input: committed text is inserted at the caret, replacing the selection; Backspace
// and Delete remove the selection or one character; Left/Right/Home/End move the caret, with
// Shift held they extend the selection; Ctrl+A selects everything. An IME composition in
// progress (Input::compositionString) is shown at the caret but is not part of text() until
// the IME commits it. Positions count characters (code points), not bytes; characterLimit
// (0 = none) caps the text, and typing past it keeps what fits. Control characters typed are
// dropped. The label (textComponent) shows the text, or the placeholder's label shows while
// the text is empty. onValueChanged runs on every change, onEndEdit when a focused edit ends.
// Main thread only.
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
    Ref<Text> placeholder;
    Color caretColor{0.196f, 0.196f, 0.196f, 1};
    float caretBlinkRate = 0.85f;  // blinks per second while focused; 0 keeps the caret on
    int caretWidth = 1;
    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;

    const std::string& text() const { return m_text; }
    // Replaces the text (within the limit); the caret goes to its end.
    void SetText(std::string value);
    bool isFocused() const { return m_focused; }
    void ActivateInputField();
    void DeactivateInputField();
    // Typing while focused: inserts at the caret, replacing the selection (within the limit).
    void AppendText(const std::string& typed);

    int caretPosition() const { return m_focus; }
    int selectionAnchorPosition() const { return m_anchor; }
    int selectionFocusPosition() const { return m_focus; }
    void SetCaretPosition(int position);
    void SetSelection(int anchor, int focus);
    std::string selectedText() const;
    // The IME composition shown at the caret (not yet part of text()).
    const std::string& compositionString() const { return m_composition; }
    // What the label shows: the text with the composition at the caret.
    std::string displayedText() const;

    void Update() override;
    void OnPointerClick(PointerEventData& eventData) override;
    void Deserialize(const Json& fields, SceneReader& reader) override;

private:
    int Length() const;
    void ReplaceSelection(const std::string& inserted);
    void Commit(std::string value, int caret);
    void MoveCaret(int position, bool extend);
    void HandleKeys();
    void Show();

    std::string m_text;
    std::string m_composition;
    int m_anchor = 0;
    int m_focus = 0;
    bool m_focused = false;
};

}  // namespace Engine
