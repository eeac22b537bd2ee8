#pragma once
// QOVLogin: the framework's login providers, each known by its number (29 is the store's own
// provider). Login answers after the sandbox latency with the provider's configured outcome; a
// provider the sandbox does not list fails with code 404. The last successful login of each
// provider is kept until SDKLogout. Main thread.
#include <functional>
#include <map>
#include <string>

#include "async/Task.h"
#include "qovfx/QovfxTypes.h"

namespace Qovfx {

class QOVLogin {
public:
    static constexpr int TAPTAP_PROVIDER = 29;
    using ProviderInitialised =
        std::function<void(int provider, bool success, const std::map<std::string, std::string>&)>;

    // Starts the providers; onProviderInitialised runs once per configured provider.
    static void Init(const ProviderInitialised& onProviderInitialised);
    static bool IsInitialised();
    static Async::Task<QOVResult<LoginUserData>> Login(
        int provider, const std::map<std::string, std::string>* extra = nullptr);
    static void SDKLogout(int provider);
    static QOVResult<LoginUserData> SDKGetUserLoginData(int provider, const std::string* data = nullptr);
    // The provider's display name ("TapTap" for 29; the sandbox's name, else "provider <n>").
    static std::string ProviderName(int provider);
};

}  // namespace Qovfx
