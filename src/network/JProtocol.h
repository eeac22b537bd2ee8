#pragma once
// The main channel's envelope {"msg", "result"} and its wire form.
//
// Write gives compact JSON, "msg" then "result", null for a missing result, and every character
// outside 32..126 as a \u escape of its UTF-16 units with upper-case hex (two-character escapes
// for \b \t \n \f \r), so the text is pure ASCII. Invalid UTF-8 in a field is written as U+FFFD.
// Parse accepts any valid JSON object with a string "msg" and a string or null "result"; a
// result of another JSON type is kept as its JSON text. Other members are ignored.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Network {

struct JProtocol {
    std::string msg;
    std::optional<std::string> result;

    // The envelope's JSON text (ASCII only).
    std::string ToJson() const;
    void AppendJson(std::string& out) const;

    // Parses UTF-8 JSON text. Fails for anything that is not a well-formed JSON object, has
    // invalid UTF-8, or lacks a string "msg".
    static struct JProtocolParseResult Parse(std::string_view text);
    // The same reading into an existing envelope, reusing the capacity of its strings (the
    // receive path parses every message into one scratch envelope). False with error set when
    // the text is not an envelope; out is then unspecified.
    static bool ParseInto(std::string_view text, JProtocol& out, std::string& error);
};

struct JProtocolParseResult {
    std::optional<JProtocol> envelope;  // set on success
    std::string error;                  // why parsing failed
};

// Appends text (UTF-8) as a JSON string literal in the escaped ASCII form described above.
void AppendAsciiJsonString(std::string& out, std::string_view text);

}  // namespace Network
