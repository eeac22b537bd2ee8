#pragma once
// FilterWordManager: the sensitive-word filter of the whole program.
//
// Set-up: a FilterWordManager behaviour; when it is created it loads the built-in word list
// "KeyWord" (words separated by "、"; spaces and line breaks around them are symbols and are
// dropped) into the one class-level tree. Filter masks every listed word in a text with one
// "*" per UTF-16 unit of the matched region. A missing list is logged as a warning and leaves
// the tree as it is. Main thread only.
#include <string>
#include <string_view>

#include "engine/Behaviour.h"
#include "ui/FilterWord/Trie.h"

namespace Core {

class FilterWordManager : public Engine::Behaviour {
public:
    static constexpr std::string_view WORD_LIST = "KeyWord";
    static constexpr std::string_view SEPARATOR = "、";

    static std::string Filter(std::string_view text, bool& isContain);
    static std::string Filter(std::string_view text);
    static std::u16string Filter(std::u16string_view text, bool& isContain);
    static FilterWord::Trie& tree();
    // Adds the words of a list text (split at every "、") to the class-level tree.
    static void LoadWords(std::string_view listText);

    void Awake() override;
};

}  // namespace Core
