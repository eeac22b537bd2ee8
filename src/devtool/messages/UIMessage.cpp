#include "devtool/messages/UIMessage.h"

#include <chrono>

namespace QOV::DevTool {

int64_t UtcSecondsNow() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void UIMessage::attachTs() {
    ts = UtcSecondsNow();
}

std::string UIMessage::ToJson() const {
    std::string out;
    const UIFrameData* frame = Frame();
    out.reserve(frame ? 64 + frame->draw_commands.size() * 96 : 128);
    out += "{\"data\":";
    std::visit(
        [&](auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, Json>) {
                JsonIO::DumpTo(payload, out);
            } else if constexpr (std::is_same_v<T, UIFrameDataPtr>) {
                if (payload)
                    WriteFrameJson(*payload, out);
                else
                    out += "null";
            } else {
                JsonIO::DumpTo(Json(payload), out);
            }
        },
        data);
    out += ",\"type\":";
    out += std::to_string(int32_t(type));
    out += ",\"ts\":";
    out += std::to_string(ts);
    out += '}';
    return out;
}

std::optional<UIMessageType> UIMessage::ReadType(const Json& doc) {
    JsonIO::RequireObject(doc, "message");
    auto it = doc.find("type");
    if (it == doc.end() || it->is_null()) return UIMessageType::init;  // an absent number reads 0
    if (!it->is_number_integer()) throw UIFormatError("message 'type' is not an integer");
    if (it->is_number_unsigned() && it->get<uint64_t>() >= uint64_t(UIMessageTypeCount)) return std::nullopt;
    int64_t v = it->get<int64_t>();
    if (v < 0 || v >= UIMessageTypeCount) return std::nullopt;
    return static_cast<UIMessageType>(v);
}

}  // namespace QOV::DevTool
