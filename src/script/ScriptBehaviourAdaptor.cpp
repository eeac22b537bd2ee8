/*
 * Binds a script object to an engine behaviour and forwards the behaviour's life-cycle calls to
 * it. Link stores the object, writes the engine references into it and fills the method slots;
 * Create, Start and Update go through CallMethod, which skips an empty slot. Link has to come
 * before Create, since a Create without cached methods uses up the single Awake.
 */
#include "script/ScriptBehaviourAdaptor.h"

#include "script/ObjectHandle.h"
#include "script/ScriptClass.h"
#include "script/ScriptDomain.h"

namespace Script {

void ScriptBehaviourAdaptor::Link(const ScriptRef& instance) {
    m_instance = instance;
    lua_State* L = instance.State();
    if (!L) {
        return;
    }
    const int top = lua_gettop(L);
    instance.Push(L);
    const int object = lua_gettop(L);
    m_className = ScriptClass::FullName(L, object);
    PushObject<Engine::GameObject>(L, gameObject());
    lua_setfield(L, object, "gameObject");
    PushObject<Engine::Transform>(L, transform());
    lua_setfield(L, object, "transform");
    PushObject<ScriptBehaviourAdaptor>(L, this);
    lua_setfield(L, object, "behaviour");
    lua_settop(L, top);
    RefreshMethods();
}

void ScriptBehaviourAdaptor::RefreshMethods() {
    lua_State* L = m_instance.State();
    if (!L) {
        return;
    }
    const int top = lua_gettop(L);
    m_instance.Push(L);
    const int object = lua_gettop(L);
    // Emptied first, so a method that the class no longer has stops being called instead of
    // running its old version.
    m_awake = m_start = m_update = ScriptRef();
    if (ScriptClass::PushClassOf(L, object)) {
        const int cls = lua_gettop(L);
        auto cache = [&](const char* name, ScriptRef& slot) {
            // A match is left on the stack, so both branches pop it; a static one is dropped
            // because CallMethod passes the object as self.
            if (auto info = ScriptClass::FindMethod(L, cls, name, 0); info && !info->isStatic) {
                slot = ScriptRef::FromStack(L, -1);
                lua_pop(L, 1);
            } else if (info) {
                lua_pop(L, 1);
            }
        };
        cache("Awake", m_awake);
        cache("Start", m_start);
        cache("Update", m_update);
    }
    lua_settop(L, top);
}

void ScriptBehaviourAdaptor::Create() {
    if (m_created) {
        return;
    }
    // Set before the call, so an Awake that fails or leads back here does not run twice.
    m_created = true;
    CallMethod(m_awake, "Awake");
}

void ScriptBehaviourAdaptor::Start() {
    CallMethod(m_start, "Start");
}

void ScriptBehaviourAdaptor::Update() {
    CallMethod(m_update, "Update");
}

void ScriptBehaviourAdaptor::CallMethod(const ScriptRef& method, const char* name) {
    lua_State* L = method.State();
    if (!L) {
        return;
    }
    method.Push(L);
    m_instance.Push(L);
    ScriptDomain::CallLogged(L, 1, 0, m_className + "." + name);
}

}  // namespace Script
