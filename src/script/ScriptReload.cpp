/*
 * Swaps changed Lua modules into the live state. ReloadSources builds the source folder and hands
 * the result to Apply, which picks the modules whose text differs, compiles them all, then re-runs
 * them through require while the global class is replaced by one that reopens existing classes. On
 * failure the class tables and the package.loaded and package.preload entries are put back; on
 * success the new assembly replaces the loaded one, the adaptors refresh and
 * Hotfix.Global.OnReload is called. Results pass through Remember, which keeps them in s_state for
 * LastResult and ReloadCount.
 */
#include "script/ScriptReload.h"

#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/ServiceState.h"
#include "script/AssemblyBuilder.h"
#include "script/ScriptBehaviourAdaptor.h"
#include "script/ScriptClass.h"
#include "script/ScriptDomain.h"
#include "script/ScriptError.h"

namespace Script {

namespace {

// Given the class table and the class model's class(), returns the class() used while the
// changed modules run (existing classes are given back, re-pointed, and remembered) and the
// rollback that restores what it touched.
const char* const kReloadHelper = R"lua(
local classes, original = ...
local rawget, rawset, next, type, getmetatable, error = rawget, rawset, next, type, getmetatable, error
local touched, created = {}, {}

local function reclass(fullName, base, ...)
  local cls = type(fullName) == "string" and rawget(classes, fullName)
  if not cls then
    local made = original(fullName, base, ...)
    created[#created + 1] = fullName
    return made
  end
  if base ~= nil and type(base) ~= "table" then error("bad base class of '" .. fullName .. "'", 2) end
  local meta = getmetatable(cls)
  if not touched[fullName] then
    local fields = {}
    for k, v in next, cls do fields[k] = v end
    touched[fullName] = {fields = fields, index = meta.__index}
  end
  rawset(cls, "__base", base)
  rawset(cls, "__interfaces", {...})
  meta.__index = (base and rawget(base, "__isclass")) and base or nil
  return cls
end

local function rollback()
  for name, saved in next, touched do
    local cls = rawget(classes, name)
    for k in next, cls do rawset(cls, k, nil) end
    for k, v in next, saved.fields do rawset(cls, k, v) end
    getmetatable(cls).__index = saved.index
  end
  for _, name in next, created do
    rawset(classes, name, nil)
    local t, last = _G, nil
    for part in name:gmatch("[^%.]+") do
      if last then t = type(t) == "table" and rawget(t, last) or nil end
      last = part
    end
    if type(t) == "table" then rawset(t, last, nil) end
  end
end

return reclass, rollback
)lua";

struct ReloadState {
    std::string sourceFolder;
    ReloadResult last;
    int count = 0;
};
Engine::ServiceState<ReloadState> s_state;

// Keeps the result and logs a failure (an error record: the console echo and the developer
// tool's "Scripts" page show it with its file and line).
ReloadResult Remember(ReloadResult result) {
    auto& s = s_state.Get();
    // A reload that found no difference is ok but has an empty changed list, so it does not count.
    if (result.ok && !result.changed.empty()) ++s.count;
    if (!result.ok)
        Engine::Debug::LogError("script reload failed, the old code keeps running: " + result.error);
    s.last = result;
    return result;
}

// The leading "@" tells Lua that the rest is a file name, so errors read "Hotfix/Lobby.lua:12:
// ...". A module without symbols falls back to its own name.
std::string ChunkName(const ScriptSymbols& symbols, const std::string& module) {
    const ModuleSymbols* ms = symbols.Find(module);
    return "@" + (ms ? ms->path : module);
}

// package.<field>[name] as a reference, to put back on failure.
ScriptRef GetPackageEntry(lua_State* L, const char* field, const std::string& name) {
    lua_getglobal(L, LUA_LOADLIBNAME);
    lua_getfield(L, -1, field);
    lua_getfield(L, -1, name.c_str());
    ScriptRef ref = ScriptRef::FromStack(L, -1);
    lua_pop(L, 3);
    return ref;
}

// package.<field>[name] = the value on top (popped).
void SetPackageEntry(lua_State* L, const char* field, const std::string& name) {
    lua_getglobal(L, LUA_LOADLIBNAME);
    lua_getfield(L, -1, field);
    // The stack goes from value, package, field table to package, field table, value; lua_setfield
    // then pops the value and the two tables are left to drop.
    lua_rotate(L, -3, -1);  // value to the top again
    lua_setfield(L, -2, name.c_str());
    lua_pop(L, 2);
}

// Passes OnReload one argument, an array of the module names, and no self. An error inside it is
// only logged, and the stack is reset to top afterwards.
void CallOnReload(lua_State* L, const std::vector<std::string>& changed) {
    const int top = lua_gettop(L);
    if (!ScriptClass::Push(L, "Hotfix.Global")) return;
    lua_getfield(L, -1, "OnReload");
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, top);
        return;
    }
    lua_createtable(L, static_cast<int>(changed.size()), 0);
    lua_Integer index = 0;
    for (const std::string& name : changed) {
        lua_pushstring(L, name.c_str());
        lua_rawseti(L, -2, ++index);
    }
    ScriptDomain::CallLogged(L, 1, 0, "Hotfix.Global.OnReload");
    lua_settop(L, top);
}

}  // namespace

ReloadResult ScriptReload::Apply(ScriptAssembly assembly, ScriptSymbols symbols) {
    ReloadResult result;
    const ScriptAssembly* loaded = ScriptDomain::Assembly();
    if (!ScriptDomain::IsAssemblyLoaded() || !loaded) {
        result.error = "no hot-fix assembly is loaded: nothing to reload into";
        return Remember(result);
    }
    // Off the main thread this throws std::logic_error, which ReloadSources does not catch either,
    // so no result is remembered.
    ScriptDomain::CheckThread();
    std::vector<const ScriptModule*> changed;
    // The comparison runs from the new assembly only: a loaded module that is absent from it is
    // not noticed here. If it comes back in a later build, Find returns null and it counts as new.
    for (const auto& module : assembly.modules) {
        const ScriptModule* was = loaded->Find(module.name);
        if (!was || was->source != module.source) changed.push_back(&module);
    }
    if (changed.empty()) {
        result.ok = true;
        return Remember(result);
    }

    lua_State* L = ScriptDomain::L();
    const int top = lua_gettop(L);
    // Everything compiles before anything runs.
    std::vector<ScriptRef> compiled;
    // The compiled functions are held as references and popped, so a syntax error in the last
    // module is found before the first has run, and no class or package entry has been touched
    // yet.
    try {
        for (const ScriptModule* module : changed) {
            ScriptDomain::LoadText(L, module->source, ChunkName(symbols, module->name));
            compiled.push_back(ScriptRef::FromStack(L, -1));
            lua_pop(L, 1);
        }
    } catch (const ScriptException& e) {
        lua_settop(L, top);
        result.error = e.Message();
        return Remember(result);
    }

    // The helper gets the class table and the current class() and returns reclass and rollback,
    // with rollback on top. It saves a class's fields only the first time the class is reopened,
    // so a class declared twice during one reload still rolls back to its state from before it.
    ScriptDomain::LoadText(L, kReloadHelper, "=[script reload]");
    ScriptClass::PushClassTable(L);
    lua_getglobal(L, "class");
    const ScriptRef original = ScriptRef::FromStack(L, -1);
    ScriptDomain::Call(L, 2, 2);
    const ScriptRef rollback = ScriptRef::FromStack(L, -1);
    lua_pop(L, 1);
    lua_setglobal(L, "class");

    // Entries of all changed modules are saved before any runs, because a failure in the third
    // must also put back the first two.
    std::vector<ScriptRef> oldLoaded, oldPreload;
    for (const ScriptModule* module : changed) {
        oldLoaded.push_back(GetPackageEntry(L, "loaded", module->name));
        oldPreload.push_back(GetPackageEntry(L, "preload", module->name));
    }
    std::string failure;
    for (std::size_t i = 0; i < changed.size() && failure.empty(); ++i) {
        compiled[i].Push(L);
        SetPackageEntry(L, "preload", changed[i]->name);
        // require returns the cached value while package.loaded has an entry; clearing it makes
        // require call the new function in package.preload.
        lua_pushnil(L);
        SetPackageEntry(L, "loaded", changed[i]->name);
        lua_getglobal(L, "require");
        lua_pushstring(L, changed[i]->name.c_str());
        try {
            ScriptDomain::Call(L, 1, 0);
        } catch (const ScriptException& e) {
            // A script error already names its file and line; other exceptions do not, so the
            // module name is put in front of those.
            failure = e.Message();
        } catch (const std::exception& e) {
            failure = changed[i]->name + ": " + e.what();
        }
    }
    // class() is put back on success and failure alike, before any rollback, so that later script
    // code does not go on using reclass.
    original.Push(L);
    lua_setglobal(L, "class");
    if (!failure.empty()) {
        // Rollback restores the fields, base and interfaces of reopened classes and removes
        // created ones from the class table and from the globals: for "Hotfix.Shop" it clears the
        // field Shop of the table Hotfix. The loop below then restores the package entries.
        rollback.Push(L);
        ScriptDomain::CallLogged(L, 0, 0, "script reload rollback");
        for (std::size_t i = 0; i < changed.size(); ++i) {
            oldLoaded[i].Push(L);
            SetPackageEntry(L, "loaded", changed[i]->name);
            oldPreload[i].Push(L);
            SetPackageEntry(L, "preload", changed[i]->name);
        }
        lua_settop(L, top);
        result.error = failure;
        return Remember(result);
    }
    lua_settop(L, top);

    // changed points into assembly.modules, so the names are copied before assembly is moved away;
    // changed must not be used after that.
    for (const ScriptModule* module : changed)
        result.changed.push_back(module->name);
    ScriptDomain::ReplaceAssembly(std::move(assembly), std::move(symbols));
    // Refreshing has to wait until the modules have run, since only then do the class tables hold
    // the new methods.
    for (ScriptBehaviourAdaptor* adaptor : Engine::Object::FindObjectsOfType<ScriptBehaviourAdaptor>(true))
        adaptor->RefreshMethods();
    result.ok = true;
    Remember(result);  // OnReload sees this reload as the last one
    CallOnReload(L, result.changed);
    return result;
}

void ScriptReload::SetSourceFolder(const std::string& folder) {
    s_state.Get().sourceFolder = folder;
}

const std::string& ScriptReload::SourceFolder() {
    return s_state.Get().sourceFolder;
}

ReloadResult ScriptReload::ReloadSources() {
    const std::string folder = SourceFolder();
    if (folder.empty()) {
        ReloadResult result;
        result.error = "no script source folder is set for this run";
        return Remember(result);
    }
    // Only failures of the build are remembered here; Apply remembers its own result, so each is
    // logged once.
    try {
        BuiltAssembly built = AssemblyBuilder::FromFolder(folder);
        return Apply(std::move(built.assembly), std::move(built.symbols));
    } catch (const AssemblyError& e) {
        ReloadResult result;
        result.error = e.what();
        return Remember(result);
    }
}

// The reference is to the stored result, which the next reload overwrites; copy it to keep it.
const ReloadResult& ScriptReload::LastResult() {
    return s_state.Get().last;
}

int ScriptReload::ReloadCount() {
    return s_state.Get().count;
}

}  // namespace Script
