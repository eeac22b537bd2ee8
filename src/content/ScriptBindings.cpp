/*
 * Exposes asset, config, language and file calls to Lua. The registration function at the end
 * binds plain calls as lambdas, and calls whose arguments vary in type or number as raw Lua
 * functions. A raw function first checks and reads its arguments, which may raise a Lua error
 * directly, then does the native work inside Guarded, which turns C++ exceptions into Lua errors.
 * Config rows pass through ConfigManager type-erased: the converter built in RowTypeAt wraps each
 * Lua value in a ScriptRef, and RowRef unwraps it on the way back.
 */
#include "content/ScriptBindings.h"

#include <map>

#include "content/AssetsManager.h"
#include "content/ConfigManager.h"
#include "content/FileHelper.h"
#include "content/LanguageManager.h"
#include "engine/JsonParse.h"
#include "engine/Prefab.h"
#include "engine/ServiceState.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"
#include "engine/audio/AudioClip.h"
#include "packages/loading/Assets.h"
#include "script/Binding.h"
#include "script/ScriptClass.h"
#include "script/ScriptDelegate.h"
#include "script/ScriptDomain.h"

namespace Core {

namespace {
// Loads keep their asset alive in Lua through the owned handle of the asset object.
template <class T>
std::shared_ptr<T> As(const std::shared_ptr<Engine::Asset>& asset) {
    // The cast gives null both for a null asset and for one of another type, so callers see a
    // wrong type as a missing asset.
    return std::dynamic_pointer_cast<T>(asset);
}

// Config rows for script code: the row type is a table name or a script class (its simple
// name is the table's); a row becomes a Lua table (an object of the class when one is given).
struct ScriptRow {};
// Row types by key, filled on demand. Each one sits behind its own pointer, so the references
// RowTypeAt hands out stay valid while further keys are added.
struct RowTypes {
    std::map<std::string, std::unique_ptr<ConfigRowType>> byKey;
};
Engine::ServiceState<RowTypes> s_rowTypes;

// Resolves a script argument to its row type, building it on first use and finding it by key
// afterwards. Any argument that is neither a string nor a script class raises an argument error.
const ConfigRowType& RowTypeAt(lua_State* L, int index, const char* fn) {
    std::string table;
    Script::ScriptRef cls;
    if (lua_type(L, index) == LUA_TSTRING) {
        table = lua_tostring(L, index);
    } else if (Script::ScriptClass::IsClass(L, index)) {
        const std::string full = Script::ScriptClass::FullName(L, index);
        // Keeps what follows the last dot: "Game.Cfg.Item" gives "Item". Without a dot, rfind
        // returns npos, and npos + 1 wraps to 0, so the whole name is kept.
        table = full.substr(full.rfind('.') + 1);
        cls = Script::ScriptRef::FromStack(L, index);
    } else {
        Script::ArgError(L, index, fn, "table name or script class");
    }
    // The class is part of the key because it decides the metatable of the rows. The string "Item"
    // gives "Item|" and the class Game.Cfg.Item gives "Item|Game.Cfg.Item", so plain and class
    // rows of one table never share a row type.
    const std::string key = table + "|" + (cls.IsValid() ? Script::ScriptClass::FullName(L, index) : "");
    auto& slot = s_rowTypes.Get().byKey[key];
    if (!slot) {
        // Every script row type carries the ScriptRow tag, whatever its table, and RowRef relies
        // on that tag. The converter captures the class reference by value, since it lives on
        // after this call has returned.
        slot = std::make_unique<ConfigRowType>(
            table, std::type_index(typeid(ScriptRow)), [cls](std::string_view json) {
                // The state is fetched when a row is converted, not captured from the call that
                // created the row type, as the converter can run in later calls.
                lua_State* S = Script::ScriptDomain::L();
                Engine::Json value = Engine::ParseJson(json);  // throws on bad JSON, as native rows do
                Script::PushJson(S, value);
                // Only a JSON object or array can take the class as its metatable; a plain number
                // or string is kept as it is. Setting the metatable pops the class, which leaves
                // the row on top again.
                if (cls.IsValid() && lua_istable(S, -1)) {
                    cls.Push(S);
                    lua_setmetatable(S, -2);
                }
                // The reference must be taken before the pop, while the row is still on the stack;
                // the pop then leaves the stack as the converter found it.
                auto row = std::make_shared<Script::ScriptRef>(Script::ScriptRef::FromStack(S, -1));
                lua_pop(S, 1);
                return std::static_pointer_cast<void>(row);
            });
    }
    return *slot;
}

// The script row a config object holds (null for rows made by another type).
std::shared_ptr<Script::ScriptRef> RowRef(const ConfigObject& row) {
    // The cast below is unchecked because the object is held as void. Comparing the tag first is
    // what makes it valid: only the converter in RowTypeAt produces objects under ScriptRow.
    if (!row || row.Type() != std::type_index(typeid(ScriptRow))) {
        return nullptr;
    }
    return std::static_pointer_cast<Script::ScriptRef>(row.Object());
}

// Pushes exactly one value, the row or nil, and returns 1 as the Lua result count, so callers can
// return its result directly.
int PushRow(lua_State* L, const ConfigObject& row) {
    auto ref = RowRef(row);
    if (ref) {
        ref->Push(L);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

// Runs the native part of a binding and returns its result count. Only exceptions derived from
// std::exception are converted; anything else passes through.
template <class F>
int Guarded(lua_State* L, F&& f) {
    std::exception_ptr failure;
    try {
        return f();
    } catch (const std::exception&) {
        // The exception is stored and raised after the handler has ended, because a Lua error may
        // leave by a long jump, which must not cross an active catch block.
        failure = std::current_exception();
    }
    Script::ErrorObject::RaiseNative(L, failure);
}

// ---- asset loads with a type argument: Load(path, type), LoadAsync(path, type, onCompleted) ----
struct AssetKind {
    // Ties a script class name to the native type asked of LoadAsync and to the function that
    // pushes an asset as that type.
    const char* className;
    std::type_index type;
    void (*push)(lua_State* L, const std::shared_ptr<Engine::Asset>& asset);
};
template <class T>
void PushAs(lua_State* L, const std::shared_ptr<Engine::Asset>& asset) {
    Script::PushShared<T>(L, As<T>(asset));
}
// The first entry is the default when a script gives no type, so TextAsset has to stay at index 0.
// Entries live for the whole program, which lets pending loads keep a pointer to one.
const AssetKind kAssetKinds[] = {
    {"Engine.TextAsset", typeid(Engine::TextAsset), PushAs<Engine::TextAsset>},
    {"Engine.Texture2D", typeid(Engine::Texture2D), PushAs<Engine::Texture2D>},
    {"Engine.Sprite", typeid(Packages::SpriteAsset), PushAs<Packages::SpriteAsset>},
    {"Engine.Prefab", typeid(Engine::Prefab), PushAs<Engine::Prefab>},
    {"Engine.AudioClip", typeid(Engine::AudioClip), PushAs<Engine::AudioClip>},
};

// The asset type a class table (Engine.Texture2D, ...) names.
const AssetKind& AssetKindAt(lua_State* L, int index, const char* fn) {
    if (lua_type(L, index) == LUA_TTABLE) {
        lua_pushliteral(L, "__native");
        // A raw read ignores metatables, so only a name stored in the table itself counts. Each
        // branch pops the value read, keeping the stack level for the error path below.
        if (lua_rawget(L, index) == LUA_TSTRING) {
            // Copied before the pop, since Lua guarantees the character pointer only while the
            // string is still on the stack.
            const std::string name = lua_tostring(L, -1);
            lua_pop(L, 1);
            for (const auto& kind : kAssetKinds) {
                if (name == kind.className) {
                    return kind;
                }
            }
        } else {
            lua_pop(L, 1);
        }
    }
    Script::ArgError(L, index, fn, "asset type (Engine.TextAsset, Texture2D, Sprite, Prefab or AudioClip)");
}

std::string PathAt(lua_State* L, int index, const char* fn) {
    // Tests the exact type, because lua_isstring would also accept a number and lua_tostring would
    // then convert it in place.
    if (lua_type(L, index) != LUA_TSTRING) {
        Script::ArgError(L, index, fn, "string");
    }
    return lua_tostring(L, index);
}

// Load(localPath [, type]): the asset when it is of the type (a text asset without one), else nil.
int LoadAsset(lua_State* L) {
    const char* fn = "Core.AssetsManager.Load";
    const int n = lua_gettop(L);
    if (n < 1 || n > 2) {
        return luaL_error(L, "'%s' takes (localPath [, type])", fn);
    }
    const std::string path = PathAt(L, 1, fn);
    const AssetKind& kind = n == 2 ? AssetKindAt(L, 2, fn) : kAssetKinds[0];
    return Guarded(L, [&] {
        // The path is loaded without a type, and the push function of the chosen kind does the
        // cast afterwards.
        kind.push(L, AssetsManager::LoadObject(path));
        return 1;
    });
}

// LoadAsync(localPath [, type], onCompleted): starts the load; onCompleted gets the asset once,
// only when one of that type (a text asset without one) was found.
int LoadAssetAsync(lua_State* L) {
    const char* fn = "Core.AssetsManager.LoadAsync";
    const int n = lua_gettop(L);
    if (n < 2 || n > 3) {
        return luaL_error(L, "'%s' takes (localPath [, type], onCompleted)", fn);
    }
    const std::string path = PathAt(L, 1, fn);
    const AssetKind& kind = n == 3 ? AssetKindAt(L, 2, fn) : kAssetKinds[0];
    // The callback is always the last argument: index 2 without a type, index 3 with one. An
    // explicit nil is accepted and starts the load with no callback.
    if (!lua_isfunction(L, n) && !lua_isnil(L, n)) {
        Script::ArgError(L, n, fn, "function");
    }
    const Script::ScriptRef callback = Script::ScriptRef::FromStack(L, n);
    return Guarded(L, [&] {
        auto onCompleted = callback.IsValid()
                               ? Script::ScriptDelegate::Make<void(Script::ScriptObject)>(callback)
                               : std::function<void(Script::ScriptObject)>();
        const AssetKind* chosen = &kind;
        AssetsManager::LoadAsync(
            path, kind.type, [onCompleted, chosen](const std::shared_ptr<Engine::Asset>& asset) {
                // The load may finish after the script domain has closed. The state is therefore
                // looked up at that moment, and the result is dropped when there is none.
                lua_State* S = Script::ScriptDomain::IsOpen() ? Script::ScriptDomain::L() : nullptr;
                if (!onCompleted || !S) {
                    return;
                }
                // The asset is pushed as its chosen class, held by a reference and popped again
                // before the callback runs, so the stack is level whatever the callback does.
                chosen->push(S, asset);
                auto object = Script::ScriptRef::FromStack(S, -1);
                lua_pop(S, 1);
                onCompleted(object);
            });
        return 0;
    });
}

// GetCfg(id, type, isTips) and GetCfg(id, subKey, type).
int GetCfg(lua_State* L) {
    const char* fn = "Core.ConfigManager.GetCfg";
    if (lua_gettop(L) != 3) {
        return luaL_error(L, "'%s' takes (id, type, isTips) or (id, subKey, type)", fn);
    }
    // The type of the third argument picks the form: a boolean means (id, type, isTips), anything
    // else means (id, subKey, type) with the row type last.
    if (lua_type(L, 3) == LUA_TBOOLEAN) {
        const auto& type = RowTypeAt(L, 2, fn);
        const bool isTips = lua_toboolean(L, 3);
        // True only for Lua integers, so 7 selects the integer lookup, while "7" and 7.0 go on to
        // the string read.
        if (lua_isinteger(L, 1)) {
            const auto id = Script::Traits<std::int32_t>::Get(L, 1, fn);
            return Guarded(L, [&] { return PushRow(L, ConfigManager::GetCfg(id, type, isTips)); });
        }
        const auto id = Script::Traits<std::string>::Get(L, 1, fn);
        return Guarded(L, [&] { return PushRow(L, ConfigManager::GetCfg(id, type, isTips)); });
    }
    const auto& type = RowTypeAt(L, 3, fn);
    // The id also decides how the sub-key is read: an integer id needs an integer sub-key,
    // otherwise both are read as strings.
    if (lua_isinteger(L, 1)) {
        const auto id = Script::Traits<std::int32_t>::Get(L, 1, fn);
        const auto subKey = Script::Traits<std::int32_t>::Get(L, 2, fn);
        return Guarded(L, [&] { return PushRow(L, ConfigManager::GetCfg(id, subKey, type)); });
    }
    const auto id = Script::Traits<std::string>::Get(L, 1, fn);
    const auto subKey = Script::Traits<std::string>::Get(L, 2, fn);
    return Guarded(L, [&] { return PushRow(L, ConfigManager::GetCfg(id, subKey, type)); });
}

int GetCfgGroup(lua_State* L) {
    const char* fn = "Core.ConfigManager.GetCfgGroup";
    if (lua_gettop(L) != 2) {
        Script::Detail::TooMany(L, fn, 2, lua_gettop(L));
    }
    if (!lua_isfunction(L, 1)) {
        Script::ArgError(L, 1, fn, "function");
    }
    const auto& type = RowTypeAt(L, 2, fn);
    auto onAdd = Script::ScriptDelegate::Make<void(Script::ScriptObject)>(Script::ScriptRef::FromStack(L, 1));
    return Guarded(L, [&] {
        // The callback and the lambda around it live only in this frame and are captured by
        // reference, so rows have to be delivered before GetCfgGroup returns.
        ConfigManager::GetCfgGroup(
            [&](const ConfigObject& row) {
                // A row that failed to convert arrives as nil, as native callers get none.
                auto ref = RowRef(row);
                onAdd(ref ? *ref : Script::ScriptObject{});
            },
            type);
        return 0;
    });
}

int GetCfgCount(lua_State* L) {
    const char* fn = "Core.ConfigManager.GetCfgCount";
    if (lua_gettop(L) != 1) {
        return luaL_error(L, "'%s' takes one row type", fn);
    }
    const auto& type = RowTypeAt(L, 1, fn);
    return Guarded(L, [&] {
        lua_pushinteger(L, ConfigManager::GetCfgCount(type));
        return 1;
    });
}
}  // namespace

void RegisterContentScriptBindings(lua_State* L) {
    using Script::Bind::Class;
    using Script::Bind::Static;
    // These are the callback signatures for texture and text assets; DownloadTexture below takes
    // the texture one.
    Script::ScriptDelegate::Register<void(std::shared_ptr<Engine::Texture2D>)>();
    Script::ScriptDelegate::Register<void(std::shared_ptr<Engine::TextAsset>)>();
    Class<Engine::TextAsset>(L, "Engine.TextAsset")
        .Property("text", [](Engine::TextAsset& a) { return a.text(); })
        .Property("bytes", [](Engine::TextAsset& a) { return a.bytes; });
    // These classes expose no members, but scripts still need them to name the type argument of
    // Load and LoadAsync.
    Class<Engine::Texture2D>(L, "Engine.Texture2D");
    Class<Engine::Prefab>(L, "Engine.Prefab");
    Class<Engine::AudioClip>(L, "Engine.AudioClip");
    Class<Packages::SpriteAsset>(L, "Engine.Sprite")
        .Property("texture", [](Packages::SpriteAsset& s) { return s.texture; })
        .Field("rect", &Packages::SpriteAsset::rect);
    Static(L, "Core.AssetsManager")
        .Function("GetSprite",
                  [](const std::string& atlas, const std::string& sprite) {
                      return AssetsManager::GetSprite(atlas, sprite);
                  })
        .Function("IsHasAsset", [](const std::string& name) { return AssetsManager::IsHasAsset(name); })
        // Load and LoadAsync take the asset type as a class table, after the path, as the
        // native non-generic LoadAsync does; without one they load a text asset.
        .Raw("Load", LoadAsset, {{"string", "table"}, "any"})
        .Function(
            "LoadTexture",
            [](const std::string& path) { return As<Engine::Texture2D>(AssetsManager::LoadObject(path)); })
        .Raw("LoadAsync", LoadAssetAsync, {{"string", "table", "function"}, ""})
        .Function("DownloadTexture",
                  [](const std::string& uid, const std::string& url,
                     std::function<void(std::shared_ptr<Engine::Texture2D>)> onCompleted) {
                      AssetsManager::DownloadTexture(uid, url, std::move(onCompleted));
                  })
        .Function("Unload",
                  [](const std::string& path, bool isImmediate) { AssetsManager::Unload(path, isImmediate); })
        .StaticProperty("RemoteJson", [] { return AssetsManager::RemoteJson(); })
        .StaticProperty("RemoteResVer", [] { return AssetsManager::RemoteResVer(); });
    // The signature that LoadAssetAsync and GetCfgGroup pass to ScriptDelegate::Make.
    Script::ScriptDelegate::Register<void(Script::ScriptObject)>();
    Static(L, "Core.ConfigManager")
        .Raw("GetCfg", GetCfg, {{"string", "table", "boolean"}, "table"})
        .Raw("GetCfgGroup", GetCfgGroup, {{"function", "table"}, ""})
        .Raw("GetCfgCount", GetCfgCount, {{"table"}, "integer"});
    // Languages cross to Lua as integers, so the numbers in the Enum list below must match the
    // values of the native LanguageType.
    Static(L, "Core.LanguageManager")
        .Function("ChangeLanguage",
                  [](int type) {
                      // Checked before the cast, which would turn a value such as 2 into an
                      // enumerator that names no language.
                      if (type != 0 && type != 1) throw std::invalid_argument("LanguageType must be 0 or 1");
                      LanguageManager::ChangeLanguage(static_cast<LanguageType>(type));
                  })
        .StaticProperty("Language", [] { return static_cast<int>(LanguageManager::Language()); })
        .StaticProperty(
            "IsDefault", [] { return LanguageManager::IsDefault(); },
            [](bool value) { LanguageManager::IsDefault(value); })
        .Function("GetLanguageText",
                  [](const std::string& key) { return LanguageManager::GetLanguageText(key); })
        .Enum("LanguageType", {{"Chinese", 0}, {"English", 1}});
    // These forward their arguments unchanged, including the key the script supplies. The read and
    // write calls hand back FileHelper's result, and DeleteDir returns nothing.
    Static(L, "Core.FileHelper")
        .Function("ReadDecryptFile",
                  [](const std::string& fileName, const std::string& key) {
                      return FileHelper::ReadDecryptFile(fileName, key);
                  })
        .Function("WriteDecryptFile",
                  [](const std::string& fileName, const std::string& json, const std::string& key) {
                      return FileHelper::WriteDecryptFile(fileName, json, key);
                  })
        .Function("DeleteDir", [](const std::string& dirName) { FileHelper::DeleteDir(dirName); });
}

}  // namespace Core
