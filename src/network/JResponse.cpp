/*
 * Turns a response's text into a JSON object for the callback; text that fails to parse, or parses
 * to another kind of value, stops at the log.
 */
#include "network/JResponse.h"

#include "engine/JsonParse.h"
#include "network/NetPlatform.h"

namespace Network {

void JsonDataResponse::OnResponse(const std::optional<std::string>& result) {
    std::string error;
    Engine::Json value = Engine::TryParseJson(result.value_or(""), error);
    if (value.is_discarded() || !value.is_object()) {
        Platform::LogError("JsonDataResponse " + Name() + ": the result is not a JSON object (" +
                           (error.empty() ? "another kind of value" : error) +
                           "): " + result.value_or("null"));
        return;
    }
    // Replaces any member of that name in the payload.
    value[RESPONSE_NAME] = Name();
    if (onResponse) onResponse(value);
}

}  // namespace Network
