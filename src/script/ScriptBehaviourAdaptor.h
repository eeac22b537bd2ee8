#pragma once
// ScriptBehaviourAdaptor: the engine behaviour that stands for a script behaviour.
//
// Added by the component redirection (go:AddComponent(ScriptClass)): the adaptor and a new
// script object of the class are linked to each other (the object gets gameObject,
// transform and behaviour fields), then Create() runs the class's creation method "Awake"
// once. The engine's Start and Update are forwarded to the class's "Start" and "Update"
// (instance methods without parameters), each looked up once by name at linking and cached;
// no other engine callback reaches script behaviours. A script error in any of them is
// logged with its traceback and the frame goes on. Main thread only.
#include <string>

#include "engine/Behaviour.h"
#include "script/ScriptValue.h"

namespace Script {

class ScriptBehaviourAdaptor final : public Engine::Behaviour {
public:
    // instance: the script object (table) whose class has the methods.
    void Link(const ScriptRef& instance);
    void Create();
    // Looks Awake, Start and Update up again in the object's class (after a script reload
    // replaced the class's methods); the object and its fields stay as they are.
    void RefreshMethods();
    const ScriptRef& Instance() const { return m_instance; }
    const std::string& ClassName() const { return m_className; }

    void Start() override;
    void Update() override;

private:
    void CallMethod(const ScriptRef& method, const char* name);
    ScriptRef m_instance;
    ScriptRef m_awake, m_start, m_update;
    std::string m_className;
    bool m_created = false;
};

}  // namespace Script
