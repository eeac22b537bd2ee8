#pragma once
// StartupSettings: the authored settings of the startup scene (design resolution, the scene
// to load at the end, the privacy agreement, the permissions to request, the splash logos).
//
//   auto settings = Startup::StartupSettings::Load("StartupSettings", &error);
//
// A JSON built-in resource with "format": "qov-startup-settings" and "version": 1; a missing
// field keeps its constructed value. Wrong types, negative times and unknown fields are
// refused with a message naming the field (the caller logs it).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Json.h"
#include "engine/Math.h"

namespace Startup {

struct LogoTextureInfo {
    std::string texture;   // a built-in PNG resource
    float transition = 0;  // seconds of each colour fade
    float delay = 0;       // seconds the logo stays after fading in
};

class StartupSettings {
public:
    static constexpr int FORMAT_VERSION = 1;

    Engine::Vector2Int resolution{0, 0};
    std::string loadSceneName;
    std::string privacyContent;
    std::vector<std::string> permissions;
    bool isShowLogo = true;
    std::vector<LogoTextureInfo> logos;

    static std::shared_ptr<StartupSettings> Load(std::string_view resourceName, std::string* error);
    static std::shared_ptr<StartupSettings> FromJson(const Engine::Json& document, std::string* error);
};

}  // namespace Startup
