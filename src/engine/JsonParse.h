#pragma once
// JsonParse: the one way the framework reads a JSON document from a file or the network
// (scenes and prefabs, the sandbox configuration, settings, the remote JSON, skeleton data,
// config rows, developer-tool messages, game-server results, package formats).
//
//   Engine::Json doc = Engine::ParseJson(text);                       // throws JsonParseError
//   std::string error;
//   Engine::Json doc = Engine::TryParseJson(text, error);             // discarded + error text
//   if (doc.is_discarded()) { log error; keep the old state }
//
// Limits: a document nested deeper than `maxDepth` levels (objects and arrays) is refused
// before the nested part is built, with the path of the member where it went too deep
// ("JSON nested deeper than 64 levels at accounts.accounts[0]"); a text longer than `maxBytes`
// is refused without being read. Deep documents are refused because the document type copies
// and compares recursively: 5000 levels already overflow a thread's stack under ASan. 64 is
// the depth the game's envelope reader stops at; no format of ours comes near it.
// Syntax errors carry the parser's own message (byte position and what was expected).
// Threads: any; no state.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/Json.h"

namespace Engine {

struct JsonLimits {
    static constexpr int DEFAULT_MAX_DEPTH = 64;
    static constexpr std::size_t DEFAULT_MAX_BYTES = std::size_t{64} << 20;
    int maxDepth = DEFAULT_MAX_DEPTH;
    std::size_t maxBytes = DEFAULT_MAX_BYTES;
};

class JsonParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Json ParseJson(std::string_view text, const JsonLimits& limits = {});
// The same without throwing: a discarded value and the reason in error.
Json TryParseJson(std::string_view text, std::string& error, const JsonLimits& limits = {});
// ParseJson into the library's plain document type (members sorted), for types whose from_json
// takes that type (config rows).
nlohmann::json ParseSortedJson(std::string_view text, const JsonLimits& limits = {});

}  // namespace Engine
