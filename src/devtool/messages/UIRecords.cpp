#include "devtool/messages/UIRecords.h"

#include <charconv>
#include <climits>
#include <cmath>

namespace QOV::DevTool {

using namespace JsonIO;

std::optional<std::string> UIDrawCmd::getId() const {
    auto it = parameters.find("id");
    if (it == parameters.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

void UIDrawCmd::setId(const std::string& id) {
    auto it = parameters.find("id");
    if (it != parameters.end()) *it = id;
}

namespace {
template <typename E>
E ReadEnum(const Json& j, const char* key, int32_t count) {
    int32_t v = ReadInt32(j, key);
    if (v < 0 || v >= count) throw UIFormatError(std::string("field '") + key + "' is out of range");
    return static_cast<E>(v);
}
}  // namespace

void to_json(Json& j, const UIDrawCmd& v) {
    j = Json::object();
    j["cmd"] = int32_t(v.cmd);
    j["parameters"] = v.parameters;
}
void from_json(const Json& j, UIDrawCmd& v) {
    RequireObject(j, "UIDrawCmd");
    v.cmd = ReadEnum<UIDrawCmdType>(j, "cmd", UIDrawCmdTypeCount);
    v.parameters = ReadObject(j, "parameters");
}

void to_json(Json& j, const UIFrameData& v) {
    j = Json::object();
    j["frameid"] = v.frameid;
    Json cmds = Json::array();
    for (auto& c : v.draw_commands)
        cmds.push_back(c);
    j["draw_commands"] = std::move(cmds);
}
void from_json(const Json& j, UIFrameData& v) {
    RequireObject(j, "UIFrameData");
    v.frameid = ReadInt32(j, "frameid");
    v.draw_commands.clear();
    Json cmds = ReadAny(j, "draw_commands");
    if (cmds.is_null()) return;
    if (!cmds.is_array()) throw UIFormatError("field 'draw_commands' is not an array");
    for (auto& c : cmds)
        v.draw_commands.push_back(c.get<UIDrawCmd>());
}

void to_json(Json& j, const UIActionData& v) {
    j = Json::object();
    j["id"] = v.id;
    j["action"] = int32_t(v.action);
    j["data"] = v.data;
}
void from_json(const Json& j, UIActionData& v) {
    RequireObject(j, "UIActionData");
    v.id = ReadString(j, "id");
    v.action = ReadEnum<UIActionType>(j, "action", 3);
    v.data = ReadObject(j, "data");
}

void to_json(Json& j, const UIEventData& v) {
    j = Json::object();
    j["id"] = v.id;
    j["evt"] = v.evt;
    j["data"] = v.data;
}
void from_json(const Json& j, UIEventData& v) {
    RequireObject(j, "UIEventData");
    v.id = ReadString(j, "id");
    v.evt = ReadString(j, "evt");
    v.data = ReadAny(j, "data");
}

void to_json(Json& j, const UIEvalData& v) {
    j = Json::object();
    j["id"] = v.id;
    j["code"] = v.code;
    j["type"] = v.type;
    j["ret"] = v.ret;
}
void from_json(const Json& j, UIEvalData& v) {
    RequireObject(j, "UIEvalData");
    v.id = ReadInt32(j, "id");
    v.code = ReadString(j, "code");
    v.type = ReadString(j, "type");
    v.ret = ReadBool(j, "ret");
}

void to_json(Json& j, const UIEvalRetData& v) {
    j = Json::object();
    j["id"] = v.id;
    j["ret"] = v.ret;
}
void from_json(const Json& j, UIEvalRetData& v) {
    RequireObject(j, "UIEvalRetData");
    v.id = ReadInt32(j, "id");
    v.ret = ReadAny(j, "ret");
}

void to_json(Json& j, const UILogData& v) {
    j = Json::object();
    j["tag"] = v.tag;
    j["data"] = v.data;
}
void from_json(const Json& j, UILogData& v) {
    RequireObject(j, "UILogData");
    v.tag = ReadString(j, "tag");
    v.data = ReadString(j, "data");
}

void to_json(Json& j, const UIDefineData& v) {
    j = Json::object();
    j["key"] = v.key;
    j["type"] = int32_t(v.type);
    j["value"] = v.value;
}
void from_json(const Json& j, UIDefineData& v) {
    RequireObject(j, "UIDefineData");
    v.key = ReadString(j, "key");
    v.type = ReadEnum<UIDefineType>(j, "type", 2);
    v.value = ReadAny(j, "value");
}

void to_json(Json& j, const UIEvalRefl& v) {
    j = Json::object();
    j["type"] = v.type;
    j["method"] = v.method;
    j["param"] = v.param;
}
void from_json(const Json& j, UIEvalRefl& v) {
    RequireObject(j, "UIEvalRefl");
    v.type = ReadString(j, "type");
    v.method = ReadString(j, "method");
    v.param = ReadObject(j, "param");
}

void to_json(Json& j, const UIEvalAPIMsg& v) {
    j = Json::object();
    j["protocol"] = v.protocol;
    j["method"] = v.method;
    j["param"] = v.param;
    j["iscall"] = v.iscall;
}
void from_json(const Json& j, UIEvalAPIMsg& v) {
    RequireObject(j, "UIEvalAPIMsg");
    v.protocol = ReadString(j, "protocol");
    v.method = ReadString(j, "method");
    v.param = ReadObject(j, "param");
    v.iscall = ReadBool(j, "iscall");
}

bool UIEventCallbackWrap::HasCallback() const {
    return bool(callback) || bool(onVoid) || bool(onText) || bool(onBool) || bool(onIndex);
}

void UIEventCallbackWrap::operator()(const Json& v) const {
    switch (kind) {
        case Kind::Any:
            if (callback) callback(v);
            break;
        case Kind::Void:
            if (onVoid) onVoid();
            break;
        case Kind::Text:
        case Kind::TextOrEmpty:
            if (!onText) break;
            if (v.is_string())
                onText(v.get_ref<const std::string&>());
            else if (kind == Kind::TextOrEmpty && v.is_null())
                onText(std::string());
            break;
        case Kind::Bool:
            if (onBool && v.is_boolean()) onBool(v.get<bool>());
            break;
        case Kind::Index:
            if (!onIndex) break;
            if (auto index = ParseIndexValue(v)) onIndex(*index);
            break;
    }
}

std::optional<int32_t> ParseIndexValue(const Json& v) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(INT32_MAX)) return std::nullopt;
        int64_t i = v.get<int64_t>();
        if (i >= INT32_MIN && i <= INT32_MAX) return int32_t(i);
        return std::nullopt;
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX) return int32_t(d);
        return std::nullopt;
    }
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        int32_t out = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        if (!s.empty() && ec == std::errc() && end == s.data() + s.size()) return out;
    }
    return std::nullopt;
}

void WriteFrameJson(const UIFrameData& frame, std::string& out) {
    // One writer for the whole frame: it appends to out directly, so it can be interleaved
    // with the literal pieces below.
    nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                              Json::error_handler_t::replace);
    out += "{\"frameid\":";
    out += std::to_string(frame.frameid);
    out += ",\"draw_commands\":[";
    bool first = true;
    for (auto& c : frame.draw_commands) {
        if (!first) out += ',';
        first = false;
        out += "{\"cmd\":";
        out += std::to_string(int32_t(c.cmd));
        out += ",\"parameters\":";
        writer.dump(c.parameters, false, false, 0);
        out += '}';
    }
    out += "]}";
}

}  // namespace QOV::DevTool
