/*
 * Holds the tool's one shared state object and hands out references to it.
 */
#include "devtool/DevToolState.h"

#include "engine/ServiceState.h"

namespace QOV::DevTool::Detail {

namespace {
Engine::ServiceState<DevToolGlobalState> s_state;
}

DevToolGlobalState& GlobalState() {
    return s_state.Get();
}

}  // namespace QOV::DevTool::Detail
