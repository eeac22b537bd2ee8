#pragma once
// QOVNative: native calls of the phone reached through the framework. ShowToast shows a
// toast; here it goes to the engine log and the sandbox journal ("toast <title>: <text>").
// IsDevToolEnabled is the native side's developer-tool switch.
#include <string>

namespace Qovfx {

class QOVNative {
public:
    static void ShowToast(const std::string& title, const std::string& text);
    // Whether the native side allows the developer tool (the device profile's devToolEnabled,
    // which a host process sets).
    static bool IsDevToolEnabled();
};

}  // namespace Qovfx
