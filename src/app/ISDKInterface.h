#pragma once
// ISDKInterface: the notifications App passes to the store SDK bridge. The bridge itself
// (with login and purchases) is a later addition; until it is set, App skips these calls.
namespace Startup {

class ISDKInterface {
public:
    virtual ~ISDKInterface() = default;
    virtual void OnInit() = 0;
    virtual void OnAppPause(bool pause) = 0;
    virtual void OnAppQuit() = 0;
};

}  // namespace Startup
