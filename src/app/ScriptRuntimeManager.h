#pragma once
// ScriptRuntimeManager: the host of the hot-fix assembly.
//
//   co_await Core::ScriptRuntimeManager::LoadDll(config);   // start-up sequence
//   Core::ScriptRuntimeManager::HotfixStartup();             // "Hotfix.Global"."Startup"
//
// LoadDll joins OnAppQuit to Observable::OnAppQuit, loads the text assets
// "TextAsset/DLL/HotUpdateScripts.dll" and ".pdb" through AssetsManager::LoadAsync (their
// bytes copied, then AssetsManager::Unload(path, false)), loads the assembly into the domain and prepares the
// domain (main thread, debugger in builds with it, callback shapes, value types, converters, redirections,
// adaptors, JSON, binding table), then runs the modules. Bytes that are not a loadable assembly log
// "加载热更DLL失败，请确保已经编译过热更DLL" and the task ends normally with nothing registered; a text asset
// that cannot be loaded fails the task. The domain's instruction guard is on in development configurations
// (isDevelopment) and off otherwise. Script errors in the entry calls are logged with their traceback. Main
// thread only. The two loads start at once and both end before either outcome counts (the assembly's
// failure wins), so the symbols do not arrive a frame behind the assembly.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "async/Task.h"
#include "script/ScriptValue.h"

namespace Startup {
class AppConfig;
}

namespace Core {

class ScriptRuntimeManager {
public:
    static constexpr const char* DLL_PATH = "TextAsset/DLL/HotUpdateScripts.dll";
    static constexpr const char* PDB_PATH = "TextAsset/DLL/HotUpdateScripts.pdb";
    static constexpr const char* LOAD_FAILED = "加载热更DLL失败，请确保已经编译过热更DLL";
    // Instruction budget of one call into script code in development configurations.
    static constexpr std::uint64_t DEVELOPMENT_INSTRUCTION_LIMIT = 200'000'000;

    static lua_State* appdomain();
    static Async::Task<void> LoadDll(std::shared_ptr<Startup::AppConfig> config);
    static void HotfixStartup();
    static Script::ScriptValue Invoke(const std::string& type, const std::string& method,
                                      const Script::ScriptValue& instance, const Script::ScriptArgs& p);
    static Script::ScriptValue Instantiate(const std::string& typeName, const Script::ScriptArgs& args);
    static void OnAppQuit();
    static bool IsLoaded();

    // The text-asset loader (the asset manager by default; tests replace it).
    using AssetLoader = std::function<Async::Task<std::vector<std::uint8_t>>(const std::string& location)>;
    static void SetAssetLoader(AssetLoader loader);

private:
    static void InitializeScriptRuntime(bool development);
};

}  // namespace Core
