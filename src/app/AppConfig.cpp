/*
 * Turns a configuration document into an AppConfig and back, and gives names to its enumerations.
 * Load fetches the named resource and hands it to FromJson, which checks the version, then walks
 * the fields and passes their values to the Read helper for the type. A helper that refuses a
 * value throws ConfigError; FromJson catches it and answers with null and a message. The name
 * tables serve both directions, so FromJson can read the enumeration names that ToJson writes.
 */
#include "app/AppConfig.h"

#include <array>
#include <limits>
#include <utility>

#include "engine/Resources.h"

namespace Startup {
namespace {

// Searched by both ToString and ReadEnum. An enumerator without a row here is shown as "unknown"
// and refused in documents, so a new one needs a row and a larger array size.
constexpr std::array<std::pair<RemoteChannel, std::string_view>, 4> kRemoteChannels{{
    {RemoteChannel::inner_test, "inner_test"},
    {RemoteChannel::mobile_release, "mobile_release"},
    {RemoteChannel::pc_release, "pc_release"},
    {RemoteChannel::ucloud_test, "ucloud_test"},
}};
constexpr std::array<std::pair<LanguageType, std::string_view>, 2> kLanguages{{
    {LanguageType::Chinese, "Chinese"},
    {LanguageType::English, "English"},
}};

// Carries a refusal from inside the Read helpers up to FromJson. The message leaves out the
// "AppConfig: " prefix, which FromJson's fail puts in front.
struct ConfigError {
    std::string message;
};

// Accepts the enumerator's name or its number, and takes the enum type from the table. With
// kLanguages both "English" and 1 give English, while the text "1" matches no name and is refused.
// Names are compared exactly, including case.
template <class Enum, std::size_t N>
Enum ReadEnum(const Engine::Json& value, const std::array<std::pair<Enum, std::string_view>, N>& table,
              std::string_view field) {
    if (value.is_string()) {
        for (const auto& [e, name] : table) {
            if (value.get<std::string>() == name) return e;
        }
    } else if (value.is_number_integer()) {
        for (const auto& [e, name] : table) {
            if (value.get<std::int64_t>() == static_cast<std::int64_t>(e)) return e;
        }
    }
    // Reached when no row matched and when the value is neither a text nor an integer. For
    // kLanguages the list reads "Chinese, English".
    std::string names;
    for (const auto& [e, name] : table)
        names += (names.empty() ? "" : ", ") + std::string(name);
    throw ConfigError{"field '" + std::string(field) + "' must be one of " + names + " (or its number)"};
}

bool ReadBool(const Engine::Json& value, std::string_view field) {
    if (!value.is_boolean()) throw ConfigError{"field '" + std::string(field) + "' must be true or false"};
    return value.get<bool>();
}

std::string ReadText(const Engine::Json& value, std::string_view field) {
    if (!value.is_string()) throw ConfigError{"field '" + std::string(field) + "' must be a text"};
    return value.get<std::string>();
}

// Both bounds are inclusive. The range is checked in 64 bits before the value is narrowed;
// otherwise 4294967356 would be cut down to 60 and pass as a valid frame rate. The callers' bounds
// must fit in 32 bits for the final cast to keep the value.
std::int32_t ReadInt(const Engine::Json& value, std::string_view field, std::int64_t low, std::int64_t high) {
    if (!value.is_number_integer() || value.get<std::int64_t>() < low || value.get<std::int64_t>() > high) {
        throw ConfigError{"field '" + std::string(field) + "' must be an integer from " +
                          std::to_string(low) + " to " + std::to_string(high)};
    }
    return static_cast<std::int32_t>(value.get<std::int64_t>());
}

// Keys that are absent keep the defaults of Channel, so an empty object gives a channel with the
// default androidHomeUrl, not an absent channel.
AppConfig::Channel ReadChannel(const Engine::Json& value) {
    if (!value.is_object()) throw ConfigError{"field 'channel' must be an object"};
    AppConfig::Channel channel;
    for (const auto& [key, field] : value.items()) {
        const std::string path = "channel." + key;
        if (key == "name")
            channel.name = ReadText(field, path);
        else if (key == "androidHomeUrl")
            channel.androidHomeUrl = ReadText(field, path);
        else if (key == "iosHomeUrl")
            channel.iosHomeUrl = ReadText(field, path);
        else
            throw ConfigError{"unknown field '" + path + "'"};
    }
    return channel;
}

// Keeps the order of the document, so a position in the array is also the position in the result.
// One bad pair refuses the whole list, and the message names it by its zero-based index, such as
// "resolutions[2]", for either of its two numbers.
std::vector<Engine::Vector2Int> ReadResolutions(const Engine::Json& value) {
    if (!value.is_array() || value.empty()) {
        throw ConfigError{"field 'resolutions' must be a non-empty array of [width, height] pairs"};
    }
    std::vector<Engine::Vector2Int> resolutions;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const Engine::Json& pair = value[i];
        const std::string path = "resolutions[" + std::to_string(i) + "]";
        if (!pair.is_array() || pair.size() != 2)
            throw ConfigError{"field '" + path + "' must be [width, height]"};
        resolutions.push_back({ReadInt(pair[0], path, 1, 100000), ReadInt(pair[1], path, 1, 100000)});
    }
    return resolutions;
}

}  // namespace

std::string_view ToString(RemoteChannel channel) {
    for (const auto& [e, name] : kRemoteChannels) {
        if (e == channel) return name;
    }
    return "unknown";
}

std::string_view ToString(LanguageType language) {
    for (const auto& [e, name] : kLanguages) {
        if (e == language) return name;
    }
    return "unknown";
}

// DeviceLevel is not part of the document, so it has no name table. The return after the switch
// serves values cast from a number outside the enumeration.
std::string_view ToString(DeviceLevel level) {
    switch (level) {
        case DeviceLevel::Low:
            return "Low";
        case DeviceLevel::Middle:
            return "Middle";
        case DeviceLevel::Height:
            return "Height";
    }
    return "unknown";
}

// The fields are filled into a fresh object that is returned only when the whole document passed,
// so a caller never gets a half-read configuration. On success *error is left untouched: test the
// returned pointer, not the text. error may be null.
std::shared_ptr<AppConfig> AppConfig::FromJson(const Engine::Json& document, std::string* error) {
    auto fail = [&](std::string message) -> std::shared_ptr<AppConfig> {
        if (error) *error = "AppConfig: " + std::move(message);
        return nullptr;
    };
    if (!document.is_object()) return fail("the document must be a JSON object");
    // Checked before the other fields, so a document of another format is reported by its version
    // and not by the first field that happens to be unknown.
    const auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != FORMAT_VERSION) {
        return fail("field 'version' must be " + std::to_string(FORMAT_VERSION));
    }
    auto config = std::make_shared<AppConfig>();
    try {
        for (const auto& [key, value] : document.items()) {
            // Already checked above; without this skip it would end in the unknown-field branch.
            if (key == "version") continue;
            if (key == "isDevelopment")
                config->isDevelopment = ReadBool(value, key);
            else if (key == "isHotUpdate")
                config->isHotUpdate = ReadBool(value, key);
            else if (key == "isGMTools")
                config->isGMTools = ReadBool(value, key);
            else if (key == "targetFrameRate")
                config->targetFrameRate = ReadInt(value, key, -1, 1000);
            else if (key == "resolutions")
                config->resolutions = ReadResolutions(value);
            else if (key == "LanguageType")
                config->LanguageType = ReadEnum(value, kLanguages, key);
            else if (key == "RemoteChannel")
                config->RemoteChannel = ReadEnum(value, kRemoteChannels, key);
            else if (key == "AssetServerUrl") {
                // Null means the same as leaving the field out. ToJson writes null for an absent
                // value, so it has to be accepted here.
                if (value.is_null())
                    config->AssetServerUrl.reset();
                else
                    config->AssetServerUrl = ReadText(value, key);
            } else if (key == "channel") {
                if (value.is_null())
                    config->channel.reset();
                else
                    config->channel = ReadChannel(value);
            } else {
                return fail("unknown field '" + key + "'");
            }
        }
        // ReadInt's range from -1 to 1000 lets 0 through, so 0 is refused separately. It is thrown
        // inside the try block to take the same way out as the helpers' errors.
        if (config->targetFrameRate == 0) throw ConfigError{"field 'targetFrameRate' must be -1 or positive"};
    } catch (const ConfigError& e) {
        return fail(e.message);
    }
    return config;
}

// A resource that is absent and one that cannot be parsed give the same message, since LoadJson's
// empty result is all that is looked at here.
std::shared_ptr<AppConfig> AppConfig::Load(std::string_view resourceName, std::string* error) {
    const auto document = Engine::Resources::LoadJson(resourceName);
    if (!document) {
        if (error)
            *error =
                "AppConfig: built-in resource '" + std::string(resourceName) + "' is missing or not JSON";
        return nullptr;
    }
    return FromJson(*document, error);
}

// Writes every field, including those that still have their default value. Nothing is validated:
// an empty resolutions list or a frame rate of 0 set in code is written as it stands, and FromJson
// would then refuse the document.
Engine::Json AppConfig::ToJson() const {
    Engine::Json document = Engine::Json::object();
    document["version"] = FORMAT_VERSION;
    document["isDevelopment"] = isDevelopment;
    document["isHotUpdate"] = isHotUpdate;
    document["isGMTools"] = isGMTools;
    document["targetFrameRate"] = targetFrameRate;
    Engine::Json list = Engine::Json::array();
    for (const auto& r : resolutions)
        list.push_back({r.x, r.y});
    document["resolutions"] = list;
    // Inside the class these names mean the members, not the enumerations, so the current values
    // are passed on.
    document["LanguageType"] = std::string(ToString(LanguageType));
    document["RemoteChannel"] = std::string(ToString(RemoteChannel));
    document["AssetServerUrl"] = AssetServerUrl ? Engine::Json(*AssetServerUrl) : Engine::Json(nullptr);
    if (channel) {
        document["channel"] = {{"name", channel->name},
                               {"androidHomeUrl", channel->androidHomeUrl},
                               {"iosHomeUrl", channel->iosHomeUrl}};
    } else {
        document["channel"] = nullptr;
    }
    return document;
}

}  // namespace Startup
