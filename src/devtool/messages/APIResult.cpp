#include "devtool/messages/APIResult.h"

namespace QOV::DevTool {

APIError APIError::create(int64_t code, std::string message, int64_t rawcode) {
    APIError e;
    e.code = code;
    e.message = std::move(message);
    e.rawcode = rawcode;
    return e;
}

APIError APIError::create(APICommonError code, std::string message, int64_t rawcode) {
    return create(Value(code), std::move(message), rawcode);
}

std::string APIError::ToString() const {
    return "{code:" + std::to_string(code) + " msg:" + message + " rawcode:" + std::to_string(rawcode) + "}";
}

void to_json(Json& j, const APIError& v) {
    j = Json::object();
    j["code"] = v.code;
    j["message"] = v.message;
    j["rawcode"] = v.rawcode;
}

void from_json(const Json& j, APIError& v) {
    JsonIO::RequireObject(j, "error");
    v.code = JsonIO::ReadInt64(j, "code");
    v.message = JsonIO::ReadString(j, "message");
    v.rawcode = JsonIO::ReadInt64(j, "rawcode");
}

}  // namespace QOV::DevTool
