#include "patchhost/SceneObjectPool.h"

#include <typeindex>

#include "async/Await.h"
#include "content/AssetsManager.h"
#include "core/Logger.h"
#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/ServiceState.h"
#include "engine/Transform.h"
#include "ui/UIHelper.h"

namespace Core {

namespace {

struct PoolState {
    // _poolInfoDic, in registration order (BuildProfilerInfo and CheckClearPool walk it so).
    std::vector<std::unique_ptr<SceneObjectPool::PoolInfo>> pools;
    Engine::Ref<Engine::Transform> root;
};
Engine::ServiceState<PoolState> s_state;

SceneObjectPool::PoolInfo* Register(const std::string& localPath, std::shared_ptr<Engine::Prefab> template_) {
    if (auto* existing = SceneObjectPool::FindPool(localPath)) {
        return existing;
    }
    auto& pools = s_state.Get().pools;
    pools.push_back(std::make_unique<SceneObjectPool::PoolInfo>(localPath, std::move(template_)));
    return pools.back().get();
}

Engine::GameObject* Place(Engine::GameObject* go, Engine::Transform* parent) {
    UIHelper::SetParent(go, parent ? parent->gameObject() : nullptr);
    return go;
}

void LogNotFound(const std::string& localPath) {
    Logger::LogError("get go error: " + localPath);
}

}  // namespace

SceneObjectPool::PoolInfo::PoolInfo(std::string path, std::shared_ptr<Engine::Prefab> templateObject)
    : localPath(std::move(path)), template_(std::move(templateObject)) {}

Engine::GameObject* SceneObjectPool::PoolInfo::GetInstances() {
    Engine::GameObject* go = nullptr;
    while (!go && !_insQueue.empty()) {
        go = _insQueue.front().Get();  // an instance destroyed while parked is skipped
        _insQueue.pop_front();
    }
    if (!go) {
        go = template_->Instantiate();
    }
    ++RefCount;
    return go;
}

void SceneObjectPool::PoolInfo::PutInstances(Engine::GameObject* go) {
    --RefCount;
    _insQueue.emplace_back(go);
}

void SceneObjectPool::PoolInfo::CacheInstantiate() {
    if (Engine::GameObject* go = template_->Instantiate(Root())) {
        _insQueue.emplace_back(go);
    }
}

void SceneObjectPool::PoolInfo::Clear() {
    if (RefCount > 0) {
        Logger::LogWarning("清除Pool: " + localPath + " 还没 " + std::to_string(RefCount) +
                           " 个引用没有回收");
    }
    for (auto& ref : _insQueue) {
        if (Engine::GameObject* go = ref.Get()) {
            Engine::Object::Destroy(go);
        }
    }
    _insQueue.clear();
    template_.reset();
    AssetsManager::Unload(localPath, true);
}

void SceneObjectPool::Awake() {
    s_state.Get().root = Engine::Ref<Engine::Transform>(transform());
    gameObject()->SetActive(false);
}

Engine::Transform* SceneObjectPool::Root() {
    return s_state.Get().root.Get();
}

SceneObjectPool::PoolInfo* SceneObjectPool::FindPool(const std::string& localPath) {
    for (auto& pool : s_state.Get().pools) {
        if (pool->localPath == localPath) {
            return pool.get();
        }
    }
    return nullptr;
}

Engine::GameObject* SceneObjectPool::Get(const std::string& localPath, Engine::Transform* parent) {
    PoolInfo* pool = FindPool(localPath);
    if (!pool) {
        auto template_ = AssetsManager::Load<Engine::Prefab>(localPath);
        if (!template_) {
            LogNotFound(localPath);
            return nullptr;
        }
        pool = Register(localPath, std::move(template_));
    }
    Engine::GameObject* go = pool->GetInstances();
    return go ? Place(go, parent) : nullptr;
}

void SceneObjectPool::GetAsync(const std::string& localPath,
                               std::function<void(Engine::GameObject*)> callback, Engine::Transform* parent) {
    if (PoolInfo* pool = FindPool(localPath)) {
        Engine::GameObject* go = pool->GetInstances();
        if (go) {
            Place(go, parent);
        }
        if (callback) {
            callback(go);
        }
        return;
    }
    Engine::Ref<Engine::Transform> parentRef(parent);
    const bool hadParent = parent != nullptr;
    AssetsManager::LoadAsync(localPath, std::type_index(typeid(Engine::Prefab)),
                             [localPath, callback = std::move(callback), parentRef,
                              hadParent](const std::shared_ptr<Engine::Asset>& asset) {
                                 auto template_ = std::dynamic_pointer_cast<Engine::Prefab>(asset);
                                 if (!template_) {
                                     LogNotFound(localPath);
                                     return;
                                 }
                                 PoolInfo* pool = Register(localPath, std::move(template_));
                                 Engine::GameObject* go = pool->GetInstances();
                                 // A parent destroyed meanwhile leaves the object at the scene root.
                                 if (go) {
                                     Place(go, hadParent ? parentRef.Get() : nullptr);
                                 }
                                 if (callback) {
                                     callback(go);
                                 }
                             });
}

Async::Task<SceneObjectPool::PoolInfo*> SceneObjectPool::GetOrCreatePoolAsync(std::string localPath) {
    if (PoolInfo* pool = FindPool(localPath)) {
        co_return pool;
    }
    auto template_ = co_await AssetsManager::LoadAsync<Engine::Prefab>(localPath);
    if (!template_) {
        LogNotFound(localPath);
        co_return nullptr;
    }
    co_return Register(localPath, std::move(template_));
}

Async::Task<Engine::GameObject*> SceneObjectPool::GetAsync(std::string localPath, Engine::Transform* parent) {
    Engine::Ref<Engine::Transform> parentRef(parent);
    PoolInfo* pool = co_await GetOrCreatePoolAsync(std::move(localPath));
    if (!pool) {
        co_return nullptr;
    }
    Engine::GameObject* go = pool->GetInstances();
    if (go) {
        Place(go, parent ? parentRef.Get() : nullptr);
    }
    co_return go;
}

Async::Task<void> SceneObjectPool::Cache(std::string localPath, int count) {
    PoolInfo* pool = co_await GetOrCreatePoolAsync(localPath);
    if (!pool) {
        co_return;
    }
    for (int i = 0; i < count; ++i) {
        // The pool may be cleared between frames.
        if (!(pool = FindPool(localPath))) {
            co_return;
        }
        pool->CacheInstantiate();
        co_await Async::NextFrame();
    }
}

void SceneObjectPool::Put(const std::string& localPath, Engine::GameObject* go) {
    PoolInfo* pool = FindPool(localPath);
    if (!pool) {
        Logger::LogWarning(" Not Found Pool :" + localPath);
    }
    if (!go) {
        return;
    }
    go->transform()->SetParent(Root(), true);
    if (pool) {
        pool->PutInstances(go);
    }
}

bool SceneObjectPool::ClearPool(const std::string& localPath) {
    auto& pools = s_state.Get().pools;
    for (auto it = pools.begin(); it != pools.end(); ++it) {
        if ((*it)->localPath != localPath) {
            continue;
        }
        std::unique_ptr<PoolInfo> pool = std::move(*it);
        pools.erase(it);
        pool->Clear();
        return true;
    }
    Logger::LogWarning(" Not Found Pool :" + localPath);
    return false;
}

void SceneObjectPool::CheckClearPool() {
    std::vector<std::string> idle;
    for (auto& pool : s_state.Get().pools) {
        if (pool->RefCount <= 0) {
            idle.push_back(pool->localPath);
        }
    }
    for (const auto& path : idle) {
        ClearPool(path);
    }
}

void SceneObjectPool::BuildProfilerInfo(std::ostringstream& builder) {
    for (auto& pool : s_state.Get().pools) {
        builder << pool->localPath << "   RefCount:" << pool->RefCount << " PoolCount:" << pool->Count()
                << "\n";
    }
}

}  // namespace Core
