#pragma once
// FilterView: a test view for the word filter. Before its first frame it builds its own tree
// from three sample words and binds its button; a click masks the input field's text, logs
// "过滤结果：" + the result and shows it in the result text.
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "ui/FilterWord/Trie.h"

namespace Engine {
class Button;
class InputField;
class Text;
}  // namespace Engine

namespace Core {

class FilterView : public Engine::Behaviour {
public:
    static const std::vector<std::string>& SampleWords();

    Engine::Ref<Engine::InputField> inputField;
    Engine::Ref<Engine::Button> filterButton;
    Engine::Ref<Engine::Text> resultText;

    void Start() override;
    void OnFilterBtnClickHandler();
    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;

private:
    FilterWord::Trie m_trie;
    int m_listenerId = 0;
};

}  // namespace Core
