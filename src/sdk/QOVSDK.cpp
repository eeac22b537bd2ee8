/*
 * Passes the game's sign-in, anti-addiction and purchase requests to the framework and turns its
 * answers into stored records and callbacks. Operations with a delayed answer run as coroutines or
 * hand over a lambda; those that use the bridge afterwards first test a weak reference to m_alive
 * and stop if it has expired. Records are updated before the matching callback runs, so a callback
 * can read the new values from the bridge. Login, purchase and anti-addiction state callbacks are
 * members shared by successive calls, while the fast sign-in and identity callbacks belong to
 * their own call.
 */
#include "sdk/QOVSDK.h"

#include <algorithm>

#include "core/Logger.h"
#include "qovfx/QOVAccountService.h"
#include "qovfx/QOVAnalytics.h"
#include "qovfx/QOVApp.h"
#include "qovfx/QOVFCMAPI.h"
#include "qovfx/QOVLogin.h"
#include "qovfx/QOVNative.h"
#include "qovfx/QOVSupply.h"
#include "qovfx/RuntimeConfig.h"

namespace Core {

QOVSDK::QOVSDK() = default;

QOVSDK::~QOVSDK() {
    // The handler captures this without a lifetime test, so it must be removed here. Id 0 means
    // QOVFCMSettings never subscribed one.
    if (m_fcmHandler != 0) Qovfx::QOVFCMAPI::Instance().EventOnFCMStateChange.Remove(m_fcmHandler);
}

// ---- start-up, login and sign-in ----

void QOVSDK::OnInit() {
    Qovfx::QOVAnalytics::InitSDKs();
    Qovfx::QOVApp::Init();
    // This listener ignores its arguments; login results reach the bridge through the awaited call
    // in LoginAsync.
    Qovfx::QOVLogin::Init([](int, bool, const std::map<std::string, std::string>&) {});
    Qovfx::QOVAccountService::Init();
    Qovfx::QOVSupply::Init();
    Logger::LogWarning("初始化成功QOVSDK");
}

void QOVSDK::Login(Core::LoginChannel channel, const std::string&) {
    m_loginChannel = channel;
}

void QOVSDK::Logout() {
    // Uses the provider type of the last GameLoginChannel call, even if that login failed, or 0 if
    // there was none. SigninFast does not change it.
    Qovfx::QOVLogin::SDKLogout(_loginSdkEnum);
    Qovfx::QOVAccountService::ClearAccountData();
}

void QOVSDK::GameLoginChannel(std::function<void()> action, int type, Core::LoginChannel loginChannel) {
    // Stored before the login starts, because OnCallBack reads the member when sign-in succeeds.
    // If a second call comes while a login is pending, the first login's success runs the second
    // action.
    _loginAction = std::move(action);
    _loginSdkEnum = type;
    LoginAsync(type, loginChannel);
}

Async::Task<void> QOVSDK::LoginAsync(int type, Core::LoginChannel loginChannel) {
    // Taken before the first await: once the coroutine resumes, the bridge may be gone and m_alive
    // could no longer be read.
    const std::weak_ptr<int> alive = m_alive;
    Logger::LogWarning(Qovfx::QOVLogin::ProviderName(type));
    // Tasks are named before they are awaited: GCC 12 may destroy an awaited temporary twice.
    auto login = Qovfx::QOVLogin::Login(type);
    const Qovfx::QOVResult<Qovfx::LoginUserData> result = co_await login;
    if (alive.expired()) co_return;
    if (!result.success) {
        Logger::LogWarning(Logger::Format("SDK 登录错误 :{0}", {result.error.ToString()}));
        co_return;
    }
    // Recorded only after the provider accepts the login, so a failed attempt keeps the earlier
    // channel. The account sign-in below is a second step that can still fail, and the channel
    // then stays changed.
    m_loginChannel = loginChannel;
    Qovfx::QOVAccountService::Signin(result.data,
                                     [this, alive](const Qovfx::QOVResult<Qovfx::SigninData>& signin) {
                                         if (alive.expired()) return;
                                         OnCallBack(signin);
                                     });
}

void QOVSDK::OnCallBack(const Qovfx::QOVResult<Qovfx::SigninData>& result) {
    if (!result.success) {
        Logger::LogWarning(Logger::Format("SDK Signin错误 :{0}", {result.error.ToString()}));
        return;
    }
    // The record is refreshed first so that the action can already read it through
    // GetLoginFCMData.
    RefhreshFCMLogin(result.data.fcm);
    if (_loginAction) _loginAction();
}

void QOVSDK::SigninFast(std::function<void()> onSuccess, std::function<void()> onFail) {
    SigninFastAsync(std::move(onSuccess), std::move(onFail));
}

// The callbacks are taken by value and live in the coroutine frame, so overlapping calls each keep
// their own. Neither the stored login action nor the login channel is touched.
Async::Task<void> QOVSDK::SigninFastAsync(std::function<void()> onSuccess, std::function<void()> onFail) {
    const std::weak_ptr<int> alive = m_alive;
    auto signin = Qovfx::QOVAccountService::SigninFast();
    const Qovfx::QOVResult<Qovfx::SigninData> result = co_await signin;
    // If the bridge is gone, neither onSuccess nor onFail runs.
    if (alive.expired()) co_return;
    if (result.success) {
        RefhreshFCMLogin(result.data.fcm);
        if (onSuccess) onSuccess();
    } else if (onFail) {
        onFail();
    }
}

std::string QOVSDK::QOVAppAccountId() const {
    return Qovfx::QOVApp::AccountId();
}

std::string QOVSDK::QOVAppAccountSession() const {
    return Qovfx::QOVApp::Session();
}

void QOVSDK::VerifyUserIdentity(const std::string& name, const std::string& id,
                                std::function<void()> onSuccess, std::function<void()> onFail) {
    VerifyAsync(name, id, std::move(onSuccess), std::move(onFail));
}

// The strings are taken by value because the coroutine can outlive the caller's references. After
// the await it uses only its own locals and parameters, so it needs no lifetime test, and its
// callbacks can run even after the bridge is gone.
Async::Task<void> QOVSDK::VerifyAsync(std::string name, std::string id, std::function<void()> onSuccess,
                                      std::function<void()> onFail) {
    auto verify = Qovfx::QOVAccountService::IDCardVerify(name, id);
    const Qovfx::QOVResult<Qovfx::QOVNone> result = co_await verify;
    if (result.success) {
        if (onSuccess) onSuccess();
        co_return;
    }
    if (onFail) onFail();
    Logger::LogError(result.error.ToString());
}

Qovfx::QOVResult<Qovfx::LoginUserData> QOVSDK::TapTapUserData() const {
    return Qovfx::QOVLogin::SDKGetUserLoginData(Qovfx::QOVLogin::TAPTAP_PROVIDER);
}

void QOVSDK::RefhreshFCMLogin(const Qovfx::FCMRecord& fcm) {
    m_loginFcmData.age(fcm.age);
    m_loginFcmData.isIDValid(fcm.isIDValid);
    m_loginFcmData.isRequired(fcm.isRequired);
    m_loginFcmData.onlineTotal(fcm.onlineTotal);
}

// ---- anti-addiction ----

void QOVSDK::QOVFCMSettings(std::function<void()> callback) {
    // Replaced on each call, also when the handler already exists; the handler reads this member
    // when it runs.
    m_fcmCallback = std::move(callback);
    const Qovfx::FCMSettings settings{true};
    Qovfx::QOVFCMAPI& fcm = Qovfx::QOVFCMAPI::Instance();
    // One handler for the bridge's lifetime: it runs whichever callback was given last.
    if (m_fcmHandler == 0)
        m_fcmHandler = fcm.EventOnFCMStateChange.Add([this](const Qovfx::FCMState& state) {
            // Removed by the destructor, so this bridge is alive whenever the handler runs.
            RefreshFCMState(state);
            if (m_fcmCallback) m_fcmCallback();
        });
    Qovfx::RuntimeConfig::Init(
        600000,
        [](const Qovfx::RuntimeConfigSet& configuration) {
            Logger::LogWarning(
                Logger::Format("RuntimeConfig 运行配置初始化 : {0}", {Qovfx::ToString(configuration)}));
        },
        true);
    // Comes after the subscription, so a state change raised during this call already finds the
    // handler in place.
    fcm.Init(settings);
}

void QOVSDK::CheckState() {
    // Pulls the state on request and then takes the same path as a change event: record first,
    // callback second. The callback runs even if nothing changed.
    RefreshFCMState(Qovfx::QOVFCMAPI::Instance().CheckState());
    if (m_fcmCallback) m_fcmCallback();
}

// Overwrites the one m_fcm record in place, so references returned earlier by GetFCM show the new
// state.
void QOVSDK::RefreshFCMState(const Qovfx::FCMState& state) {
    m_fcm.idCardValid = state.idCardValid;
    m_fcm.reason = state.reason;
    m_fcm.timePlayed = state.timePlayed;
    m_fcm.timeRemains = state.timeRemains;
    m_fcm.age = state.age;
    m_fcm.tip = state.tip;
    m_fcm.timeHint = state.timeHint;
}

void QOVSDK::StartGame() {
    Qovfx::QOVFCMAPI::Instance().StartGame();
}

void QOVSDK::EndGame() {
    Qovfx::QOVFCMAPI::Instance().EndGame();
}

void QOVSDK::TestDebugOnlineTotalOffset(int offset) {
    Qovfx::QOVFCMAPI::Instance().SetDebugOnlineTotalOffset(offset);
}

// ---- products and purchases ----

void QOVSDK::ProductsClear() {
    _dicProducts.clear();
}

void QOVSDK::TapTapAddShop(const std::string& id, const std::string& name, const std::string& content,
                           double price) {
    Qovfx::IAPProduct product{id, name, content, price, "CNY", Qovfx::IAPProductType::Consumable, {}};
    // A linear search over a vector keeps the order of first insertion. Adding "a", "b" and then
    // "a" again leaves "a" first with its new data and "b" second.
    const auto it = std::find_if(_dicProducts.begin(), _dicProducts.end(),
                                 [&](const auto& entry) { return entry.first == id; });
    if (it != _dicProducts.end())
        it->second = std::move(product);
    else
        _dicProducts.emplace_back(id, std::move(product));
}

std::vector<Qovfx::IAPProduct> QOVSDK::ProductList() const {
    // The framework receives a copy of the table, so later TapTapAddShop or ProductsClear calls
    // have no effect there until InitAp or SetIAPProducts runs again.
    std::vector<Qovfx::IAPProduct> list;
    list.reserve(_dicProducts.size());
    for (const auto& [id, product] : _dicProducts)
        list.push_back(product);
    return list;
}

void QOVSDK::InitAp(int delayTime_ms) {
    Qovfx::QOVIAP::Init(ProductList(), nullptr, delayTime_ms);
}

void QOVSDK::SetIAPProducts() {
    Qovfx::QOVIAP::SetIAPProducts(ProductList(), true);
}

void QOVSDK::RefreshProducts(int type) {
    Qovfx::QOVIAP::RefreshProducts(type);
}

void QOVSDK::PurchaseProductTapTap(const std::string& shopId, std::function<void()> action, int type,
                                   std::function<void(std::int64_t)> callbackError) {
    const std::weak_ptr<int> alive = m_alive;
    // The answer may come after this call returns, so the lambda owns copies of the shop id and
    // both callbacks. It is mutable because it moves action on into PurchaseProduct.
    Qovfx::QOVSupply::TapTapAntiAddiction::CheckPayLimit(
        1, [this, alive, shopId, action = std::move(action), type, callbackError = std::move(callbackError)](
               bool allowed, const Qovfx::QOVError& error) mutable {
            if (alive.expired()) return;
            if (allowed) {
                PurchaseProduct(shopId, std::move(action), type);
                return;
            }
            // Only listed codes reach the game: 1030 calls callbackError(1030), while a code
            // outside the list is only logged. The purchase action does not run in either case.
            if (std::find(_dicError.begin(), _dicError.end(), error.code) != _dicError.end() && callbackError)
                callbackError(error.code);
            // Outside the if above, so every refused check is logged, including those passed to
            // callbackError.
            Logger::LogError("检查付费错误 CheckPayLimit Error Id:" + error.message);
        });
}

void QOVSDK::PurchaseProduct(const std::string& shopId, std::function<void()> action, int type) {
    // One slot serves all purchases: starting another before the first completes replaces the
    // action that the first would run.
    _taptapSdk_buyShop = std::move(action);
    const std::weak_ptr<int> alive = m_alive;
    Qovfx::QOVIAP::PurchaseProduct(type, shopId, nullptr,
                                   [this, alive](const Qovfx::QOVResult<Qovfx::IAPDeal>& result) {
                                       if (alive.expired()) return;
                                       OnBuyShopCallback(result);
                                   });
}

// The deal is taken by value because the coroutine suspends twice, and the caller's reference may
// end before it resumes.
Async::Task<void> QOVSDK::OnBuyShopCallback(Qovfx::QOVResult<Qovfx::IAPDeal> result) {
    const std::weak_ptr<int> alive = m_alive;
    if (!result.success) {
        Logger::LogWarning(Logger::Format("支付失败 Error:   {0}", {result.error.ToString()}));
        co_return;
    }
    // Both values are stored before the first await, so the purchase action at the end can read
    // them from the bridge. A failed deal returns earlier and keeps the previous values.
    TransactionID = result.data.TransactionID;
    m_validated = result.data.Validated;
    auto getVerifier = Qovfx::QOVIAP::GetAccountVerifier(Qovfx::QOVApp::AccountId());
    const Qovfx::QOVResult<Qovfx::QOVIAP::Verifier> verifier = co_await getVerifier;
    if (alive.expired()) co_return;
    // The deal is marked as processed before the purchase action runs. The verifier is a local, so
    // it stays alive in the coroutine frame while this task is awaited.
    auto marked = verifier.data.MarkProcessed({TransactionID});
    co_await marked;
    if (alive.expired()) co_return;
    // The report's callback only logs and captures nothing, so it needs no lifetime test. Its
    // answer is not awaited: the purchase action runs even if the report fails.
    Qovfx::QOVSupply::TapTapAntiAddiction::PaySuccess(1, [](bool success, const Qovfx::QOVError& error) {
        if (success)
            Logger::LogWarning("上传付费数据 Success");
        else
            Logger::LogWarning(Logger::Format("上传付费数据 失败 Error{0}", {error.ToString()}));
    });
    if (_taptapSdk_buyShop) _taptapSdk_buyShop();
}

bool QOVSDK::GetAccountVerifier(const std::string& account, Qovfx::QOVIAP::Verifier& verifier) const {
    // The output is overwritten in both cases; for an empty account it is built from the empty
    // text and the result is false.
    verifier = Qovfx::QOVIAP::Verifier(account);
    return !account.empty();
}

// ---- analytics, forum, toasts ----

void QOVSDK::LogEvnet(const std::string& category, const std::string& action, const std::string& label,
                      int value) {
    Qovfx::QOVAnalytics::LogEvent(category, action, label, value);
}

void QOVSDK::LogTransaction(const std::string& shopName, const std::string& transId, const std::string& sku,
                            double price, const std::string& currency) {
    Qovfx::QOVAnalytics::LogTransaction(shopName, transId, sku, price, currency);
}

void QOVSDK::ShowIosToast(const std::string& title, const std::string& content) {
    Qovfx::QOVNative::ShowToast(title, content);
}

void QOVSDK::OpenTapTapForum(bool orientVertical) {
    // Uses no bridge state, which is why it can be static and called without an instance.
    Qovfx::QOVSupply::TapTapForum::OpenTapTapForum(orientVertical);
}

}  // namespace Core
