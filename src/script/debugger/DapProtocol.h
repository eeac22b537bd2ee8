#pragma once
// DapProtocol: the Debug Adapter Protocol message shapes the script debugger reads and writes.
//
// ParseDapRequest() checks that a body is a JSON object of type "request" with an integer
// "seq", a non-empty string "command" and, when present, an object "arguments"; anything else
// is malformed and gets an error text instead. MakeDapResponse()/MakeDapEvent() build the
// outgoing messages without their "seq" (the connection numbers them as it writes).
// DumpDap() never throws: text that is not valid UTF-8 (Lua strings are bytes) is written with
// replacement characters. FrameDap() adds the Content-Length header.
// Threads: plain functions, any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Script {

struct DapRequest {
    std::int64_t seq = 0;
    std::string command;
    nlohmann::json arguments = nlohmann::json::object();
};

std::optional<DapRequest> ParseDapRequest(std::string_view body, std::string& error);
nlohmann::json MakeDapResponse(const DapRequest& request, bool success,
                               nlohmann::json body = nlohmann::json::object(),
                               const std::string& message = {});
nlohmann::json MakeDapEvent(const std::string& event, nlohmann::json body = nlohmann::json::object());
std::string DumpDap(const nlohmann::json& message);
std::string FrameDap(const std::string& body);

}  // namespace Script
