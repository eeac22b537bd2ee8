/*
 * Exposes the application root to script code: the configuration, App's settings, the permission
 * questions, the hyperlink text and the making of script objects by class name. One routine binds
 * it all into the given Lua state, mostly through small lambdas that forward to native statics. A
 * property with two lambdas can be read and written from script, while one with a single lambda
 * has a getter alone. The values stay on the native side, so a script write passes through App's
 * own setter.
 */
#include "app/ScriptBindings.h"

#include "app/App.h"
#include "app/HyperlinkText.h"
#include "app/PermissionHelper.h"
#include "app/ScriptRuntimeManager.h"
#include "script/Binding.h"

namespace Startup {

void RegisterAppScriptBindings(lua_State* L) {
    using Script::Bind::Class;
    using Script::Bind::Static;
    Class<AppConfig::Channel>(L, "Startup.AppConfig.Channel")
        .Property("Name", &AppConfig::Channel::Name)
        .Property("HomeUrl", &AppConfig::Channel::HomeUrl);
    // RemoteChannel crosses as its integer value and a write is cast straight back to the enum, so
    // a script must pass the number of a declared value.
    Class<AppConfig>(L, "Startup.AppConfig")
        .Property("ChannelInfo",
                  [](AppConfig& c) -> const AppConfig::Channel* {
                      // A configuration without a channel yields a null pointer, since
                      // dereferencing the empty value would be undefined.
                      return c.ChannelInfo() ? &*c.ChannelInfo() : nullptr;
                  })
        .Property(
            "RemoteChannel", [](AppConfig& c) { return static_cast<int>(c.RemoteChannel); },
            [](AppConfig& c, int v) { c.RemoteChannel = static_cast<::Startup::RemoteChannel>(v); })
        .Field("isGMTools", &AppConfig::isGMTools);
    Static(L, "Startup.App")
        .StaticProperty("IsEnableLog", [] { return App::IsEnableLog(); })
        .StaticProperty(
            "BgMusicVolume", [] { return App::BgMusicVolume(); }, [](float v) { App::SetBgMusicVolume(v); })
        .StaticProperty(
            "HeroVoiceVolume", [] { return App::HeroVoiceVolume(); },
            [](float v) { App::SetHeroVoiceVolume(v); })
        .StaticProperty(
            "UiSoundVolume", [] { return App::UiSoundVolume(); }, [](float v) { App::SetUiSoundVolume(v); })
        .StaticProperty("Config", [] { return App::Config(); })
        .StaticProperty("IsLowDevice", [] { return App::IsLowDevice(); })
        .StaticProperty("SDKInterface", [] { return App::SDKInterface(); })
        .StaticProperty(
            "IsFullScreen", [] { return App::IsFullScreen(); }, [](bool v) { App::SetIsFullScreen(v); })
        .StaticProperty(
            "ResolutionIndex", [] { return App::ResolutionIndex(); },
            [](int v) { App::SetResolutionIndex(v); })
        .StaticProperty("Resolution",
                        [] {
                            // Builds a new list on each read, so a change to the returned list
                            // does not reach App. Order is kept, and the numbers become floats:
                            // 1920 by 1080 arrives as (1920.0, 1080.0).
                            std::vector<Engine::Vector2> out;
                            for (const auto& r : App::Resolution()) {
                                out.push_back({static_cast<float>(r.x), static_cast<float>(r.y)});
                            }
                            return out;
                        })
        .StaticProperty(
            "IsMute", [] { return App::IsMute(); }, [](bool v) { App::SetIsMute(v); })
        .Function("Quit", [] { App::Quit(); });
    // Instantiate(typeName, ...): a script object of the named class, made with the arguments.
    Static(L, "Core.ScriptRuntimeManager")
        .Raw("Instantiate",
             [](lua_State* S) -> int {
                 // Raises a Lua error unless argument 1 is a string or a number, before this
                 // function has built a C++ object.
                 const std::string typeName = luaL_checkstring(S, 1);
                 Script::ScriptArgs args;
                 // Constructor arguments start at index 2: Instantiate("A", 5, nil) passes two
                 // values, because an explicit nil still counts towards the stack top.
                 for (int i = 2; i <= lua_gettop(S); ++i) {
                     args.push_back(Script::ScriptValue::FromStack(S, i));
                 }
                 std::exception_ptr error;
                 try {
                     Core::ScriptRuntimeManager::Instantiate(typeName, args).Push(S);
                     return 1;
                 } catch (const std::exception&) {
                     // Kept and raised after the handler has ended, as a Lua error jump from
                     // inside a catch block could skip the end of its handling.
                     error = std::current_exception();
                 }
                 Script::ErrorObject::RaiseNative(S, error);
             },
             {{"string", "any"}, "any"});
    Static(L, "Startup.PermissionHelper")
        .Function("IsHasNetworking", [] { return PermissionHelper::IsHasNetworking(); })
        .Function("IsHasStorageWrite", [] { return PermissionHelper::IsHasStorageWrite(); })
        .Function("IsHasPhoneInfo", [] { return PermissionHelper::IsHasPhoneInfo(); })
        .Function("RequestExternalStorage", [] { return PermissionHelper::RequestExternalStorage(); });
    // Two strings and no result: the shape is registered ahead of the class below, whose
    // RegisterClickCallback takes a script callback.
    Script::ScriptDelegate::Register<void(const std::string&, const std::string&)>();
    Class<HyperlinkText>(L, "Startup.HyperlinkText")
        .Base<Engine::Text>()
        .Component()
        .Function("RegisterClickCallback",
                  [](HyperlinkText::ClickCallback callback, const std::string& innerColor) {
                      // Called on the class and not on an instance, so a script passes no
                      // component along with the callback and colour.
                      HyperlinkText::RegisterClickCallback(std::move(callback), innerColor);
                  })
        .StaticProperty(
            "InnerTextClolr", [] { return HyperlinkText::InnerTextClolr(); },
            [](const Engine::Color& c) { HyperlinkText::InnerTextClolr(c); });
}

}  // namespace Startup
