#include "engine/ui/InputField.h"

#include "engine/SceneReader.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

namespace Engine {
namespace {
// Keeps at most limit UTF-8 characters.
std::string Limit(std::string value, int limit) {
    if (limit <= 0) return value;
    int count = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if ((static_cast<unsigned char>(value[i]) & 0xC0) != 0x80 && ++count > limit) {
            value.resize(i);
            break;
        }
    }
    return value;
}
}  // namespace

void InputField::SetText(std::string value) {
    value = Limit(std::move(value), characterLimit);
    if (value == m_text) return;
    m_text = std::move(value);
    if (Text* label = textComponent.Get()) label->text = m_text;
    onValueChanged.Invoke(m_text);
}

void InputField::DeactivateInputField() {
    if (!m_focused) return;
    m_focused = false;
    onEndEdit.Invoke(m_text);
}

void InputField::AppendText(const std::string& typed) {
    if (m_focused) SetText(m_text + typed);
}

void InputField::OnPointerClick(PointerEventData&) {
    ActivateInputField();
}

void InputField::Deserialize(const Json& fields, SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Read(fields, "characterLimit", characterLimit);
    reader.Read(fields, "interactable", interactable);
    reader.Read(fields, "text", m_text);
    reader.Link(fields, "textComponent", textComponent);
    reader.Link(fields, "placeholder", placeholder);
    reader.Read(fields, "caretColor", caretColor);
    reader.Read(fields, "caretBlinkRate", caretBlinkRate);
    reader.Read(fields, "caretWidth", caretWidth);
}

}  // namespace Engine
