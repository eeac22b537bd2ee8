#pragma once
// Behaviour: a component with the engine's lifecycle.
//
// Awake runs once when the object first becomes active; OnEnable/OnDisable follow the
// enabled flag and the object's active state; Start runs before the first Update; OnDestroy
// runs when the object (or the behaviour) is destroyed at the end of the frame, if Awake ran.
// An exception thrown by a lifecycle method is caught and logged; the frame goes on.
#include <memory>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Routine.h"

namespace Engine {

class Behaviour : public Component {
public:
    Behaviour();
    ~Behaviour() override;

    bool enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    bool isActiveAndEnabled() const;

    Coroutine StartCoroutine(Routine routine);
    void StopCoroutine(const Coroutine& coroutine);
    void StopAllCoroutines();

    // Lifecycle, called by the engine.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnGUI() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*pauseStatus*/) {}
    virtual void OnApplicationFocus(bool /*hasFocus*/) {}
    virtual void OnApplicationQuit() {}
    // A function called by name (GameObject::SendMessage); true when this behaviour has it.
    virtual bool OnMessage(std::string_view /*method*/) { return false; }

private:
    friend struct Lifecycle;
    bool m_enabled = true;
    bool m_awakened = false;
    bool m_started = false;
    bool m_enabledCalled = false;  // OnEnable ran and OnDisable has not
    bool m_registered = false;
};

}  // namespace Engine
