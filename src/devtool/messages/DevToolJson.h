#pragma once
// JSON helpers shared by the developer tool's records: the document type, compact writing that
// never throws on bad UTF-8, and strict field readers that report malformed input clearly.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/Json.h"

namespace QOV::DevTool {

using Json = Engine::Json;

// Thrown by the record readers when a received document does not have the expected shape.
class UIFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace JsonIO {

// Compact text (no indentation); invalid UTF-8 in strings is replaced instead of throwing.
std::string Dump(const Json& value);
// Appends the compact text of value to out.
void DumpTo(const Json& value, std::string& out);

// Field readers: a missing or null field gives the default; a field of the wrong kind throws
// UIFormatError naming the field.
std::string ReadString(const Json& obj, const char* key);
bool ReadBool(const Json& obj, const char* key);
int32_t ReadInt32(const Json& obj, const char* key);
int64_t ReadInt64(const Json& obj, const char* key);
// Any value; a missing field gives null.
Json ReadAny(const Json& obj, const char* key);
// An object field; missing or null gives an empty object.
Json ReadObject(const Json& obj, const char* key);

// Parses received text, refusing documents nested deeper than maxDepth (deep nesting would
// exhaust the stack in the recursive copy and write steps). Throws Json::parse_error or
// UIFormatError.
Json ParseLimited(const std::string& text, int maxDepth = 64);

// Throws UIFormatError unless value is an object; what names the record being read.
void RequireObject(const Json& value, const char* what);

}  // namespace JsonIO
}  // namespace QOV::DevTool
