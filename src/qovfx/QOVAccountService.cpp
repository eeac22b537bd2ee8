/*
 * Answers account requests from the sandbox configuration after its latency. Both sign-in routes
 * end in one helper that looks up the open id, fills the result and, on success alone, updates the
 * current account in QOVApp. The configuration is read after the wait, so a change made while a
 * request is pending still counts. Each answer also leaves a journal line. Init only sets a flag,
 * which the sign-ins do not check.
 */
#include "qovfx/QOVAccountService.h"

#include "async/Await.h"
#include "engine/ServiceState.h"
#include "qovfx/Later.h"
#include "qovfx/QOVApp.h"
#include "qovfx/Sandbox.h"

namespace Qovfx {
namespace {
struct AccountState {
    bool initialised = false;
};
Engine::ServiceState<AccountState> s_state;

QOVResult<SigninData> SigninAs(const std::string& openId) {
    QOVResult<SigninData> result;
    const auto& accounts = Sandbox::Config().accounts;
    const auto it = accounts.find(openId);
    // A listed account is copied, so filling in the made-up one never touches the configuration.
    // An unlisted open id "u1" gets "account-u1" and "session-u1".
    SandboxAccount account;
    if (it != accounts.end()) {
        account = it->second;
    } else {
        account.accountId = "account-" + openId;
        account.session = "session-" + openId;
        account.fcm = {true, true, 18, 0};
    }
    // A refused sign-in returns before SetAccount, so whoever was signed in stays the current
    // account.
    if (!account.signinSuccess) {
        result.error = account.error;
        return result;
    }
    result.success = true;
    result.data = {account.accountId, account.session, account.fcm};
    QOVApp::SetAccount(account.accountId, account.session);
    return result;
}
}  // namespace

void QOVAccountService::Init() {
    s_state.Get().initialised = true;
}

bool QOVAccountService::IsInitialised() {
    return s_state.Get().initialised;
}

void QOVAccountService::Signin(const LoginUserData& loginData, SigninCallback callback, const std::string*,
                               const std::string*) {
    // The open id is copied because loginData is a reference that may be gone when the delayed
    // answer runs.
    const std::string openId = loginData.openId;
    Detail::Later(Sandbox::Latency(), [openId, callback = std::move(callback)] {
        const QOVResult<SigninData> result = SigninAs(openId);
        Sandbox::Record("signin " + openId + (result.success ? " ok" : " failed"));
        if (callback) callback(result);
    });
}

Async::Task<QOVResult<SigninData>> QOVAccountService::SigninFast() {
    auto wait = Async::Delay(Sandbox::Latency());  // named: GCC 12 may destroy an awaited temporary twice
    co_await wait;
    const auto& openId = Sandbox::Config().signinFastOpenId;
    // With no remembered id the result fails without reaching SigninAs, and the current account is
    // left alone.
    if (!openId) {
        QOVResult<SigninData> result;
        result.error = {2002, "no remembered account"};
        Sandbox::Record("signin fast failed");
        co_return result;
    }
    QOVResult<SigninData> result = SigninAs(*openId);
    Sandbox::Record("signin fast " + *openId + (result.success ? " ok" : " failed"));
    co_return result;
}

Async::Task<QOVResult<QOVNone>> QOVAccountService::IDCardVerify(std::string name, std::string idNumber) {
    auto wait = Async::Delay(Sandbox::Latency());  // named: GCC 12 may destroy an awaited temporary twice
    co_await wait;
    QOVResult<QOVNone> result;
    // Name and number must match within the same entry, exactly; an empty list verifies nobody.
    // The journal line carries the outcome without the name or number.
    for (const SandboxIdentity& identity : Sandbox::Config().identities)
        if (identity.name == name && identity.id == idNumber) result.success = true;
    if (!result.success) result.error = {3001, "identity not verified"};
    Sandbox::Record(std::string("identity check ") + (result.success ? "ok" : "failed"));
    co_return result;
}

// Takes effect at once, without the latency of the other calls.
void QOVAccountService::ClearAccountData() {
    QOVApp::SetAccount({}, {});
    Sandbox::Record("account data cleared");
}

}  // namespace Qovfx
