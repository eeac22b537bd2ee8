#pragma once
// Payload records of the developer tool's messages. Each record is written as a JSON object whose
// keys are its field names in declaration order; readers check the kind of every field they read
// and throw UIFormatError on a mismatch (missing fields take their defaults).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devtool/messages/DevToolJson.h"
#include "devtool/messages/UIEnums.h"

namespace QOV::DevTool {

// One draw command: the command type and its parameter table (string keys, insertion order).
struct UIDrawCmd {
    UIDrawCmdType cmd = UIDrawCmdType::BeginGroup;
    Json parameters = Json::object();

    // The "id" parameter when it is a string, else none.
    std::optional<std::string> getId() const;
    // Replaces the "id" parameter, only if one exists.
    void setId(const std::string& id);
};

struct UIFrameData {
    int32_t frameid = 0;
    std::vector<UIDrawCmd> draw_commands;
};
using UIFrameDataPtr = std::shared_ptr<const UIFrameData>;

struct UIActionData {
    std::string id;
    UIActionType action = UIActionType::Toast;
    Json data = Json::object();
};

struct UIEventData {
    std::string id;
    std::string evt;
    Json data;
};

struct UIEvalData {
    int32_t id = 0;
    std::string code;
    std::string type;
    bool ret = false;
};

struct UIEvalRetData {
    int32_t id = 0;
    Json ret;
};

struct UILogData {
    std::string tag;
    std::string data;
};

struct UIDefineData {
    std::string key;
    UIDefineType type = UIDefineType::script;
    Json value;
};

// Inner document of an "eval" request of type "refl".
struct UIEvalRefl {
    std::string type;
    std::string method;
    Json param = Json::object();
};

// Inner document of an "eval" request of type "apimsg".
struct UIEvalAPIMsg {
    std::string protocol;
    std::string method;
    Json param = Json::object();
    bool iscall = false;
};

struct UIEventListener {
    std::string id;
    std::string type;
};

// A control's callback: takes the event's value. xid is the control's test id.
// Command methods fill one typed callback (and its kind) so that a value of the wrong kind for
// the control never reaches it; callback takes any value and serves listeners made by hand.
struct UIEventCallbackWrap {
    enum class Kind { Any, Void, Text, TextOrEmpty, Bool, Index };

    std::function<void(const Json&)> callback;
    std::optional<std::string> xid;
    Kind kind = Kind::Any;
    std::function<void()> onVoid;
    std::function<void(const std::string&)> onText;
    std::function<void(bool)> onBool;
    std::function<void(int32_t)> onIndex;

    bool HasCallback() const;
    // Text: strings only; TextOrEmpty: also null as ""; Bool: true/false; Index: an integer or
    // the text of one; Void and Any: anything.
    void operator()(const Json& value) const;
};
using UIEventCallbackWrapPtr = std::shared_ptr<UIEventCallbackWrap>;

void to_json(Json& j, const UIDrawCmd& v);
void from_json(const Json& j, UIDrawCmd& v);
void to_json(Json& j, const UIFrameData& v);
void from_json(const Json& j, UIFrameData& v);
void to_json(Json& j, const UIActionData& v);
void from_json(const Json& j, UIActionData& v);
void to_json(Json& j, const UIEventData& v);
void from_json(const Json& j, UIEventData& v);
void to_json(Json& j, const UIEvalData& v);
void from_json(const Json& j, UIEvalData& v);
void to_json(Json& j, const UIEvalRetData& v);
void from_json(const Json& j, UIEvalRetData& v);
void to_json(Json& j, const UILogData& v);
void from_json(const Json& j, UILogData& v);
void to_json(Json& j, const UIDefineData& v);
void from_json(const Json& j, UIDefineData& v);
void to_json(Json& j, const UIEvalRefl& v);
void from_json(const Json& j, UIEvalRefl& v);
void to_json(Json& j, const UIEvalAPIMsg& v);
void from_json(const Json& j, UIEvalAPIMsg& v);

// An integer, or a text holding only one; none otherwise.
std::optional<int32_t> ParseIndexValue(const Json& value);

// Appends the compact JSON of a frame without building an intermediate document (frames are the
// bulk of the traffic).
void WriteFrameJson(const UIFrameData& frame, std::string& out);

}  // namespace QOV::DevTool
