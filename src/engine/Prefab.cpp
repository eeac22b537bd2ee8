/*
 * Turns a checked JSON document into a reusable template and leaves building its objects to
 * SceneManager.
 */
#include "engine/Prefab.h"

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"

namespace Engine {

std::shared_ptr<Prefab> Prefab::FromDocument(std::string name, Json document, std::string* error) {
    // Every rejection goes through here, so the caller gets null and, if it passed a string, the
    // reason.
    auto fail = [&](std::string message) -> std::shared_ptr<Prefab> {
        if (error) *error = std::move(message);
        return nullptr;
    };
    if (!document.is_object()) return fail("the document is not a JSON object");
    if (document.value("format", "") != "qov-prefab") return fail("format is not \"qov-prefab\"");
    if (!document.contains("version") || !document["version"].is_number_integer() ||
        document["version"].get<int>() != 1)
        return fail("unsupported version (expected 1)");
    if (!document.contains("root")) return fail("root is missing");
    std::string nodeError;
    // The object tree is checked once, before the document is moved into the prefab.
    if (!SceneManager::ValidateObjectNode(document["root"], "root", &nodeError)) return fail(nodeError);
    auto prefab = std::make_shared<Prefab>();
    prefab->name = std::move(name);
    prefab->m_document = std::move(document);
    return prefab;
}

GameObject* Prefab::Instantiate(Transform* parent) const {
    // Relies on the "root" entry that FromDocument has checked. The prefab's name is passed along,
    // and a null parent means no parent object.
    return SceneManager::InstantiateDocumentObject(m_document["root"],
                                                   parent ? parent->gameObject() : nullptr, name);
}

}  // namespace Engine
