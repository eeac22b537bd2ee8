/*
 * Answers native calls without a phone: toasts become text in the journal and the log, and the
 * developer-tool switch comes from the device profile.
 */
#include "qovfx/QOVNative.h"

#include "engine/DeviceProfile.h"
#include "engine/Log.h"
#include "qovfx/Sandbox.h"

namespace Qovfx {

void QOVNative::ShowToast(const std::string& title, const std::string& text) {
    Sandbox::Record("toast " + title + ": " + text);
    Engine::Debug::Log("[toast] " + title + ": " + text);
}

bool QOVNative::IsDevToolEnabled() {
    return Engine::Device::Profile().devToolEnabled;
}

}  // namespace Qovfx
