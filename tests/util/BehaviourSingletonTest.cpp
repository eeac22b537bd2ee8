/*
 * Checks that a behaviour singleton is created on first use, adopts an instance already in the
 * scene, is replaced after destruction and outlives scene loads. It also checks the type names
 * from which the created object takes its name.
 */
#include "util/BehaviourSingleton.h"

#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "support/EngineTest.h"
#include "util/TypeName.h"

namespace Tools {
// Sits in a named namespace so that the name tests have a qualifier to drop.
class Radar : public Core::BehaviourSingleton<Radar> {};
}  // namespace Tools

namespace {

using Tools::Radar;

class BehaviourSingletonTest : public QovTest::EngineTest {};

TEST_F(BehaviourSingletonTest, CreatesOneObjectNamedAfterTheClass) {
    Radar* first = Radar::Ins();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Radar::Ins(), first);
    EXPECT_EQ(first->gameObject()->name(), "Radar");
    EXPECT_EQ(Engine::Object::FindObjectsOfType<Radar>().size(), 1u);
}

TEST_F(BehaviourSingletonTest, FindsAnActiveInstanceAndReplacesADestroyedOne) {
    auto* placed = Engine::GameObject::Create("Placed")->AddComponent<Radar>();
    EXPECT_EQ(Radar::Ins(), placed);
    Engine::Object::Destroy(placed->gameObject());
    // Destruction completes during the frame step, so the next Ins() no longer finds the placed
    // instance.
    StepFrames(1);
    Radar* created = Radar::Ins();
    ASSERT_NE(created, nullptr);
    // Compared by name, since a new object could reuse the freed address.
    EXPECT_NE(created->gameObject()->name(), "Placed");
    EXPECT_EQ(Engine::Object::FindObjectsOfType<Radar>().size(), 1u);
}

TEST_F(BehaviourSingletonTest, SurvivesSingleSceneLoads) {
    Radar* radar = Radar::Ins();
    const Engine::Ref<Radar> handle(radar);
    ASSERT_TRUE(Engine::SceneManager::LoadSceneFromDocument(
        "Next", Engine::Json::parse(R"({"format":"qov-scene","version":1,"objects":[]})")));
    StepFrames(1);
    // The handle is tested before Ins() is called again, because Ins() would create a replacement
    // and hide a lost instance.
    EXPECT_TRUE(handle);
    EXPECT_EQ(Radar::Ins(), radar);
}

TEST_F(BehaviourSingletonTest, TypeNamesDropNamespacesButNotTemplateArguments) {
    EXPECT_EQ(Core::ClassTypeName<Radar>(), "Radar");
    EXPECT_EQ(Core::FullTypeName<Radar>(), "Tools::Radar");
    EXPECT_EQ(Core::ClassTypeName<Core::BehaviourSingleton<Radar>>(), "BehaviourSingleton<Tools::Radar>");
}

}  // namespace
