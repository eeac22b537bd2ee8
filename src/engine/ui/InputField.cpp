/*
 * Edits a line of UTF-8 text with a caret, a selection and input method composition. Positions
 * count characters while m_text holds bytes, so ByteOffset must convert a position before the
 * string is cut. Typing and deleting go through ReplaceSelection, which like SetText ends in
 * Commit, where the caret, text, label and notification are brought into step. A click gives the
 * field the focus, and from then on Update reads the input each frame until the focus is lost.
 */
#include "engine/ui/InputField.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/SceneReader.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"

namespace Engine {
namespace {

// Bytes of the form 10xxxxxx continue a character, so counting the others counts characters: the
// two bytes C3 A9 count as one.
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

int CharCount(const std::string& value) {
    return static_cast<int>(
        std::count_if(value.begin(), value.end(), [](char c) { return !IsContinuation(c); }));
}

// Byte offset of the character at index (the end when past it).
std::size_t ByteOffset(const std::string& value, int index) {
    // For the bytes 61 C3 A9 62, index 2 gives offset 3, as the continuation byte is passed over.
    int count = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (IsContinuation(value[i])) continue;
        if (count++ == index) return i;
    }
    return value.size();
}

// The first `limit` characters (all of them for limit < 0).
std::string FirstChars(const std::string& value, int limit) {
    return limit < 0 ? value : value.substr(0, ByteOffset(value, limit));
}

std::string WithoutControls(const std::string& typed) {
    std::string out;
    for (const char c : typed)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
    return out;
}

}  // namespace

int InputField::Length() const {
    return CharCount(m_text);
}

// Takes a new text and caret position. The handler is called last so that it finds the caret, text
// and label already updated, and it is not called when the text is unchanged.
void InputField::Commit(std::string value, int caret) {
    m_anchor = m_focus = std::clamp(caret, 0, CharCount(value));
    if (value != m_text) {
        m_text = std::move(value);
        Show();
        onValueChanged.Invoke(m_text);
        return;
    }
    Show();
}

void InputField::SetText(std::string value) {
    if (characterLimit > 0) value = FirstChars(value, characterLimit);
    // Counted beforehand because the move in the call may empty value before another argument is
    // evaluated.
    const int end = CharCount(value);
    Commit(std::move(value), end);
}

void InputField::ReplaceSelection(const std::string& inserted) {
    const int from = std::min(m_anchor, m_focus);
    const int to = std::max(m_anchor, m_focus);
    const std::size_t a = ByteOffset(m_text, from);
    const std::size_t b = ByteOffset(m_text, to);
    std::string piece = inserted;
    // The room left is the limit less what stays after the selection goes: limit 10, length 8 and
    // 3 selected leave 5. The floor of 0 is needed because FirstChars takes a negative limit as no
    // limit.
    if (characterLimit > 0) piece = FirstChars(piece, std::max(0, characterLimit - (Length() - (to - from))));
    if (piece.empty() && from == to) return;
    std::string value = m_text.substr(0, a) + piece + m_text.substr(b);
    Commit(std::move(value), from + CharCount(piece));
}

void InputField::ActivateInputField() {
    if (!interactable || m_focused) return;
    m_focused = true;
    m_anchor = m_focus = Length();
    // A field that takes the focus takes it from every other one.
    for (InputField* other : Object::FindObjectsOfType<InputField>())
        if (other != this) other->DeactivateInputField();
    // Update drops the focus of a field that is not the selected object, so activation from code
    // must select it as well.
    if (gameObject()) EventSystem::SetSelectedGameObject(gameObject());
    Show();
}

void InputField::DeactivateInputField() {
    if (!m_focused) return;
    // Cleared before onEndEdit runs, so a handler that calls this again returns at once.
    // Unfinished composition is discarded, not added to the text.
    m_focused = false;
    m_composition.clear();
    Show();
    onEndEdit.Invoke(m_text);
}

void InputField::AppendText(const std::string& typed) {
    if (m_focused) ReplaceSelection(WithoutControls(typed));
}

void InputField::SetCaretPosition(int position) {
    SetSelection(position, position);
}

void InputField::SetSelection(int anchor, int focus) {
    // The anchor may lie after the focus, as when selecting leftwards; code that reads the range
    // sorts the two ends first.
    m_anchor = std::clamp(anchor, 0, Length());
    m_focus = std::clamp(focus, 0, Length());
}

std::string InputField::selectedText() const {
    const int from = std::min(m_anchor, m_focus);
    const int to = std::max(m_anchor, m_focus);
    const std::size_t a = ByteOffset(m_text, from);
    return m_text.substr(a, ByteOffset(m_text, to) - a);
}

std::string InputField::displayedText() const {
    if (m_composition.empty()) return m_text;
    // The composition is spliced in at the caret for display only; m_text does not contain it.
    const std::size_t at = ByteOffset(m_text, m_focus);
    return m_text.substr(0, at) + m_composition + m_text.substr(at);
}

void InputField::MoveCaret(int position, bool extend) {
    m_focus = std::clamp(position, 0, Length());
    if (!extend) m_anchor = m_focus;
}

void InputField::HandleKeys() {
    const bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
    const bool control = Input::GetKey(KeyCode::LeftControl) || Input::GetKey(KeyCode::RightControl);
    const bool hasSelection = m_anchor != m_focus;
    if (Input::GetKeyDown(KeyCode::Backspace)) {
        // Without a selection, the character before the caret is selected and then removed. At
        // position 0 the range stays empty and ReplaceSelection returns without a change.
        if (!hasSelection) m_anchor = std::max(0, m_focus - 1);
        ReplaceSelection("");
    }
    if (Input::GetKeyDown(KeyCode::Delete)) {
        if (!hasSelection) m_anchor = std::min(Length(), m_focus + 1);
        ReplaceSelection("");
    }
    if (Input::GetKeyDown(KeyCode::LeftArrow))
        MoveCaret(hasSelection && !shift ? std::min(m_anchor, m_focus) : m_focus - 1, shift);
    if (Input::GetKeyDown(KeyCode::RightArrow))
        MoveCaret(hasSelection && !shift ? std::max(m_anchor, m_focus) : m_focus + 1, shift);
    if (Input::GetKeyDown(KeyCode::Home)) MoveCaret(0, shift);
    if (Input::GetKeyDown(KeyCode::End)) MoveCaret(Length(), shift);
    if (control && Input::GetKeyDown(KeyCode::A)) SetSelection(0, Length());
}

void InputField::Update() {
    if (!m_focused) return;
    if (!interactable || EventSystem::currentSelectedGameObject() != gameObject()) {
        DeactivateInputField();  // pressed elsewhere, or switched off
        return;
    }
    HandleKeys();
    if (const std::string& typed = Input::inputString(); !typed.empty()) AppendText(typed);
    if (Input::compositionString() != m_composition) {
        m_composition = Input::compositionString();
        Show();
    }
    // Checked last so that text typed in the same frame is part of what onEndEdit receives.
    if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::Escape)) DeactivateInputField();
}

void InputField::Show() {
    const std::string shown = displayedText();
    if (Text* label = textComponent.Get()) label->text = shown;
    // The hint shows only while there is neither text nor composition.
    if (Text* hint = placeholder.Get()) hint->SetEnabled(shown.empty());
}

void InputField::OnPointerClick(PointerEventData&) {
    ActivateInputField();
}

void InputField::Deserialize(const Json& fields, SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Read(fields, "characterLimit", characterLimit);
    reader.Read(fields, "interactable", interactable);
    // Written straight to m_text, so loading neither applies characterLimit nor calls
    // onValueChanged.
    reader.Read(fields, "text", m_text);
    reader.Link(fields, "textComponent", textComponent);
    reader.Link(fields, "placeholder", placeholder);
    reader.Read(fields, "caretColor", caretColor);
    reader.Read(fields, "caretBlinkRate", caretBlinkRate);
    reader.Read(fields, "caretWidth", caretWidth);
}

}  // namespace Engine
