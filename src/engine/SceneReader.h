#pragma once
// SceneReader: what a component sees while a scene or prefab document is instantiated.
//
//   void MyView::Deserialize(const Json& f, SceneReader& r) {
//       r.Read(f, "speed", speed);         // absent: unchanged; wrong type: warning, unchanged
//       r.Link(f, "_progress", _progress); // {"$ref": "Root/Bar", "$component": "Slider"}
//   }
//
// Links resolve once every object of the document exists; paths are names from the
// document's root object(s), "Root/Child". Broken links are logged and left null.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Json.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace Engine {

class GameObject;
class Component;

namespace JsonValue {
// Conversions of document values; false when the value has the wrong shape.
bool From(const Json& j, bool& out);
bool From(const Json& j, int& out);
bool From(const Json& j, float& out);
bool From(const Json& j, double& out);
bool From(const Json& j, std::string& out);
bool From(const Json& j, Vector2& out);  // [x, y] or {"x":..,"y":..}
bool From(const Json& j, Vector3& out);  // [x, y, z] or [x, y]
bool From(const Json& j, Vector2Int& out);
bool From(const Json& j, Rect& out);   // [x, y, w, h]
bool From(const Json& j, Color& out);  // [r, g, b, a] in 0..1, or "#RRGGBB[AA]"
template <class T>
bool From(const Json& j, std::vector<T>& out) {
    if (!j.is_array()) return false;
    std::vector<T> values;
    for (const auto& item : j) {
        T value{};
        if (!From(item, value)) return false;
        values.push_back(std::move(value));
    }
    out = std::move(values);
    return true;
}
}  // namespace JsonValue

class SceneReader {
public:
    explicit SceneReader(std::string documentName) : m_documentName(std::move(documentName)) {}

    template <class T>
    bool Read(const Json& fields, std::string_view key, T& out) {
        if (!fields.is_object()) return false;
        auto it = fields.find(key);
        if (it == fields.end()) return false;
        T value = out;
        if (!JsonValue::From(*it, value)) {
            Warn("field '" + std::string(key) + "' has the wrong type");
            return false;
        }
        out = std::move(value);
        return true;
    }

    template <class T>
    void Link(const Json& fields, std::string_view key, Ref<T>& target) {
        if (!fields.is_object()) return;
        auto it = fields.find(key);
        if (it == fields.end() || it->is_null()) return;
        const Json& ref = *it;
        const std::string field(key);
        m_links.push_back([this, ref, field, &target]() {
            Object* found = Resolve(ref, field);
            if (!found) return;
            if (T* typed = dynamic_cast<T*>(found)) {
                target = Ref<T>(typed);
            } else {
                Warn("link '" + field + "' points to an object of another type");
            }
        });
    }

    template <class T>
    void LinkList(const Json& fields, std::string_view key, std::vector<Ref<T>>& target) {
        if (!fields.is_object()) return;
        auto it = fields.find(key);
        if (it == fields.end() || !it->is_array()) return;
        const Json& refs = *it;
        const std::string field(key);
        m_links.push_back([this, refs, field, &target]() {
            target.clear();
            for (const auto& ref : refs) {
                Object* found = Resolve(ref, field);
                T* typed = dynamic_cast<T*>(found);
                target.push_back(Ref<T>(typed));
            }
        });
    }

    void Warn(const std::string& message) const;
    const std::string& documentName() const { return m_documentName; }

    // Instantiation internals.
    void RegisterPath(const std::string& path, GameObject* go);
    void ResolveLinks();
    GameObject* FindPath(const std::string& path) const;

private:
    Object* Resolve(const Json& ref, const std::string& field);
    std::string m_documentName;
    std::map<std::string, GameObject*> m_paths;
    std::vector<std::function<void()>> m_links;
};

}  // namespace Engine
