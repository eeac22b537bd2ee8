#pragma once
// Object: base of everything the engine owns (game objects and their components).
// The engine owns objects; code keeps Ref<T> handles, which read null once the object has
// been destroyed. Destroy() is deferred to the end of the frame.
#include <memory>
#include <string>
#include <vector>

namespace Engine {

class GameObject;

class Object : public std::enable_shared_from_this<Object> {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    int GetInstanceID() const { return m_instanceId; }
    // Destroyed objects read as null through Ref<T>; a pending destruction does not.
    bool IsDestroyed() const { return m_destroyed; }

    // Deferred destruction at the end of the current frame (or of the next frame when called
    // after the destruction stage). Null is ignored.
    static void Destroy(Object* object);
    // Keeps a game object's root across single-mode scene loads.
    static void DontDestroyOnLoad(Object* object);

    template <class T>
    static T* FindObjectOfType(bool includeInactive = false);
    template <class T>
    static std::vector<T*> FindObjectsOfType(bool includeInactive = false);

protected:
    friend class GameObject;
    friend struct Lifecycle;
    bool m_destroyed = false;
    bool m_destroyPending = false;

private:
    int m_instanceId;
};

// Weak handle to an engine object.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) {
        if (object) m_ptr = std::static_pointer_cast<T>(static_cast<Object*>(object)->shared_from_this());
    }
    T* Get() const {
        auto locked = m_ptr.lock();
        return (locked && !static_cast<const Object*>(locked.get())->IsDestroyed()) ? locked.get() : nullptr;
    }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    void Reset() { m_ptr.reset(); }

private:
    std::weak_ptr<T> m_ptr;
};

namespace Detail {
std::vector<GameObject*> AllGameObjects();  // creation order, destroyed ones left out
}

}  // namespace Engine
