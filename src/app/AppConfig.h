#pragma once
// AppConfig: the application configuration asset (a JSON document of the built-in
// resources, "AppConfig" by default) and its enumerations.
//
//   std::string error;
//   auto config = Startup::AppConfig::Load("AppConfig", &error);   // null + error when invalid
//
// A document holds "version": 1 and any of the fields below; a missing field keeps the value of
// a freshly constructed AppConfig. Unknown fields, wrong types and out-of-range values are
// errors: the whole document is refused with a message naming the field. The format is
// described in docs/CORE.md.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Json.h"
#include "engine/Math.h"

namespace Startup {

enum class RemoteChannel : std::int32_t {
    inner_test = 0,
    mobile_release = 1,
    pc_release = 2,
    ucloud_test = 3
};
enum class LanguageType : std::int32_t { Chinese = 0, English = 1 };
enum class DeviceLevel : std::int32_t { Low = 0, Middle = 1, Height = 2 };

std::string_view ToString(RemoteChannel channel);  // the enumerator name ("inner_test")
std::string_view ToString(LanguageType language);
std::string_view ToString(DeviceLevel level);

class AppConfig {
public:
    static constexpr int FORMAT_VERSION = 1;

    class Channel {
    public:
        std::string name;
        std::string androidHomeUrl = "https://play.google.com/store/apps/details?id=com.qov.cardbattle";
        std::string iosHomeUrl;

        const std::string& Name() const { return name; }
        const std::string& HomeUrl() const { return androidHomeUrl; }  // on every platform
    };

    bool isDevelopment = true;
    bool isHotUpdate = true;
    bool isGMTools = true;
    std::int32_t targetFrameRate = 60;
    std::vector<Engine::Vector2Int> resolutions{{1920, 1080}, {1600, 900}, {1280, 720}, {1024, 576}};
    ::Startup::LanguageType LanguageType = ::Startup::LanguageType::Chinese;
    ::Startup::RemoteChannel RemoteChannel = ::Startup::RemoteChannel::inner_test;
    std::optional<std::string> AssetServerUrl;
    std::optional<Channel> channel;  // set in the asset

    const std::optional<Channel>& ChannelInfo() const { return channel; }

    // Reads a configuration document; null with a message in *error when it is invalid.
    static std::shared_ptr<AppConfig> FromJson(const Engine::Json& document, std::string* error);
    // Loads a built-in resource by name and reads it; null with a message when it is missing
    // or invalid.
    static std::shared_ptr<AppConfig> Load(std::string_view resourceName, std::string* error);
    Engine::Json ToJson() const;
};

}  // namespace Startup
