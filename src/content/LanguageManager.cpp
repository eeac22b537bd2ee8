/*
 * Translates keys with phrase tables held per language in one shared state. Awake loads the tables
 * and Start puts the configured language in force; a lookup then goes through GetLanguageText,
 * also when it comes from StringHelper. The source language needs no table, as its keys are the
 * texts themselves.
 */
#include "content/LanguageManager.h"

#include <map>

#include "content/LocalizationTable.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/ServiceState.h"
#include "engine/TextAsset.h"
#include "util/StringHelper.h"

namespace Core {
namespace {

std::string LookUp(std::string_view key);

struct LanguageState {
    // Creating the state hooks the lookup into StringHelper, so the hook is not set until some
    // method here first needs the state.
    LanguageState() { StringHelper::SetLanguageLookup(&LookUp); }
    std::map<LanguageType, LocalizationTable::Phrases> _phrases;
    LanguageType language = LanguageType::Chinese;
    bool isDefault = true;  // the language in force is the source language
    LanguageType configured = LanguageType::Chinese;
    bool started = false;  // a manager has had its first frame
};
Engine::ServiceState<LanguageState> s_state;

std::string LookUp(std::string_view key) {
    return LanguageManager::GetLanguageText(key);
}

}  // namespace

std::string LanguageManager::GetLanguageText(std::string_view key) {
    const auto& state = s_state.Get();
    if (state.isDefault) return std::string(key);
    if (auto language = state._phrases.find(state.language); language != state._phrases.end()) {
        if (auto text = language->second.find(std::string(key)); text != language->second.end())
            return text->second;
    }
    // Reached when the language has no table or its table lacks the key; the prefix makes the gap
    // visible in the text.
    return std::string(NOT_FOUND_PREFIX) + std::string(key);
}

void LanguageManager::ChangeLanguage(LanguageType type) {
    auto& state = s_state.Get();
    state.language = type;
    state.isDefault = type == LanguageType::Chinese;
}

LanguageType LanguageManager::Language() {
    return s_state.Get().language;
}
void LanguageManager::Language(LanguageType type) {
    ChangeLanguage(type);
}
bool LanguageManager::IsDefault() {
    return s_state.Get().isDefault;
}
void LanguageManager::IsDefault(bool value) {
    // Changes the flag alone and leaves the language as it is; the next ChangeLanguage works the
    // flag out again.
    s_state.Get().isDefault = value;
}

std::vector<std::string> LanguageManager::ReadLines(std::string_view content) {
    return LocalizationTable::ReadLines(content);
}

bool LanguageManager::HasLanguage(LanguageType type) {
    return s_state.Get()._phrases.count(type) > 0;
}

void LanguageManager::LoadTable(std::string_view content) {
    auto result = LocalizationTable::Parse(content);
    if (!result.error.empty())
        Engine::Debug::LogError("LanguageManager: table \"" + std::string(TABLE_NAME) +
                                "\": " + result.error);
    auto& phrases = s_state.Get()._phrases;
    // Replaces the whole table of each language in the result, even after a logged error;
    // languages absent from it keep their phrases.
    for (auto& [language, texts] : result.phrases)
        phrases[language] = std::move(texts);
}

void LanguageManager::InitConfig() {
    const auto asset = Engine::Resources::LoadTextAsset(TABLE_NAME);
    if (!asset) return;
    const std::string text = asset->text();
    if (text.empty()) return;
    LoadTable(text);
}

void LanguageManager::SetConfiguredLanguage(LanguageType type) {
    auto& state = s_state.Get();
    state.configured = type;
    // The configuration arrived after the manager's first frame (the manager lives in the
    // start-up scene, the application's root in the main scene): apply it now.
    if (state.started) ChangeLanguage(type);
}

void LanguageManager::Awake() {
    // Cleared before loading, so a missing or empty asset leaves no phrases from an earlier load.
    s_state.Get()._phrases.clear();
    InitConfig();
}

void LanguageManager::Start() {
    auto& state = s_state.Get();
    // From here on SetConfiguredLanguage takes effect at once; before, it only stores the value
    // that is applied below.
    state.started = true;
    ChangeLanguage(state.configured);
}

}  // namespace Core
