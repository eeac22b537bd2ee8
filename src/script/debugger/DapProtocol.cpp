/*
 * Turns received message bodies into checked requests, and replies and events into text ready for
 * the socket. Outgoing JSON is built first, gets its "seq" from the caller, then goes through
 * DumpDap and last FrameDap, because the header needs the final byte count. No state is kept
 * between calls.
 */
#include "script/debugger/DapProtocol.h"

#include "engine/JsonParse.h"

namespace Script {

using nlohmann::json;

// Checks run in order and the first failure sets error; on success error is left untouched.
std::optional<DapRequest> ParseDapRequest(std::string_view body, std::string& error) {
    json message;
    try {
        message = Engine::ParseSortedJson(body);
    } catch (const Engine::JsonParseError& e) {
        error = std::string("message body is not valid JSON: ") + e.what();
        return std::nullopt;
    }
    if (!message.is_object()) {
        error = "message is not a JSON object";
        return std::nullopt;
    }
    const auto type = message.find("type");
    if (type == message.end() || !type->is_string() || *type != "request") {
        error = "message is not a request";
        return std::nullopt;
    }
    const auto seq = message.find("seq");
    if (seq == message.end() || !seq->is_number_integer()) {
        error = "request without an integer seq";
        return std::nullopt;
    }
    const auto command = message.find("command");
    // The is_string() test must come first, since get_ref throws on a value of another type.
    if (command == message.end() || !command->is_string() || command->get_ref<const std::string&>().empty()) {
        error = "request without a command";
        return std::nullopt;
    }
    DapRequest request;
    request.seq = seq->get<std::int64_t>();
    request.command = command->get<std::string>();
    const auto arguments = message.find("arguments");
    // Absent or null arguments keep the default empty object, so a returned request always holds
    // an object here.
    if (arguments != message.end() && !arguments->is_null()) {
        if (!arguments->is_object()) {
            error = "request arguments are not an object";
            return std::nullopt;
        }
        request.arguments = std::move(*arguments);
    }
    return request;
}

json MakeDapResponse(const DapRequest& request, bool success, json body, const std::string& message) {
    json response = {{"type", "response"},
                     {"request_seq", request.seq},
                     {"success", success},
                     {"command", request.command}};
    if (!message.empty()) {
        response["message"] = message;
    }
    // Only a null body is left out; an empty object is still sent as "body": {}.
    if (!body.is_null()) {
        response["body"] = std::move(body);
    }
    return response;
}

json MakeDapEvent(const std::string& event, json body) {
    json message = {{"type", "event"}, {"event", event}};
    if (!body.is_null()) {
        message["body"] = std::move(body);
    }
    return message;
}

std::string DumpDap(const json& message) {
    // The default strict handler would throw on invalid UTF-8; indent -1 keeps the output on one
    // line.
    return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string FrameDap(const std::string& body) {
    // size() counts bytes, not characters: "{}" gives a length of 2, while a two-byte UTF-8 letter
    // adds 2.
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace Script
