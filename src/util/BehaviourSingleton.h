#pragma once
// BehaviourSingleton<T>: a behaviour type with one instance for the whole run.
//
//   class BugReporter : public Core::BehaviourSingleton<BugReporter> { ... };
//   BugReporter::Ins()->ClearLogs();
//
// Ins() returns the stored instance; when there is none (or it was destroyed) it takes the
// first active T in the loaded scenes, and failing that creates a scene object named after
// T's class and adds a T. The instance's object is kept across scene loads. Main thread only.
// The stored handle is weak, so an engine reset (which destroys every object) clears it.
#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "util/TypeName.h"

namespace Core {

template <class T>
class BehaviourSingleton : public Engine::Behaviour {
public:
    static T* Ins() {
        T* instance = _ins.Get();
        if (!instance) {
            instance = Engine::Object::FindObjectOfType<T>();
            if (!instance) {
                Engine::GameObject* owner = Engine::GameObject::Create(ClassTypeName<T>());
                instance = owner->AddComponent<T>();
            }
            _ins = Engine::Ref<T>(instance);
        }
        Engine::Object::DontDestroyOnLoad(instance->gameObject());
        return instance;
    }

private:
    static inline Engine::Ref<T> _ins;
};

}  // namespace Core
