#include "sdk/ScriptBindings.h"

#include "script/Binding.h"
#include "sdk/ClipboardHelper.h"
#include "sdk/PlatformHelper.h"

namespace Core {

void RegisterSdkScriptBindings(lua_State* L) {
    Script::Bind::Static(L, "Core.PlatformHelper")
        .StaticProperty("Name", [] { return Helper::PlatformHelper::Name(); })
        .StaticProperty("AppDataPath", [] { return Helper::PlatformHelper::AppDataPath(); })
        .StaticProperty("OSIndex", [] { return Helper::PlatformHelper::OSIndex(); });
    Script::Bind::Static(L, "Core.ClipboardHelper").Function("Copy", [](const std::string& text) {
        Helper::ClipboardHelper::Copy(text);
    });
}

}  // namespace Core
