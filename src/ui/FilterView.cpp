/*
 * Filters typed text against a small word tree when a button is clicked. Deserialize links the
 * widgets, Start fills the tree before binding the button, and the click handler reads the input.
 * Without an input field a click does nothing; without a result text the result is still logged.
 */
#include "ui/FilterView.h"

#include "core/Logger.h"
#include "engine/SceneReader.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace Core {

const std::vector<std::string>& FilterView::SampleWords() {
    static const std::vector<std::string> words = {"坏蛋", "笨蛋", "idiot"};
    return words;
}

void FilterView::Start() {
    m_trie.AddWords(SampleWords());
    if (Engine::Button* button = filterButton.Get()) {
        // The listener holds a reference instead of this, so it can check that the view still
        // exists before calling it.
        Engine::Ref<FilterView> self(this);
        m_listenerId = button->onClick.AddListener([self] {
            if (FilterView* view = self.Get()) view->OnFilterBtnClickHandler();
        });
    }
}

void FilterView::OnFilterBtnClickHandler() {
    Engine::InputField* input = inputField.Get();
    if (!input) return;
    bool isContain = false;
    const std::string result = m_trie.Filter(std::string_view(input->text()), isContain);
    Logger::Log("过滤结果：" + result);
    if (Engine::Text* text = resultText.Get()) text->text = result;
}

void FilterView::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Link(fields, "inputField", inputField);
    reader.Link(fields, "filterButton", filterButton);
    reader.Link(fields, "resultText", resultText);
}

}  // namespace Core
