/*
 * Checks how JSON documents become live objects, for scenes and for prefabs, and how UI rectangles
 * are computed. A small component registered under a type name receives the fields and links of a
 * document, and the tests look up the built objects and compare them. Loading outside a frame
 * takes effect before the call returns, while a load requested during Update waits for the end of
 * the frame. Malformed documents must be refused with an error that names the cause.
 */
#include <gtest/gtest.h>

#include "engine/Behaviour.h"
#include "engine/ComponentRegistry.h"
#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/RectTransform.h"
#include "engine/Runtime.h"
#include "engine/SceneManager.h"
#include "engine/SceneReader.h"
#include "support/EngineTest.h"

namespace {

class Gauge : public Engine::Behaviour {
public:
    float value = 0;
    std::vector<int> steps;
    Engine::Ref<Engine::GameObject> target;
    Engine::Ref<Gauge> peer;
    bool awakeSawLinks = false;
    // Plain values go through Read, while references to objects or components go through Link,
    // since their targets may not exist yet when this runs.
    void Deserialize(const Engine::Json& f, Engine::SceneReader& r) override {
        r.Read(f, "value", value);
        r.Read(f, "steps", steps);
        r.Link(f, "target", target);
        r.Link(f, "peer", peer);
    }
    // Records whether the link was already set at this moment. Looking at target after the load
    // could not show that linking came before Awake.
    void Awake() override { awakeSawLinks = static_cast<bool>(target); }
};

class SceneTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The documents name the component by this string, so it has to be registered before a
        // scene or prefab that uses it is built.
        Engine::ComponentRegistry::Register<Gauge>("Gauge");
    }
};

// Root refers to Panel, which appears later in the text, so links can only be resolved once the
// whole tree exists. Panel's value is text on purpose, to provoke the wrong-type message.
const char* kScene = R"({
  "format": "qov-scene", "version": 1, "name": "Main",
  "objects": [
    {"name": "Root", "components": [
       {"type": "Gauge", "fields": {"value": 2.5, "steps": [1, 2], "target": {"$ref": "Root/Panel"},
                                     "peer": {"$ref": "Root/Panel", "$component": "Gauge"}}}],
     "children": [
       {"name": "Panel", "ui": true, "transform": {"sizeDelta": [200, 100]},
        "components": [{"type": "Gauge", "fields": {"value": "wrong"}}]}]}
  ]})";

TEST_F(SceneTest, LoadsFieldsChildrenAndLinksBeforeAwake) {
    ASSERT_TRUE(Engine::SceneManager::LoadSceneFromDocument("Main", Engine::Json::parse(kScene)));
    auto* root = Engine::GameObject::Find("Root");
    ASSERT_NE(root, nullptr);
    auto* gauge = root->GetComponent<Gauge>();
    ASSERT_NE(gauge, nullptr);
    EXPECT_FLOAT_EQ(gauge->value, 2.5f);
    EXPECT_EQ(gauge->steps, (std::vector<int>{1, 2}));
    EXPECT_EQ(gauge->target.Get(), Engine::GameObject::Find("Root/Panel"));
    EXPECT_EQ(gauge->peer.Get(), Engine::GameObject::Find("Root/Panel")->GetComponent<Gauge>());
    EXPECT_TRUE(gauge->awakeSawLinks);
    // A field of the wrong type is only logged: the load above still returned true and built the
    // object.
    EXPECT_TRUE(Log().Contains("field 'value' has the wrong type"));
    EXPECT_EQ(Engine::SceneManager::GetActiveScene().name, "Main");
    auto* panel = Engine::GameObject::Find("Root/Panel")->rectTransform();
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->rect().width, 200);
}

TEST_F(SceneTest, SingleLoadKeepsOnlyDontDestroyOnLoadObjects) {
    auto* kept = Engine::GameObject::Create("Kept");
    Engine::Object::DontDestroyOnLoad(kept);
    Engine::GameObject::Create("Dropped");
    int loaded = 0;
    Engine::SceneManager::AddSceneLoadedListener([&](const Engine::Scene& s, Engine::LoadSceneMode) {
        EXPECT_EQ(s.name, "Main");
        ++loaded;
    });
    ASSERT_TRUE(Engine::SceneManager::LoadSceneFromDocument("Main", Engine::Json::parse(kScene)));
    EXPECT_EQ(loaded, 1);
    EXPECT_NE(Engine::GameObject::Find("Kept"), nullptr);
    EXPECT_EQ(Engine::GameObject::Find("Dropped"), nullptr);
}

TEST_F(SceneTest, LoadInsideAFrameHappensAtItsEnd) {
    class Loader : public Engine::Behaviour {
    public:
        void Update() override {
            // The load removes this very component, so it must not happen while Update is still
            // running: `done` is written after the call returns.
            if (!done) Engine::SceneManager::LoadSceneFromDocument("Main", Engine::Json::parse(kScene));
            done = true;
        }
        bool done = false;
    };
    Engine::GameObject::Create("Loader")->AddComponent<Loader>();
    StepFrames(1);
    EXPECT_NE(Engine::GameObject::Find("Root"), nullptr);
    EXPECT_EQ(Engine::GameObject::Find("Loader"), nullptr);
}

TEST_F(SceneTest, InvalidDocumentsAreRefusedWithAReason) {
    struct Case {
        const char* json;
        const char* reason;
    } cases[] = {
        {R"([])", "not a JSON object"},
        {R"({"format":"other","version":1,"objects":[]})", "format"},
        {R"({"format":"qov-scene","version":2,"objects":[]})", "version"},
        {R"({"format":"qov-scene","version":1,"objects":{}})", "objects must be an array"},
        {R"({"format":"qov-scene","version":1,"objects":[{"name":3}]})", "name must be text"},
        {R"({"format":"qov-scene","version":1,"objects":[{"components":[{"fields":{}}]}]})", "text type"},
        {R"({"format":"qov-scene","version":1,"objects":[{"children":[{"active":"yes"}]}]})", "active"},
    };
    // The reason is matched as a fragment of the message. The last document puts its bad value in
    // a nested child, which shows that validation descends into children.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Engine::SceneManager::ValidateDocument(Engine::Json::parse(c.json), &error)) << c.json;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " -> " << error;
    }
    EXPECT_FALSE(Engine::SceneManager::LoadScene("NoSuchScene"));
}

TEST_F(SceneTest, PrefabInstancesAreIndependentCopies) {
    // The $ref path starts with the prefab's own root name, and has to be resolved inside each
    // instance rather than by a search of the whole scene.
    auto prefab = Engine::Prefab::FromDocument(
        "Item", Engine::Json::parse(R"({"format":"qov-prefab","version":1,"root":{"name":"Item",
            "components":[{"type":"Gauge","fields":{"value":1,"target":{"$ref":"Item/Icon"}}}],
            "children":[{"name":"Icon"}]}})"));
    ASSERT_NE(prefab, nullptr);
    auto* parent = Engine::GameObject::Create("List");
    auto* a = prefab->Instantiate(parent->transform());
    auto* b = prefab->Instantiate(parent->transform());
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(parent->transform()->childCount(), 2);
    // Both copies contain an object called Icon, so comparing each link with the Icon under its
    // own root catches a link that leads into the other copy.
    EXPECT_EQ(a->GetComponent<Gauge>()->target.Get(), a->transform()->Find("Icon")->gameObject());
    EXPECT_EQ(b->GetComponent<Gauge>()->target.Get(), b->transform()->Find("Icon")->gameObject());
    std::string error;
    EXPECT_EQ(Engine::Prefab::FromDocument(
                  "Bad", Engine::Json::parse(R"({"format":"qov-prefab","version":1})"), &error),
              nullptr);
    EXPECT_NE(error.find("root"), std::string::npos);
}

TEST_F(SceneTest, RectTransformAnchorsAndCorners) {
    auto* canvas = Engine::GameObject::CreateUI("Canvas");
    canvas->rectTransform()->sizeDelta = {1920, 1080};
    auto* panel = Engine::GameObject::CreateUI("Panel", canvas);
    auto* rt = panel->rectTransform();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {-20, -20};  // 10 px margin on every side
    // With anchors stretched from 0 to 1, the size is the parent's size plus sizeDelta: 1920 - 20
    // = 1900 wide and 1080 - 20 = 1060 high. Centred on the origin, that puts the left edge at
    // -950 and the top edge at 530.
    EXPECT_FLOAT_EQ(rt->rect().width, 1900);
    Engine::Vector3 corners[4];
    rt->GetWorldCorners(corners);
    EXPECT_FLOAT_EQ(corners[0].x, -950);
    EXPECT_FLOAT_EQ(corners[2].y, 530);
    // Moves only the lower-left corner. The left margin goes from 10 to 0 while the opposite
    // offset stays at -10, so the rectangle grows instead of shifting.
    rt->SetOffsetMin({0, 0});
    EXPECT_FLOAT_EQ(rt->offsetMin().x, 0);
    EXPECT_FLOAT_EQ(rt->offsetMax().x, -10);
}

}  // namespace
