#pragma once
// QOVAccountService: the publisher's accounts. Signin turns a provider's login into an
// account (id, session and anti-addiction record from the sandbox; an open id the sandbox does
// not list gets a made-up adult account) and makes it the app layer's current account.
// SigninFast signs the sandbox's remembered account in again; IDCardVerify accepts exactly the
// name/number pairs the sandbox lists. Answers come after the sandbox latency. Main thread.
#include <functional>
#include <string>

#include "async/Task.h"
#include "qovfx/QovfxTypes.h"

namespace Qovfx {

class QOVAccountService {
public:
    using SigninCallback = std::function<void(const QOVResult<SigninData>&)>;

    static void Init();
    static bool IsInitialised();
    static void Signin(const LoginUserData& loginData, SigninCallback callback,
                       const std::string* referCode = nullptr, const std::string* registrationCode = nullptr);
    static Async::Task<QOVResult<SigninData>> SigninFast();
    // A coroutine: arguments by value, they outlive the caller's expression.
    static Async::Task<QOVResult<QOVNone>> IDCardVerify(std::string name, std::string idNumber);
    static void ClearAccountData();
};

}  // namespace Qovfx
