#pragma once
// LanguageManager: turns source texts (Chinese, each its own key) into the player's language.
//
// Set-up: a LanguageManager behaviour in the start-up scene. When it is created it reads the
// built-in "Localization" table (InitConfig); before its first frame it applies the configured
// language (SetConfiguredLanguage, filled by the application from its configuration;
// Chinese when nothing is configured). Whichever comes first: a configuration set after that
// first frame (the application's root is created in a later scene) is applied when it is set. Look-ups are
// class-level and work without the behaviour: texts are shown as their keys until a language other than
// Chinese is in force. IsDefault is true exactly when the language in force is the source language Chinese
// (set at start and by ChangeLanguage); while it is true every look-up returns its key. Errors: a missing or
// empty table gives no translations; a malformed one is logged as an error and keeps the languages completed
// before the fault. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "content/LanguageType.h"
#include "engine/Behaviour.h"

namespace Core {

class LanguageManager : public Engine::Behaviour {
public:
    static constexpr std::string_view TABLE_NAME = "Localization";
    static constexpr std::string_view NOT_FOUND_PREFIX = "language value not found: ";

    static std::string GetLanguageText(std::string_view key);
    static void ChangeLanguage(LanguageType type);

    static LanguageType Language();
    static void Language(LanguageType type);  // the property's writer; ChangeLanguage is the call to use
    static bool IsDefault();
    static void IsDefault(bool value);

    static void InitConfig();
    // Loads a table from text instead of the built-in resources (tools and tests).
    static void LoadTable(std::string_view content);
    static std::vector<std::string> ReadLines(std::string_view content);
    static bool HasLanguage(LanguageType type);

    // The language the application's configuration asks for; applied before the manager's
    // first frame, or at once when that frame has passed.
    static void SetConfiguredLanguage(LanguageType type);

    void Awake() override;
    void Start() override;
    void OnApplicationQuit() override {}
};

}  // namespace Core
