#pragma once
// SceneManager: scenes are JSON documents instantiated through the component registry.
//
// Document: {"format": "qov-scene", "version": 1, "name": "Main", "objects": [<object>...]}
// (objects as in Prefab.h). LoadScene in single mode destroys every object of the loaded
// scenes except those kept with DontDestroyOnLoad, then builds the new scene and raises the
// scene-loaded listeners. Called inside a frame, the load happens at the end of that frame
// (after deferred destruction), so no behaviour is destroyed while it runs; outside a frame
// it happens at once. Main thread only.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Json.h"

namespace Engine {

class GameObject;

enum class LoadSceneMode { Single = 0, Additive = 1 };

struct Scene {
    int handle = 0;
    std::string name;
    bool isLoaded = false;
    bool IsValid() const { return isLoaded; }
};

class SceneManager {
public:
    static constexpr int DontDestroyOnLoadHandle = -1;

    // Where scene documents come from; the default reads Resources "Scenes/<name>".
    static void SetSceneSource(std::function<std::optional<Json>(const std::string& name)> source);
    static bool LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    static bool LoadSceneFromDocument(const std::string& name, const Json& document,
                                      LoadSceneMode mode = LoadSceneMode::Single);
    // Validates a scene document without building it; the error text says what is wrong.
    static bool ValidateDocument(const Json& document, std::string* error);

    static Scene GetActiveScene();
    static int ActiveSceneHandle();
    static std::vector<GameObject*> GetRootGameObjects(int sceneHandle);
    static int AddSceneLoadedListener(std::function<void(const Scene&, LoadSceneMode)> listener);
    static void RemoveSceneLoadedListener(int id);
    static void MoveToDontDestroyOnLoad(GameObject* go);

    // Builds one <object> node (and its children) under parent; used by scenes and prefabs.
    static GameObject* InstantiateDocumentObject(const Json& node, GameObject* parent,
                                                 const std::string& documentName);
    static bool ValidateObjectNode(const Json& node, const std::string& where, std::string* error);
};

}  // namespace Engine
