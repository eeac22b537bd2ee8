/*
 * Holds one word tree in service state and forwards each Filter overload to it. Awake feeds the
 * built-in list through LoadWords, which adds to the tree without clearing it, so further lists
 * accumulate.
 */
#include "ui/FilterWordManager.h"

#include "core/Logger.h"
#include "engine/Resources.h"
#include "engine/ServiceState.h"
#include "engine/TextAsset.h"

namespace Core {
namespace {
struct FilterWordState {
    FilterWord::Trie tree;
};
Engine::ServiceState<FilterWordState> s_state;
}  // namespace

FilterWord::Trie& FilterWordManager::tree() {
    return s_state.Get().tree;
}

std::string FilterWordManager::Filter(std::string_view text, bool& isContain) {
    return tree().Filter(text, isContain);
}

std::string FilterWordManager::Filter(std::string_view text) {
    bool isContain = false;
    return Filter(text, isContain);
}

std::u16string FilterWordManager::Filter(std::u16string_view text, bool& isContain) {
    return tree().Filter(text, isContain);
}

void FilterWordManager::LoadWords(std::string_view listText) {
    FilterWord::Trie& trie = tree();
    std::size_t start = 0;
    // A list ending in a separator brings start to exactly size(); find then reports nothing, the
    // piece is empty and the loop breaks.
    while (start <= listText.size()) {
        const std::size_t end = listText.find(SEPARATOR, start);
        const std::string_view piece =
            listText.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!piece.empty()) trie.AddWord(piece);
        if (end == std::string_view::npos) break;
        // Offsets are bytes, and the separator takes several of them, so its whole size is
        // skipped; advancing by one would leave part of the character in the next word.
        start = end + SEPARATOR.size();
    }
}

void FilterWordManager::Awake() {
    const auto asset = Engine::Resources::LoadTextAsset(WORD_LIST);
    if (!asset) {
        Logger::LogWarning("FilterWordManager: no built-in word list " + std::string(WORD_LIST));
        return;
    }
    LoadWords(asset->text());
}

}  // namespace Core
