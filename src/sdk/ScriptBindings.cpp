/*
 * Exposes the platform helpers, the store bridge and their data records to Lua. One entry point
 * registers the helpers and then calls the store part, which sets up callback signatures and enum
 * tables before the classes that use them. Most entries are thin lambdas that convert arguments
 * and forward to the C++ object. Enums cross the border as integers in both directions, and Lua
 * callbacks arrive as std::function values that are moved on to the bridge.
 */
#include "sdk/ScriptBindings.h"

#include "qovfx/FrameworkData.h"
#include "script/Binding.h"
#include "script/ScriptDelegate.h"
#include "sdk/ClipboardHelper.h"
#include "sdk/GameChannelManager.h"
#include "sdk/PlatformHelper.h"
#include "sdk/QOVSDK.h"
#include "sdk/SdkManager.h"

namespace Core {

void RegisterSdkScriptBindings(lua_State* L) {
    // Script names are given by these strings, not by the C++ namespace: the class is in Helper,
    // but scripts see it under Core. The values are bound through getters, so scripts read them as
    // properties rather than calling them.
    Script::Bind::Static(L, "Core.PlatformHelper")
        .StaticProperty("Name", [] { return Helper::PlatformHelper::Name(); })
        .StaticProperty("AppDataPath", [] { return Helper::PlatformHelper::AppDataPath(); })
        .StaticProperty("OSIndex", [] { return Helper::PlatformHelper::OSIndex(); });
    Script::Bind::Static(L, "Core.ClipboardHelper").Function("Copy", [](const std::string& text) {
        Helper::ClipboardHelper::Copy(text);
    });
    // The store part is registered from here, so a caller of this function must not need a second
    // call for it.
    RegisterStoreSdkScriptBindings(L);
}

// The store SDK bridge: what the game calls for sign-in, anti-addiction and purchases.
void RegisterStoreSdkScriptBindings(lua_State* L) {
    using QOV_frameworkData::FCMStateResponse;
    using QOV_frameworkData::LoginFCMData;
    using Script::Bind::Class;
    using Script::Bind::Static;
    // These are the two callback shapes the methods below accept: one without arguments for
    // success, failure and state changes, and one with a 64-bit code for a refused pay-limit
    // check. A binding that takes another callback shape needs its own line here.
    Script::ScriptDelegate::Register<void()>();
    Script::ScriptDelegate::Register<void(std::int64_t)>();

    // These numbers are written by hand and must agree with the C++ enums, because the bindings
    // below convert with plain casts. If an enumerator is added or moved on one side only, scripts
    // compare against or pass the wrong channel without any error.
    Static(L, "Core.SdkEnums")
        .Enum("SDKType", {{"MSDK", 0}, {"PK", 1}, {"QOV", 2}})
        .Enum("LoginChannel",
              {{"WeChat", 0}, {"QQ", 1}, {"Apple", 2}, {"Guest", 3}, {"Vamor", 4}, {"TapTap", 5}, {"SMS", 6}})
        .Enum("GameChannel", {{"iOS", 0}, {"GooglePlay", 1}, {"TapTap", 2}, {"AppStore", 3}});
    // Returned as an integer to be compared with the GameChannel table above.
    Static(L, "Core.GameChannelManager").Function("GetChannel", [] {
        return static_cast<int>(GameChannelManager::GetChannel());
    });
    // Each property has a getter and no setter, so this record is read-only for scripts; the
    // bridge fills it after a successful sign-in.
    Class<LoginFCMData>(L, "QOV_frameworkData.LoginFCMData")
        .Property("isIDValid", [](LoginFCMData& d) { return d.isIDValid(); })
        .Property("isRequired", [](LoginFCMData& d) { return d.isRequired(); })
        .Property("age", [](LoginFCMData& d) { return d.age(); })
        .Property("onlineTotal", [](LoginFCMData& d) { return d.onlineTotal(); });
    // Bound by member pointer, so each script name must belong to a plain data member of the
    // record, unlike the accessor functions of the login record above.
    Class<FCMStateResponse>(L, "QOV_frameworkData.FCMStateResponse")
        .Field("idCardValid", &FCMStateResponse::idCardValid)
        .Field("reason", &FCMStateResponse::reason)
        .Field("timePlayed", &FCMStateResponse::timePlayed)
        .Field("timeRemains", &FCMStateResponse::timeRemains)
        .Field("age", &FCMStateResponse::age)
        .Field("tip", &FCMStateResponse::tip)
        .Field("timeHint", &FCMStateResponse::timeHint);
    // The bridge App holds (App.SDKInterface), whichever binding it is.
    Class<ISDKInterface>(L, "Core.ISDKInterface")
        .Property("Type", [](ISDKInterface& s) { return static_cast<int>(s.Type()); })
        .Property("LoginChannelId", [](ISDKInterface& s) { return s.LoginChannelId(); })
        .Property("LoginChannel", [](ISDKInterface& s) { return static_cast<int>(s.LoginChannel()); })
        .Property("LoginViewName", [](ISDKInterface& s) { return s.LoginViewName(); })
        .Method("OnInit", [](ISDKInterface& s) { s.OnInit(); })
        .Method("OnAppPause", [](ISDKInterface& s, bool pauseStatus) { s.OnAppPause(pauseStatus); })
        .Method("OnAppQuit", [](ISDKInterface& s) { s.OnAppQuit(); })
        .Method("Login",
                [](ISDKInterface& s, int channel, const std::string& extraJson) {
                    // What this does depends on the active binding. QOVSDK only records the
                    // channel here and ignores extraJson; its real login starts from
                    // GameLoginChannel.
                    s.Login(static_cast<LoginChannel>(channel), extraJson);
                })
        .Method("Logout", [](ISDKInterface& s) { s.Logout(); });
    // ReportEvent has two forms under one script name: four arguments, or the same four followed
    // by a table of extra values.
    Class<SdkManager>(L, "Core.SdkManager")
        .Base<Engine::Behaviour>()
        .StaticProperty("Ins", [] { return SdkManager::Ins(); })
        .MethodOverloads(
            "ReportEvent",
            [](SdkManager& m, const std::string& category, const std::string& actionName,
               const std::string& label, int num) { m.ReportEvent(category, actionName, label, num); },
            [](SdkManager& m, const std::string& category, const std::string& actionName,
               const std::string& label, int num, const Engine::Json& parms) {
                // A table of names to values; values other than text go as their JSON text.
                std::map<std::string, std::string> values;
                // Checked before iterating, since the loop below needs names as keys. A list, a
                // number or a null is refused with an exception.
                if (!parms.is_object()) {
                    throw std::invalid_argument("ReportEvent: parms must be a table of names to values");
                }
                for (const auto& [key, value] : parms.items()) {
                    // Text is taken as it is because dump would add quotes. For example, {mode =
                    // "hard", level = 3} becomes "hard" and "3", and a nested table becomes its
                    // compact JSON text.
                    values[key] = value.is_string() ? value.get<std::string>() : value.dump();
                }
                // The fifth argument selects the C++ overload that takes the extra values; the map
                // is a local that lives until the call returns.
                m.ReportEvent(category, actionName, label, num, values);
            })
        .Method("LogTransactionEvent",
                [](SdkManager& m, const std::string& shopName, const std::string& transId,
                   const std::string& sku, double price, const std::string& currency) {
                    m.LogTransactionEvent(shopName, transId, sku, price, currency);
                })
        .Method("OpenTapTapForum", [](SdkManager& m) { m.OpenTapTapForum(); });
    // Instance uses dynamic_cast, so a script gets nil while another binding such as PelkoSDK is
    // active, and must test for that before using publisher features. GetLoginFCMData and GetFCM
    // hand over pointers to the bridge's own records, not copies: later refreshes overwrite the
    // same objects, and the pointers are valid only while the bridge lives. The const_cast is
    // there because the C++ getters return const references while the classes are bound as
    // non-const.
    Class<QOVSDK>(L, "Core.QOVSDK")
        .Base<ISDKInterface>()
        // The bridge App made (nil when the active binding is not the publisher's).
        .Function("Instance", []() -> QOVSDK* { return dynamic_cast<QOVSDK*>(SdkManager::ActiveSDK()); })
        .Property("LoginChannel", [](QOVSDK& s) { return static_cast<int>(s.LoginChannel()); })
        .Property("LoginViewName", [](QOVSDK& s) { return s.LoginViewName(); })
        .Method("GameLoginChannel",
                [](QOVSDK& s, std::function<void()> action, int type, int loginChannel) {
                    // The type selects the login provider, while loginChannel is only the value
                    // recorded once that provider accepts the login. The two numbers are
                    // independent, and the bridge does not check that they match.
                    s.GameLoginChannel(std::move(action), type, static_cast<LoginChannel>(loginChannel));
                })
        .Method("SigninFast",
                [](QOVSDK& s, std::function<void()> onSuccess, std::function<void()> onFail) {
                    // Exactly one of the two callbacks is chosen by the result, and an empty one
                    // is skipped.
                    s.SigninFast(std::move(onSuccess), std::move(onFail));
                })
        .Method("Logout", [](QOVSDK& s) { s.Logout(); })
        .Method("QOVAppAccountId", [](QOVSDK& s) { return s.QOVAppAccountId(); })
        .Method("QOVAppAccountSession", [](QOVSDK& s) { return s.QOVAppAccountSession(); })
        .Method("VerifyUserIdentity",
                [](QOVSDK& s, const std::string& name, const std::string& id, std::function<void()> onSuccess,
                   std::function<void()> onFail) {
                    // The strings are passed by reference only as far as the coroutine, which
                    // makes its own copies before it waits.
                    s.VerifyUserIdentity(name, id, std::move(onSuccess), std::move(onFail));
                })
        .Method("GetLoginFCMData", [](QOVSDK& s) { return const_cast<LoginFCMData*>(&s.GetLoginFCMData()); })
        .Method("QOVFCMSettings",
                [](QOVSDK& s, std::function<void()> callback) { s.QOVFCMSettings(std::move(callback)); })
        .Method("CheckState", [](QOVSDK& s) { s.CheckState(); })
        .Method("GetFCM", [](QOVSDK& s) { return const_cast<FCMStateResponse*>(&s.GetFCM()); })
        .Method("ProductsClear", [](QOVSDK& s) { s.ProductsClear(); })
        .Method("TapTapAddShop",
                [](QOVSDK& s, const std::string& id, const std::string& name, const std::string& content,
                   double price) { s.TapTapAddShop(id, name, content, price); })
        .Method("InitAp", [](QOVSDK& s, int delayTime_ms) { s.InitAp(delayTime_ms); })
        .Method("SetIAPProducts", [](QOVSDK& s) { s.SetIAPProducts(); })
        .Method("RefreshProducts", [](QOVSDK& s, int type) { s.RefreshProducts(type); })
        .Method("PurchaseProductTapTap",
                [](QOVSDK& s, const std::string& shopId, std::function<void()> action, int type,
                   std::function<void(std::int64_t)> callbackError) {
                    // The action runs only after a completed purchase. The error callback covers
                    // just the listed pay-limit codes, so a script must not wait for it after
                    // other failures, such as a failed payment, which are only logged.
                    s.PurchaseProductTapTap(shopId, std::move(action), type, std::move(callbackError));
                })
        .Method("PurchaseProduct", [](QOVSDK& s, const std::string& shopId, std::function<void()> action,
                                      int type) { s.PurchaseProduct(shopId, std::move(action), type); })
        .Property(
            "TransactionID", [](QOVSDK& s) { return s.TransactionID; },
            [](QOVSDK& s, const std::string& value) { s.TransactionID = value; })
        // The last deal's validation value, which the game server checks with the transaction id.
        .Property(
            "Validated", [](QOVSDK& s) { return s.Validated(); },
            [](QOVSDK& s, int value) { s.Validated(value); });
}

}  // namespace Core
