#pragma once
// QOVSDK: the store SDK bridge to the publisher framework (src/qovfx) and, through it, the
// store's login, anti-addiction and payment services.
//
// App makes the one instance; OnInit starts the framework's services. The game then signs in
// (GameLoginChannel, SigninFast), verifies identity, follows the anti-addiction state
// (QOVFCMSettings, CheckState, GetFCM), lists products (TapTapAddShop, InitAp) and buys
// (PurchaseProductTapTap with the store's pay-limit check, PurchaseProduct). Every operation
// turns the framework's result into a plain callback; failures are logged and call nothing
// back (except the ones the operation names). Each new call replaces the stored callback of
// its kind. Main thread: the framework delivers its answers there.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "async/Task.h"
#include "qovfx/FrameworkData.h"
#include "qovfx/QOVIAP.h"
#include "qovfx/QovfxTypes.h"
#include "sdk/ISDKInterface.h"

namespace Core {

class QOVSDK : public ISDKInterface {
public:
    QOVSDK();

    SDKType Type() const override { return SDKType::QOV; }
    int LoginChannelId() const override { return 0; }
    Core::LoginChannel LoginChannel() const override { return m_loginChannel; }
    std::string LoginViewName() const override { return "UILoginQovView"; }
    void OnInit() override;
    void OnAppPause(bool) override {}
    void OnAppQuit() override {}
    // Only records channel as the login channel.
    void Login(Core::LoginChannel channel, const std::string& extraJson) override;
    void Logout() override;

    // Login and sign-in.
    void GameLoginChannel(std::function<void()> action, int type, Core::LoginChannel loginChannel);
    void SigninFast(std::function<void()> onSuccess, std::function<void()> onFail);
    std::string QOVAppAccountId() const;
    std::string QOVAppAccountSession() const;
    void VerifyUserIdentity(const std::string& name, const std::string& id, std::function<void()> onSuccess,
                            std::function<void()> onFail);
    const QOV_frameworkData::LoginFCMData& GetLoginFCMData() const { return m_loginFcmData; }
    Qovfx::QOVResult<Qovfx::LoginUserData> TapTapUserData() const;

    // Anti-addiction.
    void QOVFCMSettings(std::function<void()> callback);
    void CheckState();
    const QOV_frameworkData::FCMStateResponse& GetFCM() const { return m_fcm; }
    void StartGame();
    void EndGame();
    void TestDebugOnlineTotalOffset(int offset);

    // Products and purchases.
    void ProductsClear();
    void TapTapAddShop(const std::string& id, const std::string& name, const std::string& content,
                       double price);
    void InitAp(int delayTime_ms);
    void SetIAPProducts();
    void RefreshProducts(int type);
    void PurchaseProductTapTap(const std::string& shopId, std::function<void()> action, int type,
                               std::function<void(std::int64_t)> callbackError);
    void PurchaseProduct(const std::string& shopId, std::function<void()> action, int type);
    int Validated() const { return m_validated; }
    void Validated(int value) { m_validated = value; }
    std::string TransactionID;
    bool GetAccountVerifier(const std::string& account, Qovfx::QOVIAP::Verifier& verifier) const;

    // Analytics, forum, toasts.
    void LogEvnet(const std::string& category, const std::string& action, const std::string& label,
                  int value);
    void LogTransaction(const std::string& shopName, const std::string& transId, const std::string& sku,
                        double price, const std::string& currency);
    void ShowIosToast(const std::string& title, const std::string& content);
    static void OpenTapTapForum(bool orientVertical);
    void OpenTapTapMoment() {}
    void AccountFCNData() {}

    // The pay-limit codes passed on to the game, in order.
    const std::vector<std::int64_t>& PayLimitCodes() const { return _dicError; }
    // The product table, in the order products were first added.
    const std::vector<std::pair<std::string, Qovfx::IAPProduct>>& Products() const { return _dicProducts; }

private:
    Async::Task<void> LoginAsync(int type, Core::LoginChannel loginChannel);
    void OnCallBack(const Qovfx::QOVResult<Qovfx::SigninData>& result);
    Async::Task<void> SigninFastAsync(std::function<void()> onSuccess, std::function<void()> onFail);
    Async::Task<void> VerifyAsync(std::string name, std::string id, std::function<void()> onSuccess,
                                  std::function<void()> onFail);
    Async::Task<void> OnBuyShopCallback(Qovfx::QOVResult<Qovfx::IAPDeal> result);
    void RefhreshFCMLogin(const Qovfx::FCMRecord& fcm);
    void RefreshFCMState(const Qovfx::FCMState& state);
    std::vector<Qovfx::IAPProduct> ProductList() const;

    Core::LoginChannel m_loginChannel = Core::LoginChannel::WeChat;
    int _loginSdkEnum = 0;
    std::vector<std::int64_t> _dicError{1030, 1050, 1025, 3500};
    std::function<void()> _loginAction;
    QOV_frameworkData::LoginFCMData m_loginFcmData;
    std::function<void()> m_fcmCallback;
    int m_fcmHandler = 0;
    QOV_frameworkData::FCMStateResponse m_fcm;
    std::function<void()> _taptapSdk_buyShop;
    std::vector<std::pair<std::string, Qovfx::IAPProduct>> _dicProducts;
    int m_validated = 1;
};

}  // namespace Core
