#pragma once
// QOVSupply: the store's services, reached through the framework: the pay limit of the
// store's anti-addiction rules (CheckPayLimit / PaySuccess answer from the sandbox after its
// latency) and the store's forum page (a journal line "forum vertical" or "forum horizontal").
// Main thread.
#include <functional>

#include "qovfx/QovfxTypes.h"

namespace Qovfx {

class QOVSupply {
public:
    using PayCallback = std::function<void(bool success, const QOVError& error)>;

    static void Init();
    static bool IsInitialised();

    struct TapTapAntiAddiction {
        static void CheckPayLimit(int amount, PayCallback callback);
        static void PaySuccess(int amount, PayCallback callback);
    };
    struct TapTapForum {
        static void OpenTapTapForum(bool orientVertical);
    };
};

}  // namespace Qovfx
