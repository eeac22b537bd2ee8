#pragma once
// The developer tool's message envelope: {"data": payload, "type": UIMessageType, "ts": seconds}.
// One message is one WebSocket text frame holding one compact JSON object. The payload is kept
// as its typed record so that frames are written straight from their commands and the render can
// recognise a frame without reparsing it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "devtool/messages/DevToolJson.h"
#include "devtool/messages/UIRecords.h"

namespace QOV::DevTool {

enum class UIMessageType : int32_t {
    init = 0,
    frame = 1,
    evt = 2,
    action = 3,
    define = 4,
    eval = 5,
    eval_ret = 6,
    log = 7
};
inline constexpr int32_t UIMessageTypeCount = 8;

// Json holds an untyped payload (null when there is none).
using UIPayload = std::variant<Json, UIFrameDataPtr, UIActionData, UIEventData, UIEvalData, UIEvalRetData,
                               UILogData, UIDefineData>;

struct UIMessage {
    UIPayload data = Json();
    UIMessageType type = UIMessageType::init;
    int64_t ts = 0;

    // Sets ts to the current UTC time in whole seconds since 1970-01-01.
    void attachTs();

    // The payload as record T, or null when the payload is of another kind.
    template <typename T>
    const T* As() const {
        return std::get_if<T>(&data);
    }
    // The frame payload, or null.
    const UIFrameData* Frame() const {
        auto p = std::get_if<UIFrameDataPtr>(&data);
        return p ? p->get() : nullptr;
    }

    // Compact JSON text of the whole envelope.
    std::string ToJson() const;

    // Reads the type of a received envelope: a missing "type" reads as 0 (init), an integer that
    // names no message type gives none (the message is ignored); throws UIFormatError when doc
    // is not an object or its "type" is not an integer.
    static std::optional<UIMessageType> ReadType(const Json& doc);
    // Reads a received envelope whose data must be record T; throws UIFormatError when the data
    // is missing or does not fit T.
    template <typename T>
    static UIMessage ReadAs(const Json& doc);
};

// Typed view of a message whose payload is record T; converts to UIMessage.
template <typename T>
struct UIMessageOf {
    T data{};
    UIMessageType type = UIMessageType::init;
    int64_t ts = 0;

    void attachTs();
    operator UIMessage() const { return UIMessage{UIPayload(data), type, ts}; }
};

int64_t UtcSecondsNow();

template <typename T>
void UIMessageOf<T>::attachTs() {
    ts = UtcSecondsNow();
}

template <typename T>
UIMessage UIMessage::ReadAs(const Json& doc) {
    UIMessage msg;
    const std::optional<UIMessageType> type = ReadType(doc);
    if (!type) throw UIFormatError("message 'type' names no message type");
    msg.type = *type;
    msg.ts = JsonIO::ReadInt64(doc, "ts");
    Json payload = JsonIO::ReadAny(doc, "data");
    if (payload.is_null()) throw UIFormatError("message carries no payload");
    msg.data = payload.get<T>();
    return msg;
}

}  // namespace QOV::DevTool
