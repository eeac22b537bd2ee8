/*
 * Builds game objects from JSON scene documents and keeps the list of loaded scenes. A scene load
 * is validated first, then built at once when no frame is running, or queued and built by a
 * Destroy-stage hook. Build and InstantiateDocumentObject both go through BuildNode, which creates
 * a node and its children while the world's loadingDepth is raised. Links between objects are
 * resolved once the nodes exist, and only then are the finished roots activated. Scene-loaded
 * listeners are called last.
 */
#include "engine/SceneManager.h"

#include <algorithm>

#include "engine/Behaviour.h"
#include "engine/ComponentRegistry.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "engine/SceneReader.h"
#include "engine/ServiceState.h"
#include "engine/detail/World.h"

namespace Engine {

namespace {
// Owns a copy of the document, because the caller's may be gone by the time the queue is worked
// off.
struct PendingLoad {
    std::string name;
    Json document;
    LoadSceneMode mode;
};

struct SceneState {
    Scene active{0, "Untitled", true};
    // Handle 0 belongs to the "Untitled" scene that is active from the start, and -1 is
    // DontDestroyOnLoadHandle, so built scenes count up from 1.
    int nextHandle = 1;
    std::vector<Scene> loaded{Scene{0, "Untitled", true}};
    std::function<std::optional<Json>(const std::string&)> source;
    std::vector<std::pair<int, std::function<void(const Scene&, LoadSceneMode)>>> listeners;
    int nextListenerId = 1;
    std::vector<PendingLoad> pending;
    int hookId = 0;
};
ServiceState<SceneState> s_scenes;

GameObject* BuildNode(const Json& node, GameObject* parent, const std::string& parentPath,
                      SceneReader& reader);

bool Fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

void Build(const std::string& name, const Json& document, LoadSceneMode mode) {
    auto& s = s_scenes.Get();
    World& world = GetWorld();
    if (mode == LoadSceneMode::Single) {
        // The roots are gathered first, so the walk over the objects has finished before
        // DestroyNow starts to change them. Children are not listed; they go with their root.
        std::vector<GameObject*> doomed;
        for (GameObject* go : Detail::AllGameObjects())
            if (!go->transform()->parent() && go->scene() != SceneManager::DontDestroyOnLoadHandle)
                doomed.push_back(go);
        for (GameObject* go : doomed)
            Lifecycle::DestroyNow(go);
        s.loaded.clear();
    }
    Scene scene{s.nextHandle++, name, true};
    s.loaded.push_back(scene);
    // Set before any node is built, so code that asks for the active scene during the build gets
    // the new one. An additive load becomes the active scene too.
    s.active = scene;

    SceneReader reader(name);
    std::vector<GameObject*> roots;
    // A depth above zero tells a nested InstantiateDocumentObject that an outer build is under
    // way, so it leaves activation to that build.
    world.loadingDepth++;
    for (const auto& node : document["objects"])
        roots.push_back(BuildNode(node, nullptr, "", reader));
    // Has to wait for the full tree, since a component may refer to an object that stands later in
    // the document. Activation follows so that behaviours wake with their links in place.
    reader.ResolveLinks();
    world.loadingDepth--;
    for (GameObject* go : roots)
        Lifecycle::ActivateLoaded(go);
    // Copied so that a listener may add or remove listeners during the loop. One removed this way
    // is still called for this scene.
    const auto listeners = s.listeners;
    for (const auto& [id, listener] : listeners) {
        try {
            listener(scene, mode);
        } catch (const std::exception& e) {
            Debug::LogException(e);
        }
    }
}

void ProcessPending() {
    auto& s = s_scenes.Get();
    // The test is repeated after each build, so a load requested by a listener or a new behaviour
    // during Build is handled in this same pass, in order of request.
    while (!s.pending.empty()) {
        PendingLoad load = std::move(s.pending.front());
        // Moved out and erased before Build, which may append to this vector and so invalidate a
        // reference into it.
        s.pending.erase(s.pending.begin());
        Build(load.name, load.document, load.mode);
    }
}

// True means that the document was accepted. Inside a frame the scene is not built yet when this
// returns.
bool Queue(const std::string& name, const Json& document, LoadSceneMode mode) {
    std::string error;
    if (!SceneManager::ValidateDocument(document, &error)) {
        Debug::LogError("Scene '" + name + "' is invalid: " + error);
        return false;
    }
    auto& s = s_scenes.Get();
    if (!GetWorld().inFrame) {
        Build(name, document, mode);
        return true;
    }
    // Added at the first deferred load and then kept, so later loads reuse it. Step runs Destroy
    // hooks after its own deferred destruction, which puts the build behind it.
    if (s.hookId == 0) s.hookId = Runtime::AddStageHook(FrameStage::Destroy, ProcessPending);
    s.pending.push_back({name, document, mode});
    return true;
}
}  // namespace

void SceneManager::SetSceneSource(std::function<std::optional<Json>(const std::string&)> source) {
    s_scenes.Get().source = std::move(source);
}

bool SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
    auto& s = s_scenes.Get();
    // A custom source replaces the resource lookup entirely: when it finds nothing, the load fails
    // without trying Resources.
    std::optional<Json> document = s.source ? s.source(name) : Resources::LoadJson("Scenes/" + name);
    if (!document) {
        Debug::LogError("Scene '" + name + "' couldn't be loaded: no such scene document");
        return false;
    }
    return Queue(name, *document, mode);
}

bool SceneManager::LoadSceneFromDocument(const std::string& name, const Json& document, LoadSceneMode mode) {
    return Queue(name, document, mode);
}

// Stops at the first problem and reports where it is, with a path that grows through the
// recursion, as in "objects[0].children[2].components[1]". Absent keys are accepted here, except a
// component's type, because BuildNode has defaults for them.
bool SceneManager::ValidateObjectNode(const Json& node, const std::string& where, std::string* error) {
    if (!node.is_object()) return Fail(error, where + ": an object must be a JSON object");
    if (node.contains("name") && !node["name"].is_string()) return Fail(error, where + ": name must be text");
    if (node.contains("active") && !node["active"].is_boolean())
        return Fail(error, where + ": active must be true or false");
    if (node.contains("components")) {
        const Json& components = node["components"];
        if (!components.is_array()) return Fail(error, where + ": components must be an array");
        for (size_t i = 0; i < components.size(); ++i) {
            const Json& c = components[i];
            const std::string at = where + ".components[" + std::to_string(i) + "]";
            // The order of the tests matters: operator[] on a const Json needs the key to exist,
            // so contains has to come before each lookup.
            if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
                return Fail(error, at + ": a component needs a text type");
            if (c.contains("fields") && !c["fields"].is_object())
                return Fail(error, at + ": fields must be an object");
        }
    }
    if (node.contains("transform") && !node["transform"].is_object())
        return Fail(error, where + ": transform must be an object");
    if (node.contains("children")) {
        const Json& children = node["children"];
        if (!children.is_array()) return Fail(error, where + ": children must be an array");
        for (size_t i = 0; i < children.size(); ++i)
            if (!ValidateObjectNode(children[i], where + ".children[" + std::to_string(i) + "]", error))
                return false;
    }
    return true;
}

bool SceneManager::ValidateDocument(const Json& document, std::string* error) {
    if (!document.is_object()) return Fail(error, "the document is not a JSON object");
    if (document.value("format", "") != "qov-scene") return Fail(error, "format is not \"qov-scene\"");
    // The integer test comes before get, so a text "1" is refused instead of throwing, and 1.0 is
    // refused as well.
    if (!document.contains("version") || !document["version"].is_number_integer() ||
        document["version"].get<int>() != 1)
        return Fail(error, "unsupported version (expected 1)");
    if (!document.contains("objects") || !document["objects"].is_array())
        return Fail(error, "objects must be an array");
    for (size_t i = 0; i < document["objects"].size(); ++i)
        if (!ValidateObjectNode(document["objects"][i], "objects[" + std::to_string(i) + "]", error))
            return false;
    return true;
}

namespace {
// Works depth first: the object is created under its parent, then gets its transform and
// components, and its children follow. The caller raises loadingDepth beforehand and activates the
// root afterwards.
GameObject* BuildNode(const Json& node, GameObject* parent, const std::string& parentPath,
                      SceneReader& reader) {
    const std::string name = node.value("name", std::string("GameObject"));
    const bool ui = node.value("ui", false);
    GameObject* go = ui ? GameObject::CreateUI(name, parent) : GameObject::Create(name, parent);
    go->SetActive(node.value("active", true));
    go->layer = node.value("layer", 0);
    go->tag = node.value("tag", std::string("Untagged"));
    // A root "A" with a child "B" registers "A" and then "A/B" with the reader.
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    reader.RegisterPath(path, go);
    if (node.contains("transform")) go->transform()->Deserialize(node["transform"], reader);
    if (node.contains("components")) {
        for (const auto& c : node["components"]) {
            Component* component = ComponentRegistry::Add(go, c["type"].get<std::string>());
            // A component that can't be added is skipped, and the rest of the object is still
            // built.
            if (!component) continue;
            // The enabled flag applies to behaviours only. It is set before the fields are read,
            // and a value that isn't a boolean is ignored.
            if (auto* b = dynamic_cast<Behaviour*>(component);
                b && c.contains("enabled") && c["enabled"].is_boolean())
                b->SetEnabled(c["enabled"].get<bool>());
            // Deserialize is called even for a component without fields. Because this is a const
            // lvalue like c["fields"], the choice below binds a reference and copies no JSON.
            static const Json empty = Json::object();
            component->Deserialize(c.contains("fields") ? c["fields"] : empty, reader);
        }
    }
    if (node.contains("children"))
        for (const auto& child : node["children"])
            BuildNode(child, go, path, reader);
    return go;
}
}  // namespace

GameObject* SceneManager::InstantiateDocumentObject(const Json& node, GameObject* parent,
                                                    const std::string& documentName) {
    std::string error;
    if (!ValidateObjectNode(node, documentName, &error)) {
        Debug::LogError("Cannot instantiate '" + documentName + "': " + error);
        return nullptr;
    }
    World& world = GetWorld();
    SceneReader reader(documentName);
    world.loadingDepth++;
    // The path starts empty even under a parent, so registered paths begin at this node's own name
    // and don't depend on where it is placed.
    GameObject* go = BuildNode(node, parent, "", reader);
    reader.ResolveLinks();
    world.loadingDepth--;
    // Called on its own, the depth goes 0, 1, 0 and the object is activated here. Called during a
    // scene build it goes 1, 2, 1, and activation is left to the outer build.
    if (world.loadingDepth == 0) Lifecycle::ActivateLoaded(go);
    return go;
}

Scene SceneManager::GetActiveScene() {
    return s_scenes.Get().active;
}
int SceneManager::ActiveSceneHandle() {
    return s_scenes.Get().active.handle;
}

std::vector<GameObject*> SceneManager::GetRootGameObjects(int sceneHandle) {
    std::vector<GameObject*> roots;
    // Matches the handle exactly, so passing DontDestroyOnLoadHandle lists the roots that were
    // kept.
    for (GameObject* go : Detail::AllGameObjects())
        if (!go->transform()->parent() && go->scene() == sceneHandle) roots.push_back(go);
    return roots;
}

int SceneManager::AddSceneLoadedListener(std::function<void(const Scene&, LoadSceneMode)> listener) {
    auto& s = s_scenes.Get();
    const int id = s.nextListenerId++;
    s.listeners.emplace_back(id, std::move(listener));
    return id;
}
void SceneManager::RemoveSceneLoadedListener(int id) {
    std::erase_if(s_scenes.Get().listeners, [id](const auto& l) { return l.first == id; });
}

void SceneManager::MoveToDontDestroyOnLoad(GameObject* go) {
    Transform* root = go->transform()->root();
    if (root != go->transform()) {
        Debug::LogWarning("DontDestroyOnLoad only works for root objects; keeping the root of '" +
                          go->name() + "'");
    }
    // Marking the root is enough to keep the whole tree, because Build looks at the scene of
    // parentless objects only.
    root->gameObject()->m_scene = DontDestroyOnLoadHandle;
}

}  // namespace Engine
