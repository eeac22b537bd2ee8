#pragma once
// Prefab: a template object tree kept as its document. Instantiate builds a fresh copy.
//
// Document: {"format": "qov-prefab", "version": 1, "root": <object>}, where <object> is
//   {"name": "...", "active": true, "ui": false, "layer": 0, "tag": "...",
//    "transform": {fields}, "components": [{"type": "Name", "enabled": true, "fields": {..}}],
//    "children": [<object>, ...]}
#include <memory>
#include <optional>
#include <string>

#include "engine/Asset.h"
#include "engine/Json.h"

namespace Engine {

class GameObject;
class Transform;

class Prefab final : public Asset {
public:
    // Validates the document; null with *error set when it is not a usable prefab.
    static std::shared_ptr<Prefab> FromDocument(std::string name, Json document,
                                                std::string* error = nullptr);
    const Json& document() const { return m_document; }
    // Null (and an error logged) when instantiation fails.
    GameObject* Instantiate(Transform* parent = nullptr) const;

private:
    Json m_document;
};

}  // namespace Engine
