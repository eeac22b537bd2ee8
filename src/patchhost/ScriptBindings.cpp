/*
 * Exposes the object pool's class-level operations to Lua under the name Core.SceneObjectPool.
 * Adding the binder to the table at start-up binds nothing by itself: the bindings are made when
 * the binder is called with a Lua state. The entries are thin lambdas that forward to the pool,
 * and those that start a task hand it to ScriptAsync::FromTask so that the script gets an
 * asynchronous result.
 */
#include "patchhost/ScriptBindings.h"

#include <sstream>

#include "app/ScriptBindingTable.h"
#include "patchhost/SceneObjectPool.h"
#include "script/Binding.h"
#include "script/ScriptAsync.h"

namespace Core {

void RegisterContentFrontScriptBindings(lua_State* L) {
    // The callback form of GetAsync below takes this signature, so its delegate type is registered
    // before the class is bound.
    Script::ScriptDelegate::Register<void(Engine::GameObject*)>();
    Script::Bind::Static(L, "Core.SceneObjectPool")
        .Function("Get", [](const std::string& path,
                            Engine::Transform* parent) { return SceneObjectPool::Get(path, parent); })
        .Overloads(
            "GetAsync",
            [](const std::string& path, Engine::Transform* parent) {
                return Script::ScriptAsync::FromTask(SceneObjectPool::GetAsync(path, parent));
            },
            [](const std::string& path, std::function<void(Engine::GameObject*)> callback,
               Engine::Transform* parent) { SceneObjectPool::GetAsync(path, std::move(callback), parent); })
        .Function("Put",
                  [](const std::string& path, Engine::GameObject* go) { SceneObjectPool::Put(path, go); })
        .Function("ClearPool", [](const std::string& path) { return SceneObjectPool::ClearPool(path); })
        .Function("Cache",
                  [](const std::string& path, int count) {
                      // Cache takes its path by value, so the task owns a copy that outlasts this
                      // lambda's reference.
                      return Script::ScriptAsync::FromTask(SceneObjectPool::Cache(path, count));
                  })
        .Function("BuildProfilerInfo",
                  [] {
                      // The pool writes to a stream; the script receives the finished text.
                      std::ostringstream builder;
                      SceneObjectPool::BuildProfilerInfo(builder);
                      return builder.str();
                  })
        .StaticProperty("Root", [] { return SceneObjectPool::Root(); });
}

void AddContentFrontScriptBindings() {
    ScriptBindingTable::AddBinder(&RegisterContentFrontScriptBindings);
}

}  // namespace Core
