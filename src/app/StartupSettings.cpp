/*
 * Turns a JSON settings document into a StartupSettings object, or into null plus a message. Load
 * fetches the resource and hands it to FromJson, which checks the envelope first and then each
 * field. A failed check throws through Refuse, and the single catch in FromJson turns that into
 * the error text, so no half-filled object reaches the caller.
 */
#include "app/StartupSettings.h"

#include <set>
#include <stdexcept>

#include "engine/Resources.h"

namespace Startup {
namespace {
// Throws so that nested checks such as Seconds can abandon the parse directly; call it only under
// FromJson's try block.
[[noreturn]] void Refuse(const std::string& what) {
    throw std::invalid_argument("StartupSettings: " + what);
}

// Both ends of the range are accepted: 0 and 600 pass, 600.5 is refused. A missing key gives 0,
// which makes a fade immediate or a delay empty. `index` only serves the message, as in
// "logos[1].delay".
float Seconds(const Engine::Json& logo, const char* key, std::size_t index) {
    const auto it = logo.find(key);
    if (it == logo.end()) return 0;
    if (!it->is_number() || it->get<double>() < 0 || it->get<double>() > 600)
        Refuse("logos[" + std::to_string(index) + "]." + key + " must be seconds in 0..600");
    return it->get<float>();
}
}  // namespace

// `error` may be null, and it is not touched on success, so callers should test the returned
// pointer and not the text.
std::shared_ptr<StartupSettings> StartupSettings::FromJson(const Engine::Json& document, std::string* error) {
    try {
        if (!document.is_object()) Refuse("the document must be an object");
        static const std::set<std::string> known{"format",        "version",        "resolution",
                                                 "loadSceneName", "privacyContent", "permissions",
                                                 "isShowLogo",    "logos"};
        // Checked before any value is read, so a misspelled name is reported instead of silently
        // leaving a default. A new field must be added to `known` as well as parsed below.
        for (const auto& [key, _] : document.items())
            if (!known.count(key)) Refuse("unknown field '" + key + "'");
        if (document.value("format", std::string()) != "qov-startup-settings")
            Refuse("'format' must be \"qov-startup-settings\"");
        // The presence test comes first because the document is const and indexing cannot add a
        // missing key.
        if (!document.contains("version") || document["version"] != FORMAT_VERSION)
            Refuse("'version' must be " + std::to_string(FORMAT_VERSION));
        auto settings = std::make_shared<StartupSettings>();
        // Only whole numbers pass, so 1080.5 is refused. Zero is allowed and matches the default;
        // StartupLife::CanvasScale then answers 1.
        if (const auto it = document.find("resolution"); it != document.end()) {
            if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number_integer() ||
                !(*it)[1].is_number_integer() || (*it)[0].get<int>() < 0 || (*it)[1].get<int>() < 0)
                Refuse("'resolution' must be [width, height] of whole non-negative numbers");
            settings->resolution = {(*it)[0].get<int>(), (*it)[1].get<int>()};
        }
        for (const char* key : {"loadSceneName", "privacyContent"}) {
            const auto it = document.find(key);
            if (it == document.end()) continue;
            if (!it->is_string()) Refuse(std::string("'") + key + "' must be a text");
            (std::string_view(key) == "loadSceneName" ? settings->loadSceneName : settings->privacyContent) =
                it->get<std::string>();
        }
        if (const auto it = document.find("permissions"); it != document.end()) {
            if (!it->is_array()) Refuse("'permissions' must be a list of texts");
            for (const auto& p : *it) {
                if (!p.is_string()) Refuse("'permissions' must be a list of texts");
                settings->permissions.push_back(p.get<std::string>());
            }
        }
        if (const auto it = document.find("isShowLogo"); it != document.end()) {
            if (!it->is_boolean()) Refuse("'isShowLogo' must be true or false");
            settings->isShowLogo = it->get<bool>();
        }
        if (const auto it = document.find("logos"); it != document.end()) {
            if (!it->is_array()) Refuse("'logos' must be a list");
            // List order is kept, and it is the order in which SplashView::Play shows the logos.
            for (std::size_t i = 0; i < it->size(); ++i) {
                const Engine::Json& logo = (*it)[i];
                if (!logo.is_object() || !logo.contains("texture") || !logo["texture"].is_string())
                    Refuse("logos[" + std::to_string(i) + "] needs a 'texture' text");
                settings->logos.push_back({logo["texture"].get<std::string>(), Seconds(logo, "transition", i),
                                           Seconds(logo, "delay", i)});
            }
        }
        return settings;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

// Null means either that the resource was not found or that FromJson refused it; the message tells
// which.
std::shared_ptr<StartupSettings> StartupSettings::Load(std::string_view resourceName, std::string* error) {
    const auto document = Engine::Resources::LoadJson(resourceName);
    if (!document) {
        if (error) *error = "StartupSettings: no built-in resource '" + std::string(resourceName) + "'";
        return nullptr;
    }
    return FromJson(*document, error);
}

}  // namespace Startup
