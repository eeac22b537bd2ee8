#pragma once
// RuntimeConfig: the framework's runtime configuration, fetched from the publisher's servers
// every refresh interval. Here the sandbox's "runtimeConfig" is the fetched set; the
// first-configuration callback runs once, after the sandbox latency. Main thread.
#include <functional>

#include "qovfx/QovfxTypes.h"

namespace Qovfx {

class RuntimeConfig {
public:
    static void Init(int refreshIntervalMs, std::function<void(const RuntimeConfigSet&)> onFirstConfiguration,
                     bool initialFetch);
    static bool IsInitialised();
    static RuntimeConfigSet Current();
};

}  // namespace Qovfx
