/*
 * Looks up one text by section and then key in the sandbox configuration.
 */
#include "qovfx/QOVCommonConfigDatabaseRuntime.h"

#include "qovfx/Sandbox.h"

namespace Qovfx {

std::optional<std::string> QOVCommonConfigDatabaseRuntime::GetString(
    const std::string& section, const std::string& key, const std::optional<std::string>& defaultValue) {
    const auto& common = Sandbox::Config().commonConfig;
    const auto s = common.find(section);
    if (s == common.end()) return defaultValue;
    const auto k = s->second.find(key);
    // Only a missing key falls back to the default; a stored empty text is returned as it is.
    if (k == s->second.end()) return defaultValue;
    return k->second;
}

}  // namespace Qovfx
