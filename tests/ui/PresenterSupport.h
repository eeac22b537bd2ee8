#pragma once
// Helpers for presenter tests: the sample templates of sample/content/.../Prefab/Presenters.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/GameObject.h"
#include "engine/Json.h"
#include "engine/Prefab.h"
#include "support/EngineTest.h"

namespace UITest {

inline std::filesystem::path PresenterPrefabDir() {
    return QovTest::SampleDir() / "content" / "Assets" / "Bundles" / "Prefab" / "Presenters";
}

// Instantiates the sample template `name` (null, with a test failure, when it does not load).
inline Engine::GameObject* InstantiateSample(const std::string& name, Engine::Transform* parent = nullptr) {
    std::ifstream in(PresenterPrefabDir() / (name + ".prefab"));
    if (!in) {
        ADD_FAILURE() << "no sample template " << name;
        return nullptr;
    }
    std::string error;
    auto prefab = Engine::Prefab::FromDocument(name, Engine::Json::parse(in), &error);
    if (!prefab) {
        ADD_FAILURE() << name << ": " << error;
        return nullptr;
    }
    return prefab->Instantiate(parent);
}

}  // namespace UITest
