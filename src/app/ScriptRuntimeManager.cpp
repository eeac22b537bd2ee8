#include "app/ScriptRuntimeManager.h"

#include <coroutine>

#include "app/AppConfig.h"
#include "app/ScriptRuntimeHelper.h"
#include "content/AssetsManager.h"
#include "core/Observable.h"
#include "engine/Log.h"
#include "engine/ServiceState.h"
#include "engine/TextAsset.h"
#include "script/ScriptAssembly.h"
#include "script/ScriptClass.h"
#include "script/ScriptDomain.h"
#include "script/ScriptError.h"
#include "script/ScriptSymbols.h"

namespace Core {

namespace {
struct ManagerState {
    ScriptRuntimeManager::AssetLoader loader;
    bool prepared = false;
    bool quitHooked = false;
};
Engine::ServiceState<ManagerState> s_state;

// One text asset's bytes through the asset manager; the asset is unloaded afterwards (not
// immediately).
Async::Task<std::vector<std::uint8_t>> LoadFromContent(std::string location) {
    auto asset = co_await Core::AssetsManager::LoadAsync<Engine::TextAsset>(location);
    if (!asset) {
        Core::AssetsManager::Unload(location, false);
        throw std::runtime_error("cannot load the text asset " + location);
    }
    std::vector<std::uint8_t> bytes(asset->bytes.begin(), asset->bytes.end());
    asset.reset();
    Core::AssetsManager::Unload(location, false);
    co_return bytes;
}

// Awaits a task's end, success or failure, without taking its outcome.
struct Settled {
    const Async::Task<std::vector<std::uint8_t>>& task;
    bool await_ready() const noexcept { return task.await_ready(); }
    void await_suspend(std::coroutine_handle<> awaiting) const { task.await_suspend(awaiting); }
    void await_resume() const noexcept {}
};

void LogScriptFailure(const std::string& where, const std::exception& e) {
    if (const auto* script = dynamic_cast<const Script::ScriptException*>(&e)) {
        Engine::Debug::LogError(where + ": " + script->ToString());
    } else {
        Engine::Debug::LogError(where + ": " + e.what());
    }
}

void InvokeLogged(const char* method) {
    if (!Script::ScriptDomain::IsAssemblyLoaded()) {
        Engine::Debug::LogWarning(std::string("Hotfix.Global.") + method + ": no hot-fix assembly is loaded");
        return;
    }
    try {
        Script::ScriptClass::Invoke("Hotfix.Global", method, {}, {});
    } catch (const std::exception& e) {
        LogScriptFailure(std::string("Hotfix.Global.") + method, e);
    }
}
}  // namespace

lua_State* ScriptRuntimeManager::appdomain() {
    return Script::ScriptDomain::L();
}

void ScriptRuntimeManager::SetAssetLoader(AssetLoader loader) {
    s_state.Get().loader = std::move(loader);
}

bool ScriptRuntimeManager::IsLoaded() {
    return s_state.Get().prepared;
}

Async::Task<void> ScriptRuntimeManager::LoadDll(std::shared_ptr<Startup::AppConfig> config) {
    appdomain();  // created on first use
    auto& s = s_state.Get();
    if (!s.quitHooked) {
        s.quitHooked = true;
        Common::Observable::OnAppQuit.Add([] { ScriptRuntimeManager::OnAppQuit(); });
    }
    auto loader = s.loader ? s.loader : AssetLoader(LoadFromContent);
    // Both loads start at once, so the symbols do not arrive a frame behind the assembly. Both
    // end before either outcome counts (a loader may hold references into this frame); the
    // assembly's failure is the one reported when both fail.
    const std::string dllPath = DLL_PATH;
    const std::string pdbPath = PDB_PATH;
    auto dllLoad = loader(dllPath);
    auto pdbLoad = loader(pdbPath);
    Settled dllEnded{dllLoad};
    co_await dllEnded;
    Settled pdbEnded{pdbLoad};
    co_await pdbEnded;
    if (dllLoad.IsFaulted()) (void)pdbLoad.Exception();  // seen: the assembly's failure wins
    const std::vector<std::uint8_t> dll = std::move(dllLoad.Result());
    const std::vector<std::uint8_t> pdb = std::move(pdbLoad.Result());
    try {
        auto assembly = Script::ScriptAssembly::Read(dll);
        auto symbols = Script::ScriptSymbols::Read(pdb, assembly);
        Script::ScriptDomain::LoadAssembly(std::move(assembly), std::move(symbols));
    } catch (const std::exception& e) {
        Engine::Debug::LogError(LOAD_FAILED);
        Engine::Debug::LogWarning(std::string("hot-fix assembly: ") + e.what());
        co_return;
    }
    InitializeScriptRuntime(config ? config->isDevelopment : false);
}

void ScriptRuntimeManager::InitializeScriptRuntime(bool development) {
    lua_State* L = appdomain();
    // 1. The thread script code runs on.
    Script::ScriptDomain::RecordMainThread();
    Script::ScriptDomain::SetInstructionLimit(development ? DEVELOPMENT_INSTRUCTION_LIMIT : 0);
    // 2. The debugging service, in builds that enable it.
#if QOV_SCRIPT_DEBUGGER
    {
        std::uint16_t port = 56000;
        std::string error;
        if (Script::ScriptDomain::StartDebugger("127.0.0.1", port, error))
            Engine::Debug::Log("script debugger listening on 127.0.0.1:" + std::to_string(port));
        else
            Engine::Debug::LogWarning("script debugger not started: " + error);
    }
#endif
    // 3. callback shapes, 4. value types, 5. converters, 6. redirections, 7. adaptors,
    // 8. JSON, 9. the binding table.
    ScriptRuntimeHelper::RegisterAll(L);
    s_state.Get().prepared = true;
    // The modules define their classes now that every registration is in place.
    try {
        Script::ScriptDomain::RunModules();
    } catch (const std::exception& e) {
        LogScriptFailure("hot-fix assembly modules", e);
    }
}

void ScriptRuntimeManager::HotfixStartup() {
    InvokeLogged("Startup");
}

Script::ScriptValue ScriptRuntimeManager::Invoke(const std::string& type, const std::string& method,
                                                 const Script::ScriptValue& instance,
                                                 const Script::ScriptArgs& p) {
    return Script::ScriptClass::Invoke(type, method, instance, p);
}

Script::ScriptValue ScriptRuntimeManager::Instantiate(const std::string& typeName,
                                                      const Script::ScriptArgs& args) {
    return Script::ScriptClass::Instantiate(typeName, args);
}

void ScriptRuntimeManager::OnAppQuit() {
    InvokeLogged("OnAppQuit");
    if (Script::ScriptDomain::IsOpen()) {
        ScriptRuntimeHelper::ReleaseBindingTable(appdomain());
    }
}

}  // namespace Core
