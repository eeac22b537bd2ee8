#pragma once
// Result and error objects answered to evaluation requests. On the wire an APIResult is
// {"data", "error", "success"} and an APIError {"code", "message", "rawcode"}.
// APIResult is APIResultOf<Json>; APIResultOf<T> narrows data to a record T that has
// to_json/from_json.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "devtool/messages/DevToolJson.h"

namespace QOV::DevTool {

enum class APICommonError : int32_t {
    Unknown = -1,
    RequestError = -10001,
    ParseFailed = -10002,
    NotFound = -10003,
    NetworkError = -10004,
    NotInited = -10005,
    OperationFailed = -10006,
    ParamMissing = -10007,
    ParamInvalid = -10008,
    DataEmpty = -10009,
    DevError = -10010,
    AccessForbidden = -10011,
    NoSDKSupported = -10012,
};

// The code of an APIError for a common error.
constexpr int64_t Value(APICommonError e) {
    return static_cast<int64_t>(e);
}

class APIError {
public:
    int64_t code = 0;
    std::string message;
    int64_t rawcode = 0;

    static APIError create(int64_t code, std::string message, int64_t rawcode);
    static APIError create(APICommonError code, std::string message, int64_t rawcode);

    // "{code:<code> msg:<message> rawcode:<rawcode>}"
    std::string ToString() const;
};

template <typename T>
class APIErrorOf : public APIError {
public:
    T extra{};
};

void to_json(Json& j, const APIError& v);
// Throws UIFormatError when j is not an error object.
void from_json(const Json& j, APIError& v);

template <typename T>
class APIResultOf {
public:
    T data{};
    std::optional<APIError> error;
    bool success = false;

    static APIResultOf Success() {
        APIResultOf r;
        r.success = true;
        return r;
    }
    static APIResultOf Success(T value) {
        APIResultOf r = Success();
        r.data = std::move(value);
        return r;
    }
    static APIResultOf Error(const APIError& e) {
        APIResultOf r;
        r.error = e;
        return r;
    }
    static APIResultOf Error(APIError e, T value) {
        APIResultOf r = Error(std::move(e));
        r.data = std::move(value);
        return r;
    }
    static APIResultOf Error(int64_t code, std::string message, int32_t rawcode) {
        return Error(APIError::create(code, std::move(message), rawcode));
    }
    static APIResultOf Error(APICommonError code, std::string message, int32_t rawcode) {
        return Error(APIError::create(code, std::move(message), rawcode));
    }

    // Reads a result; on any failure gives an error result with ParseFailed, the failure's
    // message and rawcode 0.
    static APIResultOf Parse(const std::string& json) {
        try {
            Json doc = JsonIO::ParseLimited(json);
            JsonIO::RequireObject(doc, "result");
            APIResultOf r;
            Json d = JsonIO::ReadAny(doc, "data");
            if constexpr (std::is_same_v<T, Json>)
                r.data = std::move(d);
            else if (!d.is_null())
                r.data = d.template get<T>();
            Json e = JsonIO::ReadAny(doc, "error");
            if (!e.is_null()) r.error = e.template get<APIError>();
            r.success = JsonIO::ReadBool(doc, "success");
            return r;
        } catch (const std::exception& ex) {
            return Error(APICommonError::ParseFailed, ex.what(), 0);
        }
    }

    // True only when success is set.
    explicit operator bool() const { return success; }

    Json ToJsonValue() const {
        Json j = Json::object();
        j["data"] = data;
        j["error"] = error ? Json(*error) : Json();
        j["success"] = success;
        return j;
    }
    std::string ToJson() const { return JsonIO::Dump(ToJsonValue()); }
};

using APIResult = APIResultOf<Json>;

}  // namespace QOV::DevTool
