/*
 * Appends each drawn label to a list in the service state and hands that list back for reading.
 * Creating the state also installs the hook that empties the list.
 */
#include "engine/gui/GUI.h"

#include "engine/Runtime.h"
#include "engine/ServiceState.h"
#include "engine/Time.h"

namespace Engine {
namespace {
struct GUIState {
    std::vector<OverlayLabel> labels;
    GUIState() {
        Runtime::AddStageHook(FrameStage::LateUpdate, [] { s_labels().clear(); });
    }
    // Only declared here because the body needs s_state, which can be defined only once this type
    // is complete.
    static std::vector<OverlayLabel>& s_labels();
};
ServiceState<GUIState> s_state;
std::vector<OverlayLabel>& GUIState::s_labels() {
    return s_state.Get().labels;
}
}  // namespace

void GUI::Label(Rect position, std::string text) {
    Label(position, std::move(text), GUIStyle{});
}

void GUI::Label(Rect position, std::string text, const GUIStyle& style) {
    // The style's values are copied into the item, so later changes to the style do not alter it.
    s_state.Get().labels.push_back(OverlayLabel{position, std::move(text), style.fontSize, style.alignment,
                                                style.normal.textColor, Time::frameCount()});
}

const std::vector<OverlayLabel>& GUI::Labels() {
    return s_state.Get().labels;
}

}  // namespace Engine
