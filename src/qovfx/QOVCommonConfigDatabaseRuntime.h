#pragma once
// QOVCommonConfigDatabaseRuntime: the build's common configuration (sections of key/text
// pairs, the sandbox's "commonConfig"). GetString gives the text, or defaultValue when the
// section or key is missing (nullopt without a default). Main thread.
#include <optional>
#include <string>

namespace Qovfx {

class QOVCommonConfigDatabaseRuntime {
public:
    static std::optional<std::string> GetString(
        const std::string& section, const std::string& key,
        const std::optional<std::string>& defaultValue = std::nullopt);
};

}  // namespace Qovfx
