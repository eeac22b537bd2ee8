/*
 * Converts JSON values into engine types and connects references between loaded objects. The From
 * overloads report a bad shape by returning false and leave the caller's value as it was, because
 * the vector, rect and color forms fill a local array first. References take a second pass:
 * objects are entered by path in m_paths, and the queued callbacks in m_links later look them up
 * through Resolve. Registration must therefore be finished before ResolveLinks runs, or a lookup
 * warns about a missing object.
 */
#include "engine/SceneReader.h"

#include "engine/GameObject.h"
#include "engine/Log.h"

namespace Engine {

namespace JsonValue {
bool From(const Json& j, bool& out) {
    if (!j.is_boolean()) return false;
    out = j.get<bool>();
    return true;
}
bool From(const Json& j, int& out) {
    if (!j.is_number_integer()) return false;
    const auto v = j.get<long long>();
    // Rejects instead of truncating: 3000000000 fits a long long but not an int, so it counts as a
    // wrong type.
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
}
bool From(const Json& j, float& out) {
    if (!j.is_number()) return false;
    out = j.get<float>();
    return true;
}
bool From(const Json& j, double& out) {
    if (!j.is_number()) return false;
    out = j.get<double>();
    return true;
}
bool From(const Json& j, std::string& out) {
    if (!j.is_string()) return false;
    out = j.get<std::string>();
    return true;
}
namespace {
bool Numbers(const Json& j, float* out, size_t min, size_t max) {
    if (!j.is_array() || j.size() < min || j.size() > max) return false;
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return false;
        out[i] = j[i].get<float>();
    }
    return true;
}
// Fills out in the order of names. A missing key leaves its slot alone, so callers preload the
// array with defaults: {"y": 5} applied to (1, 2, 3) gives (1, 5, 3), and an empty object succeeds
// without changing anything.
bool Named(const Json& j, float* out, std::initializer_list<const char*> names) {
    if (!j.is_object()) return false;
    size_t i = 0;
    for (const char* n : names) {
        auto it = j.find(n);
        if (it != j.end()) {
            if (!it->is_number()) return false;
            out[i] = it->get<float>();
        }
        ++i;
    }
    return true;
}
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace
bool From(const Json& j, Vector2& out) {
    float v[2] = {out.x, out.y};
    if (!Numbers(j, v, 2, 2) && !Named(j, v, {"x", "y"})) return false;
    out = {v[0], v[1]};
    return true;
}
bool From(const Json& j, Vector3& out) {
    float v[3] = {out.x, out.y, out.z};
    // Two numbers are enough here; z then keeps its old value, so [4, 5] over (1, 2, 3) gives (4,
    // 5, 3).
    if (!Numbers(j, v, 2, 3) && !Named(j, v, {"x", "y", "z"})) return false;
    out = {v[0], v[1], v[2]};
    return true;
}
bool From(const Json& j, Vector2Int& out) {
    // Unlike the float vectors, both components are required and must be integers; 1.0 is refused.
    if (j.is_array() && j.size() == 2 && j[0].is_number_integer() && j[1].is_number_integer()) {
        out = {j[0].get<int>(), j[1].get<int>()};
        return true;
    }
    if (j.is_object() && j.contains("x") && j.contains("y") && j["x"].is_number_integer() &&
        j["y"].is_number_integer()) {
        out = {j["x"].get<int>(), j["y"].get<int>()};
        return true;
    }
    return false;
}
bool From(const Json& j, Rect& out) {
    float v[4] = {out.x, out.y, out.width, out.height};
    if (!Numbers(j, v, 4, 4) && !Named(j, v, {"x", "y", "width", "height"})) return false;
    out = {v[0], v[1], v[2], v[3]};
    return true;
}
bool From(const Json& j, Color& out) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (s.size() != 7 && s.size() != 9) return false;
        if (s[0] != '#') return false;
        float c[4] = {0, 0, 0, 1};
        // Takes one pair of digits per pass, skipping the '#': i is 0, 2, 4 for seven characters
        // and also 6 for nine. In "#FF8000" the pass with i = 2 reads '8' and '0', giving 128 /
        // 255, about 0.5, for green. Without a fourth pair alpha stays 1.
        for (size_t i = 0; i + 1 < s.size() - 1; i += 2) {
            const int hi = Hex(s[1 + i]), lo = Hex(s[2 + i]);
            if (hi < 0 || lo < 0) return false;
            c[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        out = {c[0], c[1], c[2], c[3]};
        return true;
    }
    // Alpha starts at 1, not at the old alpha, so a color given without it becomes opaque.
    float v[4] = {out.r, out.g, out.b, 1};
    if (!Numbers(j, v, 3, 4) && !Named(j, v, {"r", "g", "b", "a"})) return false;
    out = {v[0], v[1], v[2], v[3]};
    return true;
}
}  // namespace JsonValue

void SceneReader::Warn(const std::string& message) const {
    Debug::LogWarning("[" + m_documentName + "] " + message);
}

void SceneReader::RegisterPath(const std::string& path, GameObject* go) {
    // emplace keeps the existing entry, so among objects with the same path the first one
    // registered is found.
    m_paths.emplace(path, go);
}

GameObject* SceneReader::FindPath(const std::string& path) const {
    auto it = m_paths.find(path);
    return it == m_paths.end() ? nullptr : it->second;
}

Object* SceneReader::Resolve(const Json& ref, const std::string& field) {
    if (!ref.is_object() || !ref.contains("$ref") || !ref["$ref"].is_string()) {
        Warn("link '" + field + "' is not a {\"$ref\": path} object");
        return nullptr;
    }
    const std::string path = ref["$ref"].get<std::string>();
    GameObject* go = FindPath(path);
    if (!go) {
        Warn("link '" + field + "' names a missing object '" + path + "'");
        return nullptr;
    }
    auto component = ref.find("$component");
    // Without $component the link means the object itself; with it, the first component whose
    // TypeName matches exactly.
    if (component == ref.end()) return go;
    if (!component->is_string()) {
        Warn("link '" + field + "' has a non-text $component");
        return nullptr;
    }
    const std::string typeName = component->get<std::string>();
    for (const auto& c : go->components())
        if (c->TypeName() == typeName) return c.get();
    Warn("link '" + field + "': '" + path + "' has no component " + typeName);
    return nullptr;
}

void SceneReader::ResolveLinks() {
    // The list is moved out before the loop, so a callback that queues another link cannot
    // invalidate the iteration; such a link waits for the next call.
    auto links = std::move(m_links);
    m_links.clear();
    for (auto& link : links)
        link();
}

}  // namespace Engine
