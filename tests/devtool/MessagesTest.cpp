// Wire records, results and settings of the developer tool.
#include <gtest/gtest.h>

#include "devtool/DevToolUISetttings.h"
#include "devtool/messages/APIResult.h"
#include "devtool/messages/UIMessage.h"
#include "support/EngineTest.h"

using namespace QOV::DevTool;

// Compares records with literal JSON text, so field order and enum numbers are part of what is
// pinned, and feeds bad input to the readers. The cases work on values in memory and open no
// socket. Reading a message takes two steps: ReadType picks the type out of a parsed document,
// then ReadAs turns the same document into a typed payload. Both throw UIFormatError on a wrong
// shape, while APIResultOf::Parse reports failure inside the object it returns.
class DevToolMessages : public QovTest::EngineTest {};

TEST_F(DevToolMessages, RecordsWriteTheirFieldsInDeclarationOrder) {
    UIFrameData frame;
    // The parameters must come out in the order given here, text before id; a JSON object that
    // sorts its keys would swap them and fail the text comparison.
    frame.draw_commands.push_back(UIDrawCmd{UIDrawCmdType::Button, Json{{"text", "a"}, {"id", "Button-0"}}});
    struct Case {
        UIMessage msg;
        std::string json;
    } cases[] = {
        {UIMessage{UIFrameDataPtr(std::make_shared<UIFrameData>(frame)), UIMessageType::frame, 0},
         R"({"data":{"frameid":0,"draw_commands":[{"cmd":2,"parameters":{"text":"a","id":"Button-0"}}]},"type":1,"ts":0})"},
        {UIMessage{UIActionData{"Query-0", UIActionType::Query, Json{{"title", "t"}}}, UIMessageType::action,
                   0},
         R"({"data":{"id":"Query-0","action":1,"data":{"title":"t"}},"type":3,"ts":0})"},
        {UIMessage{UIEventData{"Button-1", "click", Json()}, UIMessageType::evt, 0},
         R"({"data":{"id":"Button-1","evt":"click","data":null},"type":2,"ts":0})"},
        {UIMessage{UIEvalData{3, "1+1", "js", true}, UIMessageType::eval, 0},
         R"({"data":{"id":3,"code":"1+1","type":"js","ret":true},"type":5,"ts":0})"},
        {UIMessage{UIEvalRetData{3, 2}, UIMessageType::eval_ret, 0},
         R"({"data":{"id":3,"ret":2},"type":6,"ts":0})"},
        {UIMessage{UILogData{"sidebar", "p1"}, UIMessageType::log, 0},
         R"({"data":{"tag":"sidebar","data":"p1"},"type":7,"ts":0})"},
        {UIMessage{UIDefineData{"k", UIDefineType::style, Json{{"color", "red"}}}, UIMessageType::define, 5},
         R"({"data":{"key":"k","type":1,"value":{"color":"red"}},"type":4,"ts":5})"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.msg.ToJson(), c.json);
        // What the game writes, it reads back the same.
        Json doc = Json::parse(c.json);
        // ReadType returns an optional, so an empty result fails this comparison too.
        EXPECT_EQ(UIMessage::ReadType(doc), c.msg.type);
    }
    // These two are written bare, without the data/type/ts envelope; a peer sends them as text
    // inside the code field of an eval message.
    EXPECT_EQ(Json(UIEvalRefl{"T", "M", Json::object()}).dump(), R"({"type":"T","method":"M","param":{}})");
    EXPECT_EQ(Json(UIEvalAPIMsg{"p", "m", Json::object(), true}).dump(),
              R"({"protocol":"p","method":"m","param":{},"iscall":true})");
}

// Reading the clock before and after the stamp keeps the case stable when a second boundary falls
// between. The fixed floor is needed as well: a clock stuck at 0 would pass both bracket checks.
TEST_F(DevToolMessages, AttachTsStampsTheCurrentUtcSecond) {
    UIMessage msg;
    EXPECT_EQ(msg.ts, 0);
    int64_t before = UtcSecondsNow();
    msg.attachTs();
    EXPECT_GE(msg.ts, before);
    EXPECT_LE(msg.ts, UtcSecondsNow());
    EXPECT_GT(msg.ts, 1600000000);
}

TEST_F(DevToolMessages, MalformedEnvelopesAndPayloadsAreRefused) {
    // An array instead of an object, a string type and a fractional type: these are errors of
    // shape and throw, unlike the unknown whole numbers below.
    const char* badTypes[] = {R"([1])", R"({"type":"1"})", R"({"type":1.5})"};
    for (auto* text : badTypes)
        EXPECT_THROW(UIMessage::ReadType(Json::parse(text)), UIFormatError) << text;
    // A missing type reads as 0 (init); a number that names no type is ignored, not a failure.
    EXPECT_EQ(UIMessage::ReadType(Json::parse(R"({"data":{}})")), UIMessageType::init);
    // 8 is one past log (7). The last number is the largest unsigned 64-bit value, which would
    // turn into -1 if it were narrowed to a signed type before the range check.
    for (auto* text : {R"({"type":8})", R"({"type":-1})", R"({"type":18446744073709551615})"})
        EXPECT_EQ(UIMessage::ReadType(Json::parse(text)), std::nullopt) << text;
    // The type is valid in these four, so the refusal must come from the payload: missing, null,
    // an id that is not a string, and an array.
    const char* badEvents[] = {R"({"type":2})", R"({"type":2,"data":null})", R"({"type":2,"data":{"id":5}})",
                               R"({"type":2,"data":[1]})"};
    for (auto* text : badEvents)
        EXPECT_THROW(UIMessage::ReadAs<UIEventData>(Json::parse(text)), UIFormatError) << text;
    // 1e40 is a valid JSON number but fits no 64-bit integer, so it has to be refused before
    // conversion.
    EXPECT_THROW(UIMessage::ReadAs<UIEvalData>(Json::parse(R"({"type":5,"data":{"id":1e40}})")),
                 UIFormatError);
    // Deep nesting is refused before it can exhaust the stack.
    std::string deep(5000, '[');
    // The brackets are balanced, which leaves depth as the sole reason to refuse the text.
    EXPECT_THROW(JsonIO::ParseLimited(deep + std::string(5000, ']')), UIFormatError);
    EXPECT_NO_THROW(JsonIO::ParseLimited("[[[1]]]"));
}

TEST_F(DevToolMessages, ApiResultTextFormsAndParse) {
    APIResult ok = APIResult::Success();
    EXPECT_EQ(ok.ToJson(), R"({"data":null,"error":null,"success":true})");
    EXPECT_TRUE(bool(ok));
    APIResult err = APIResult::Error(APICommonError::DevError, "no processor for refl", 0);
    EXPECT_EQ(
        err.ToJson(),
        R"({"data":null,"error":{"code":-10010,"message":"no processor for refl","rawcode":0},"success":false})");
    EXPECT_FALSE(bool(err));
    EXPECT_EQ(APIError::create(-10002, "bad", 7).ToString(), "{code:-10002 msg:bad rawcode:7}");
    EXPECT_EQ(Value(APICommonError::NoSDKSupported), -10012);

    APIResultOf<UILogData> typed =
        APIResultOf<UILogData>::Parse(R"({"data":{"tag":"a","data":"b"},"error":null,"success":true})");
    EXPECT_TRUE(bool(typed));
    EXPECT_EQ(typed.data.tag, "a");
    auto back = APIResultOf<UILogData>::Parse(APIResultOf<UILogData>::Success(UILogData{"x", "y"}).ToJson());
    EXPECT_EQ(back.data.data, "y");

    // Text that is not JSON, JSON that is not an object, a wrong field type inside data, and a
    // success that is not a boolean: Parse returns the same error code for each instead of
    // throwing.
    for (const char* text :
         {"not json", "[]", R"({"data":{"tag":3},"success":true})", R"({"success":"yes"})"}) {
        auto r = APIResultOf<UILogData>::Parse(text);
        EXPECT_FALSE(r.success) << text;
        // Stops the case here when error is empty, because the next lines dereference it.
        ASSERT_TRUE(r.error) << text;
        EXPECT_EQ(r.error->code, -10002) << text;
        EXPECT_EQ(r.error->rawcode, 0) << text;
        EXPECT_FALSE(r.error->message.empty()) << text;
    }
}

TEST_F(DevToolMessages, SettingsHooksAreSilentUntilInstalled) {
    EXPECT_NO_THROW(DevToolUISetttings::Log("x"));
    EXPECT_NO_THROW(DevToolUISetttings::ShowToast("t", "c"));
    std::vector<std::pair<std::string, bool>> logs;
    std::vector<std::string> toasts;
    DevToolUISetttings::SetLogCallbackHook([&](const std::string& m, bool e) { logs.emplace_back(m, e); });
    DevToolUISetttings::SetShowToastHook(
        [&](const std::string& t, const std::string& c) { toasts.push_back(t + "|" + c); });
    DevToolUISetttings::Log("a");
    DevToolUISetttings::LogError("b");
    // The two-argument form joins its parts into one line, so "p" and "c" arrive as "[p]c" with
    // the error flag off.
    DevToolUISetttings::Log("p", "c");
    DevToolUISetttings::ShowToast("T", "C");
    EXPECT_EQ(logs, (std::vector<std::pair<std::string, bool>>{{"a", false}, {"b", true}, {"[p]c", false}}));
    EXPECT_EQ(toasts, std::vector<std::string>{"T|C"});
    EXPECT_FALSE(DevToolUISetttings::logVerbose());
}
