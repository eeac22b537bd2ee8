#pragma once
// PelkoSDK: a binding that does nothing, for tests and builds without a store.
#include "sdk/ISDKInterface.h"

namespace Core {

class PelkoSDK : public ISDKInterface {
public:
    SDKType Type() const override { return SDKType::PK; }
    int LoginChannelId() const override { return 0; }
    Core::LoginChannel LoginChannel() const override { return Core::LoginChannel::Vamor; }
    std::string LoginViewName() const override { return "UILoginTestView"; }
    void OnInit() override {}
    void OnAppPause(bool) override {}
    void OnAppQuit() override {}
    void Login(Core::LoginChannel, const std::string&) override {}
    void Logout() override {}
    void Pay(int goodsId, int count, const std::string& json) { (void)goodsId, (void)count, (void)json; }
};

}  // namespace Core
