// One developer-tool frame of 500 draw commands: building it through the UI context and writing
// it as the message text, against writing the same frame, already held as a JSON document, with
// nlohmann alone. Goal: ratio <= 2.
#include <string>

#include "BenchRatio.h"
#include "devtool/imgui/DevToolUIBase.h"
#include "devtool/messages/UIMessage.h"
#include "engine/Runtime.h"

using namespace QOV::DevTool;

namespace {

// 500 commands in a typical mix: cards, texts, buttons with callbacks, inputs and selects.
class BenchUI : public DevToolUIBase {
public:
    // Nothing is prepared ahead: all of the frame's content comes from OnGUI.
    void Init() override {}
    bool IsUIDirty() override { return false; }
    // The trailing numbers count the commands of one card: 10 calls over 50 cards give the 500 of
    // the goal. Adding or dropping a call changes the size of the frame in both benchmarks, since
    // both use this class.
    void OnGUI() override {
        for (int card = 0; card < 50; ++card) {
            CardBegin("Card " + std::to_string(card));                                       // 1
            Text("Some descriptive text for row " + std::to_string(card));                   // 2
            Button("Apply", [this] { ++clicks; });                                           // 3
            Button("Reset", UIButtonTheme::danger, [this] { clicks = 0; });                  // 4
            Input("Name", "value", [](const std::string&) {});                               // 5
            FormSelect("Kind", {{"a", "Alpha"}, {"b", "Beta"}}, [](const std::string&) {});  // 6
            Element("span", "tag");                                                          // 7
            Alert("status ok", UIButtonTheme::success);                                      // 8
            Divider();                                                                       // 9
            CardEnd();                                                                       // 10
        }
    }
    int clicks = 0;
};

// RefreshFrame and ToJson both sit inside the timed loop, so each iteration pays for a new frame
// as well as for its text. The BenchUI itself is made once, outside the timing.
void BM_BuildAndSerialise(benchmark::State& state) {
    BenchUI ui;
    size_t bytes = 0;
    for (auto _ : state) {
        UIMessage msg{UIFrameDataPtr(ui.RefreshFrame()), UIMessageType::frame, 0};
        std::string text = msg.ToJson();
        bytes = text.size();
        // Without this the compiler could treat the text as unused and drop part of the work being
        // measured.
        benchmark::DoNotOptimize(text.data());
    }
    // Size of the last text written; the other benchmark reports its own, so the two outputs can
    // be compared for size.
    state.counters["bytes"] = double(bytes);
    state.counters["items"] = double(state.iterations());
    Engine::Runtime::ResetForTests();
}

void BM_SerialiseOnlyNlohmann(benchmark::State& state) {
    BenchUI ui;
    UIMessage msg{UIFrameDataPtr(ui.RefreshFrame()), UIMessageType::frame, 0};
    // Parsed once before the loop from the text ToJson produces, so both sides hold the same
    // content and only dump() is timed here.
    const Json doc = Json::parse(msg.ToJson());
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = doc.dump();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
    state.counters["items"] = double(state.iterations());
    Engine::Runtime::ResetForTests();
}

BENCHMARK(BM_BuildAndSerialise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SerialiseOnlyNlohmann)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The measured side comes first and its reference second; both strings must match the names
    // registered above.
    return QovBench::RunAndSummarise(argc, argv, {{"BM_BuildAndSerialise", "BM_SerialiseOnlyNlohmann"}});
}
