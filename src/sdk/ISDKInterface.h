#pragma once
// ISDKInterface: the contract of every store SDK binding. App makes one binding (QOVSDK) when
// its class is first used, keeps it as its SDK interface, calls OnInit during start-up and
// forwards pause and quit to it; the game reads Type, LoginChannel and LoginViewName and calls
// Login and Logout. Main thread.
#include <string>

#include "sdk/SdkTypes.h"

namespace Core {

class ISDKInterface {
public:
    virtual ~ISDKInterface() = default;
    virtual SDKType Type() const = 0;
    virtual int LoginChannelId() const = 0;
    virtual Core::LoginChannel LoginChannel() const = 0;
    virtual std::string LoginViewName() const = 0;
    virtual void OnInit() = 0;
    virtual void OnAppPause(bool pauseStatus) = 0;
    virtual void OnAppQuit() = 0;
    virtual void Login(Core::LoginChannel channel, const std::string& extraJson) = 0;
    virtual void Logout() = 0;
};

}  // namespace Core
