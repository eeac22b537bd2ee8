#pragma once
// QOVNative: native calls of the phone reached through the framework. ShowToast shows a
// toast; here it goes to the engine log and the sandbox journal ("toast <title>: <text>").
#include <string>

namespace Qovfx {

class QOVNative {
public:
    static void ShowToast(const std::string& title, const std::string& text);
};

}  // namespace Qovfx
