// Fuzzes what the developer tool does with text received from a browser: reading it into a
// message, queueing and dispatching events to the sample UI, evaluation requests with and
// without processors, and evaluation answers. Nothing may crash; every message that goes back
// out must be writable.
#include <cstddef>
#include <cstdint>
#include <string>

#include "devtool/imgui/DevToolUISample.h"
#include "devtool/transport/UIRenderSocket.h"
#include "devtool/transport/UISourceLocal.h"
#include "engine/Runtime.h"

using namespace QOV::DevTool;

namespace {
class FuzzPage : public DevToolUIPage {
public:
    void Init() override {}
    void OnGUI() override {
        Button("b", [this] { ActionQuery("q", "m", [this](bool) { IsDirty = true; }); });
        Input("i", "", [](const std::string&) {});
        TabBegin([](int32_t) {}, {"a", "b"});
        TabEnd();
        FormSelect<UIButtonTheme>("s", [](UIButtonTheme) {});
        EvaluateResult("1", "js", [](const Json&) {});
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        DevToolUISample sample;
        sample.RegisterPages({DevTooUI::Of<FuzzPage>("Fuzz", "fuzz")});
        UISourceLocal source(&sample);
        source.OnSourceMsg.Add(&source, [](const UIMessage& msg) { (void)msg.ToJson(); });
        source.OnBind();
        sample.SelectPage("fuzz");
        bool accept = size % 2 == 0;
        source.SetOnRrocessEvalRefl([accept](const UIEvalRefl&, const UIEvalData&) { return accept; });
        source.SetOnProcessEvalAPIMessage(
            [accept](const UIEvalAPIMsg&, const UIEvalData&) { return accept; });
        try {
            if (auto msg = UIRenderSocket::ReadReceived(text)) {
                source.ProcessRenderMsg(&*msg);
                source.Update();
                source.ProcessRenderMsg(&*msg);
                source.Update();
            }
        } catch (const std::exception&) {
            // Malformed text is refused with an exception that the receiver logs.
        }
        source.Destroy();
    }
    Engine::Runtime::ResetForTests();
    return 0;
}
