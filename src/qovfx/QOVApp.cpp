#include "qovfx/QOVApp.h"

#include "engine/ServiceState.h"
#include "qovfx/QOVDevTool.h"

namespace Qovfx {
namespace {
struct AppLayerState {
    bool initialised = false;
    std::string accountId;
    std::string session;
};
Engine::ServiceState<AppLayerState> s_state;
}  // namespace

void QOVApp::Init() {
    s_state.Get().initialised = true;
    // The developer tool starts with the framework, when its option and the device allow it.
    QOVDevTool::Start();
}
bool QOVApp::IsInitialised() {
    return s_state.Get().initialised;
}
std::string QOVApp::AccountId() {
    return s_state.Get().accountId;
}
std::string QOVApp::Session() {
    return s_state.Get().session;
}
void QOVApp::SetAccount(std::string accountId, std::string session) {
    s_state.Get().accountId = std::move(accountId);
    s_state.Get().session = std::move(session);
}

}  // namespace Qovfx
