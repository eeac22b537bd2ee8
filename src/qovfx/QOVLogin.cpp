/*
 * Plays out provider logins from the sandbox configuration and remembers who is logged in. Login
 * waits out the latency, builds a result from the provider's entry and, on success, stores the
 * data by provider number in a state shared with SDKGetUserLoginData and SDKLogout. Login and
 * logout each leave a line in the sandbox journal.
 */
#include "qovfx/QOVLogin.h"

#include "async/Await.h"
#include "engine/ServiceState.h"
#include "qovfx/Sandbox.h"

namespace Qovfx {
namespace {
struct LoginState {
    bool initialised = false;
    std::map<int, LoginUserData> loggedIn;
};
Engine::ServiceState<LoginState> s_state;
}  // namespace

void QOVLogin::Init(const ProviderInitialised& onProviderInitialised) {
    // Set before the callbacks run, so a callback that asks IsInitialised already gets true.
    s_state.Get().initialised = true;
    if (!onProviderInitialised) return;
    // The callbacks run inside Init, in ascending provider number. Each reports success, even for
    // a provider whose logins are configured to fail.
    for (const auto& [provider, _] : Sandbox::Config().loginProviders)
        onProviderInitialised(provider, true, {});
}

bool QOVLogin::IsInitialised() {
    return s_state.Get().initialised;
}

Async::Task<QOVResult<LoginUserData>> QOVLogin::Login(int provider,
                                                      const std::map<std::string, std::string>*) {
    const auto& providers = Sandbox::Config().loginProviders;
    const auto it = providers.find(provider);
    // An unlisted provider passes -1 and so waits the default latency before its 404. A listed one
    // with its own value, say 0.5, waits that long.
    const float latency = Sandbox::Latency(it == providers.end() ? -1 : it->second.latencySeconds);
    auto wait = Async::Delay(latency);  // named: GCC 12 may destroy an awaited temporary twice
    co_await wait;
    QOVResult<LoginUserData> result;
    if (it == providers.end()) {
        result.error = {404, "login provider " + std::to_string(provider) + " is not available"};
    } else if (!it->second.success) {
        result.error = it->second.error;
    } else {
        result.success = true;
        // The transaction counter makes each token differ between logins: open id "open-7" with
        // counter 3 gives "token-open-7-sandbox-3".
        result.data = {provider, it->second.openId, it->second.nickname,
                       "token-" + it->second.openId + "-" + Sandbox::NextTransactionId()};
        // Only a success writes here, so a failed login leaves the provider's earlier data in
        // place.
        s_state.Get().loggedIn[provider] = result.data;
    }
    Sandbox::Record("login " + std::to_string(provider) + (result.success ? " ok" : " failed"));
    co_return result;
}

void QOVLogin::SDKLogout(int provider) {
    // Erasing an absent provider does nothing, yet the logout is still journaled.
    s_state.Get().loggedIn.erase(provider);
    Sandbox::Record("logout " + std::to_string(provider));
}

QOVResult<LoginUserData> QOVLogin::SDKGetUserLoginData(int provider, const std::string*) {
    QOVResult<LoginUserData> result;
    const auto& loggedIn = s_state.Get().loggedIn;
    const auto it = loggedIn.find(provider);
    if (it == loggedIn.end()) {
        result.error = {401, "not logged in"};
    } else {
        result.success = true;
        result.data = it->second;
    }
    return result;
}

std::string QOVLogin::ProviderName(int provider) {
    const auto& providers = Sandbox::Config().loginProviders;
    const auto it = providers.find(provider);
    // A configured name wins even for 29; an entry with an empty name falls through to the
    // built-in names.
    if (it != providers.end() && !it->second.name.empty()) return it->second.name;
    if (provider == TAPTAP_PROVIDER) return "TapTap";
    return "provider " + std::to_string(provider);
}

}  // namespace Qovfx
