#pragma once
// SceneObjectPool: pooled instances of template objects from the packages, one pool per
// template location. The behaviour sits on one scene object, which becomes the hidden root
// (deactivated, so parked instances are hidden without touching their own active state); the
// pools and operations are class-level.
//
//   Engine::GameObject* go = Core::SceneObjectPool::Get("Prefab/UI/LoginPanel", parent);
//   Core::SceneObjectPool::Put("Prefab/UI/LoginPanel", go);
//   Core::SceneObjectPool::ClearPool("Prefab/UI/LoginPanel");   // destroys parked ones, releases the
//   template
//
// RefCount counts instances out (taken minus put back; Cache's do not count). ClearPool clears
// even with instances out (with a warning); those stay alive and find no pool when put back.
// The template's asset is held (through AssetsManager) from the pool's creation to ClearPool.
// Two asynchronous requests that both load a new location's template use the pool registered
// first. Template not found: the error "get go error: " + location and no pool. Main thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "async/Task.h"
#include "engine/Behaviour.h"
#include "engine/Object.h"

namespace Engine {
class GameObject;
class Prefab;
class Transform;
}  // namespace Engine

namespace Core {

class SceneObjectPool : public Engine::Behaviour {
public:
    class PoolInfo {
    public:
        PoolInfo(std::string localPath, std::shared_ptr<Engine::Prefab> template_);
        std::int32_t RefCount = 0;
        std::string localPath;
        std::shared_ptr<Engine::Prefab> template_;

        std::int32_t Count() const { return static_cast<std::int32_t>(_insQueue.size()); }
        Engine::GameObject* GetInstances();
        void PutInstances(Engine::GameObject* go);
        void CacheInstantiate();
        void Clear();

    private:
        std::deque<Engine::Ref<Engine::GameObject>> _insQueue;
    };

    static Engine::GameObject* Get(const std::string& localPath, Engine::Transform* parent);
    static Async::Task<Engine::GameObject*> GetAsync(std::string localPath, Engine::Transform* parent);
    static void GetAsync(const std::string& localPath, std::function<void(Engine::GameObject*)> callback,
                         Engine::Transform* parent);
    static void Put(const std::string& localPath, Engine::GameObject* go);
    static Async::Task<void> Cache(std::string localPath, int count);
    static bool ClearPool(const std::string& localPath);
    static void CheckClearPool();
    static void BuildProfilerInfo(std::ostringstream& builder);
    static Async::Task<PoolInfo*> GetOrCreatePoolAsync(std::string localPath);
    static Engine::Transform* Root();
    static PoolInfo* FindPool(const std::string& localPath);  // null when there is none

    void Awake() override;
};

}  // namespace Core
