#include "devtool/DevToolState.h"

namespace QOV::DevTool::Detail {

DevToolGlobalState& GlobalState() {
    static DevToolGlobalState state;
    return state;
}

}  // namespace QOV::DevTool::Detail
