/*
 * Runs the lifecycle callbacks of behaviours and steps their coroutines. Attaching a behaviour,
 * activating its object or destroying it leads into Lifecycle, where flags on the behaviour decide
 * which callbacks are still owed and Invoke keeps an exception from leaving the callback. Routines
 * sit in a list in the shared World: StartCoroutine runs one to its first yield, ResumeRoutines
 * advances those that are due, and stopping one only marks it done until a resume pass erases it.
 * ProcessPendingDestroy drains the World's queue of objects to destroy.
 */
#include "engine/Behaviour.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/detail/Internal.h"
#include "engine/detail/World.h"

namespace Engine {

namespace {
template <class Fn>
void Guarded(Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Debug::LogException(e);
    } catch (...) {
        Debug::LogError("unknown exception in a behaviour");
    }
}
}  // namespace

Behaviour::Behaviour() = default;
Behaviour::~Behaviour() = default;

bool Behaviour::isActiveAndEnabled() const {
    return m_enabled && m_gameObject && m_gameObject->activeInHierarchy() && !IsDestroyed();
}

void Behaviour::SetEnabled(bool value) {
    if (m_enabled == value) return;
    m_enabled = value;
    // Before Awake, or while the object is inactive, only the flag is stored; CallEnable reads it
    // when the object becomes active.
    if (!m_gameObject || !m_gameObject->activeInHierarchy() || !m_awakened) return;
    if (value && !m_enabledCalled) {
        // Set before the call, so an OnEnable that disables its own behaviour still gets the
        // matching OnDisable.
        m_enabledCalled = true;
        Lifecycle::Invoke(this, &Behaviour::OnEnable);
    } else if (!value && m_enabledCalled) {
        m_enabledCalled = false;
        Lifecycle::Invoke(this, &Behaviour::OnDisable);
    }
}

// ---- routines ----

bool Coroutine::IsRunning() const {
    auto state = m_state.lock();
    return state && !state->done;
}

namespace {
// Runs a routine to its next yield; marks it done when it returns, throws or was stopped.
void Advance(RoutineState& r) {
    r.running = true;
    r.handle.resume();
    r.running = false;
    auto& promise = r.handle.promise();
    // An exception inside the routine is kept in its promise; it is rethrown here only to learn
    // its type for the log, and the routine then counts as done.
    if (promise.error) {
        try {
            std::rethrow_exception(promise.error);
        } catch (const std::exception& e) {
            Debug::LogException(e);
        } catch (...) {
            Debug::LogError("unknown exception in a routine");
        }
        r.done = true;
    }
    if (r.handle.done()) r.done = true;
    // Also reached when the routine stopped itself during this step: it runs on to its next yield,
    // and that yield's wait is dropped.
    if (r.done) return;
    r.wait = std::move(promise.wait);
    r.yieldedFrame = Time::frameCount();
    // Delays become absolute times once, at the yield: 0.5 seconds yielded at time 2.0 gives
    // waitUntil 2.5. The realtime variant uses the other clock, so IsDue must compare each with
    // its own.
    if (auto* s = std::get_if<WaitForSeconds>(&r.wait)) r.waitUntil = Time::time() + s->seconds;
    if (auto* s = std::get_if<WaitForSecondsRealtime>(&r.wait))
        r.waitUntil = Time::realtimeSinceStartup() + s->seconds;
}

// The end-of-frame pass takes only WaitForEndOfFrame, and the normal pass takes everything else.
// In the normal pass a routine that yielded in frame 10 is not due before frame 11, even with a
// zero delay or a condition that is already true.
bool IsDue(const RoutineState& r, bool endOfFrame) {
    const bool eofWait = std::holds_alternative<WaitForEndOfFrame>(r.wait);
    if (endOfFrame) return eofWait;
    if (eofWait) return false;
    if (Time::frameCount() <= r.yieldedFrame) return false;
    return std::visit(
        [&](const auto& w) -> bool {
            using W = std::decay_t<decltype(w)>;
            if constexpr (std::is_same_v<W, WaitForNextFrame>) return true;
            if constexpr (std::is_same_v<W, WaitForSeconds>) return Time::time() >= r.waitUntil;
            if constexpr (std::is_same_v<W, WaitForSecondsRealtime>)
                return Time::realtimeSinceStartup() >= r.waitUntil;
            // An empty predicate counts as met, so such a routine goes on in the next frame
            // instead of waiting forever.
            if constexpr (std::is_same_v<W, WaitUntil>) return !w.predicate || w.predicate();
            if constexpr (std::is_same_v<W, Coroutine>) return !w.IsRunning();
            return false;
        },
        r.wait);
}
}  // namespace

Coroutine Behaviour::StartCoroutine(Routine routine) {
    auto handle = routine.Release();
    if (!handle) return {};
    auto state = std::make_shared<RoutineState>();
    state->handle = handle;
    state->owner = this;
    if (!m_gameObject || !m_gameObject->activeInHierarchy() || IsDestroyed()) {
        Debug::LogWarning("Coroutine couldn't be started because the game object '" +
                          (m_gameObject ? m_gameObject->name() : std::string()) + "' is inactive!");
        return {};
    }
    // Listed before its first step, so StopAllCoroutines called from inside that step finds it. A
    // routine that never yields is already done when the handle is returned.
    GetWorld().routines.push_back(state);
    Advance(*state);
    return Coroutine(state);
}

void Behaviour::StopCoroutine(const Coroutine& coroutine) {
    auto state = coroutine.State().lock();
    if (state && state->owner == this) state->done = true;
}

void Behaviour::StopAllCoroutines() {
    Lifecycle::StopRoutinesOf(this);
}

void Lifecycle::StopRoutinesOf(Behaviour* b) {
    for (auto& r : GetWorld().routines)
        if (r->owner == b) r->done = true;
}

void Lifecycle::ResumeRoutines(bool endOfFrame) {
    World& world = GetWorld();
    // The count is taken up front: routines started during this pass have already run to their
    // first yield and wait for a later pass. Access is by index because a start can reallocate the
    // vector.
    const size_t count = world.routines.size();
    for (size_t i = 0; i < count && i < world.routines.size(); ++i) {
        auto r = world.routines[i];  // keep alive while it runs
        if (r->done || !IsDue(*r, endOfFrame)) continue;
        if (endOfFrame) r->yieldedFrame = Time::frameCount();
        Advance(*r);
    }
    // Finished and stopped routines leave the list here; one that is still running is kept for a
    // later pass.
    std::erase_if(world.routines, [](const auto& r) { return r->done && !r->running; });
}

// ---- lifecycle ----

void Lifecycle::Invoke(Behaviour* b, void (Behaviour::*method)()) {
    Guarded([&] { (b->*method)(); });
}

void Lifecycle::CallEnable(Behaviour* b) {
    if (!b->m_enabled || b->m_enabledCalled) return;
    b->m_enabledCalled = true;
    Invoke(b, &Behaviour::OnEnable);
}
void Lifecycle::CallDisable(Behaviour* b) {
    if (!b->m_enabledCalled) return;
    b->m_enabledCalled = false;
    Invoke(b, &Behaviour::OnDisable);
}
void Lifecycle::CallAwake(Behaviour* b) {
    if (b->m_awakened) return;
    b->m_awakened = true;
    Invoke(b, &Behaviour::Awake);
}
bool Lifecycle::IsStarted(Behaviour* b) {
    return b->m_started;
}
void Lifecycle::RunStart(Behaviour* b) {
    // Set before the call, so a Start that throws still counts as started.
    b->m_started = true;
    Invoke(b, &Behaviour::Start);
}
void Lifecycle::ActivateLoaded(GameObject* go) {
    // Clearing the cached state makes RefreshActivation see a change for an active object, and so
    // run the Awake and OnEnable calls held back during loading.
    go->m_activeInHierarchy = false;
    RefreshActivation(go);
}
void Lifecycle::MarkDestroyedTree(GameObject* go) {
    go->m_destroyed = true;
    for (const auto& c : go->m_components)
        c->m_destroyed = true;
}

void Lifecycle::OnAttached(Behaviour* b) {
    World& world = GetWorld();
    if (!b->m_registered) {
        b->m_registered = true;
        world.behaviours.push_back(b);
    }
    // While a document loads, Awake waits until the object is activated, so it does not run on a
    // half-built object.
    if (world.loadingDepth > 0) return;
    GameObject* go = b->gameObject();
    if (!go->activeInHierarchy()) return;
    CallAwake(b);
    // Awake may have destroyed the behaviour or deactivated its object; OnEnable is then skipped.
    if (!b->IsDestroyed() && go->activeInHierarchy()) CallEnable(b);
}

// Works out the active state from the object's own flag and its parent's cached state, then passes
// a change down the tree, parent before children. With no change it returns at once: setting a
// child active under an inactive parent runs no callbacks, and they come when the parent is
// activated.
void Lifecycle::RefreshActivation(GameObject* go) {
    Transform* parent = go->transform()->parent();
    const bool active = go->m_activeSelf && (!parent || parent->gameObject()->m_activeInHierarchy);
    if (active == go->m_activeInHierarchy) return;
    go->m_activeInHierarchy = active;
    // Components may be added by the callbacks: walk a copy.
    const auto components = go->m_components;
    for (const auto& c : components) {
        auto* b = dynamic_cast<Behaviour*>(c.get());
        if (!b || b->IsDestroyed()) continue;
        if (active) {
            CallAwake(b);
            if (go->m_activeInHierarchy) CallEnable(b);
        } else {
            CallDisable(b);
            StopRoutinesOf(b);
        }
    }
    const auto children = go->transform()->m_children;
    for (Transform* child : children)
        RefreshActivation(child->gameObject());
}

void Lifecycle::DestroyNow(Object* object) {
    World& world = GetWorld();
    if (object->m_destroyed) return;
    if (auto* go = dynamic_cast<GameObject*>(object)) {
        // Erasing the entry from world.objects below may drop the last other reference, so this
        // one keeps the object valid until the function returns.
        auto keepAlive = std::static_pointer_cast<GameObject>(go->shared_from_this());
        // A copy, because each destroyed child erases itself from this object's child list.
        const auto children = go->transform()->m_children;
        for (Transform* child : children)
            DestroyNow(child->gameObject());
        for (const auto& c : go->m_components) {
            if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && !c->m_destroyed) {
                CallDisable(b);
                StopRoutinesOf(b);
                // OnDestroy pairs with Awake: a behaviour whose object was never active gets
                // neither.
                if (b->m_awakened) Invoke(b, &Behaviour::OnDestroy);
            }
        }
        for (const auto& c : go->m_components)
            c->m_destroyed = true;
        // The flags are set after the callbacks, so OnDisable and OnDestroy still see an object
        // that is not marked destroyed.
        go->m_destroyed = true;
        if (Transform* parent = go->transform()->parent()) {
            std::erase(parent->m_children, go->transform());
            go->transform()->m_parent = nullptr;
        }
        // Entries are set to null rather than erased, so the positions of the other behaviours do
        // not shift.
        for (auto& b : world.behaviours)
            if (b && b->gameObject() == go) b = nullptr;
        std::erase_if(world.objects, [go](const auto& o) { return o.get() == go; });
        return;
    }
    if (auto* c = dynamic_cast<Component*>(object)) {
        auto keepAlive = c->shared_from_this();
        if (auto* b = dynamic_cast<Behaviour*>(c)) {
            CallDisable(b);
            StopRoutinesOf(b);
            if (b->m_awakened) Invoke(b, &Behaviour::OnDestroy);
            for (auto& entry : world.behaviours)
                if (entry == b) entry = nullptr;
        }
        c->m_destroyed = true;
        if (GameObject* go = c->gameObject())
            std::erase_if(go->m_components, [c](const auto& p) { return p.get() == c; });
    }
}

void Lifecycle::ProcessPendingDestroy() {
    World& world = GetWorld();
    // OnDestroy may destroy more objects: those go in the same pass.
    while (!world.pendingDestroy.empty()) {
        // The batch is moved out first, so that objects queued by callbacks land in the World's
        // list and not in the one being walked. An object queued twice is skipped by DestroyNow's
        // destroyed check.
        auto pending = std::move(world.pendingDestroy);
        world.pendingDestroy.clear();
        for (auto& object : pending)
            DestroyNow(object.get());
    }
}

namespace Detail {
// These functions forward to Lifecycle, which as a friend of Behaviour and GameObject can reach
// their private state.
bool IsStarted(Behaviour* b) {
    return Lifecycle::IsStarted(b);
}
void RunStart(Behaviour* b) {
    Lifecycle::RunStart(b);
}
void MarkDestroyedTree(GameObject* go) {
    Lifecycle::MarkDestroyedTree(go);
}
}  // namespace Detail

}  // namespace Engine
