#include "devtool/imgui/DevToolUIBase.h"

namespace QOV::DevTool {

std::shared_ptr<UIFrameData> DevToolUIBase::RefreshFrame() {
    beginFrame();
    OnGUI();
    return endFrame();
}

}  // namespace QOV::DevTool
