#include "devtool/messages/DevToolJson.h"

#include <limits>

#include "engine/JsonParse.h"

namespace QOV::DevTool::JsonIO {

std::string Dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void DumpTo(const Json& value, std::string& out) {
    // Writes straight into out, avoiding a temporary string per value.
    nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                              Json::error_handler_t::replace);
    writer.dump(value, false, false, 0);
}

namespace {
const Json* Field(const Json& obj, const char* key) {
    if (!obj.is_object()) throw UIFormatError(std::string("expected an object holding '") + key + "'");
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

[[noreturn]] void WrongKind(const char* key, const char* kind) {
    throw UIFormatError(std::string("field '") + key + "' is not " + kind);
}
}  // namespace

std::string ReadString(const Json& obj, const char* key) {
    const Json* v = Field(obj, key);
    if (!v) return {};
    if (!v->is_string()) WrongKind(key, "a string");
    return v->get<std::string>();
}

bool ReadBool(const Json& obj, const char* key) {
    const Json* v = Field(obj, key);
    if (!v) return false;
    if (!v->is_boolean()) WrongKind(key, "a boolean");
    return v->get<bool>();
}

int64_t ReadInt64(const Json& obj, const char* key) {
    const Json* v = Field(obj, key);
    if (!v) return 0;
    if (v->is_number_integer()) {
        if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            WrongKind(key, "a 64-bit integer");
        return v->get<int64_t>();
    }
    WrongKind(key, "an integer");
}

int32_t ReadInt32(const Json& obj, const char* key) {
    int64_t v = ReadInt64(obj, key);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        WrongKind(key, "a 32-bit integer");
    return static_cast<int32_t>(v);
}

Json ReadAny(const Json& obj, const char* key) {
    const Json* v = Field(obj, key);
    return v ? *v : Json();
}

Json ReadObject(const Json& obj, const char* key) {
    const Json* v = Field(obj, key);
    if (!v) return Json::object();
    if (!v->is_object()) WrongKind(key, "an object");
    return *v;
}

Json ParseLimited(const std::string& text, int maxDepth) {
    std::string error;
    Json document = Engine::TryParseJson(text, error, {.maxDepth = maxDepth});
    if (document.is_discarded()) throw UIFormatError(error);
    return document;
}

void RequireObject(const Json& value, const char* what) {
    if (!value.is_object()) throw UIFormatError(std::string(what) + " is not a JSON object");
}

}  // namespace QOV::DevTool::JsonIO
