/*
 * Parses with exceptions switched off, so malformed text comes back as a discarded value and takes
 * the same logged early return as a valid array or number.
 */
#include "network/JResponse.h"

#include "network/NetPlatform.h"

namespace Network {

void JsonDataResponse::OnResponse(const std::optional<std::string>& result) {
    Engine::Json value = Engine::Json::parse(result.value_or(""), nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        Platform::LogError("JsonDataResponse " + Name() +
                           ": the result is not a JSON object: " + result.value_or("null"));
        return;
    }
    value[RESPONSE_NAME] = Name();
    if (onResponse) onResponse(value);
}

}  // namespace Network
