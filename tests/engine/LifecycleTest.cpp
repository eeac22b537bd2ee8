/*
 * Checks when the engine calls a component's callbacks and how objects and time behave from one
 * Runtime::Step to the next. Recorder components append "tag:callback" strings to a list owned by
 * the fixture, reached through a global pointer that SetUp must set before a Recorder is added.
 * Tests create objects, step the engine and compare the list, clearing it first when only later
 * calls matter. The remaining tests cover deferred destruction, an Update that throws, lookup by
 * name, path and type, and the time scale.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/GameObject.h"
#include "engine/Runtime.h"
#include "engine/Time.h"
#include "support/EngineTest.h"

namespace {

std::vector<std::string>* g_calls = nullptr;

// Overrides each callback under test with a single Note, so the list shows both which ones ran and
// in what order.
class Recorder : public Engine::Behaviour {
public:
    std::string tag = "r";
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override { Note("Update"); }
    void LateUpdate() override { Note("LateUpdate"); }
    void FixedUpdate() override { Note("FixedUpdate"); }
    void OnGUI() override { Note("OnGUI"); }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }
    void OnApplicationQuit() override { Note("Quit"); }

private:
    // Joins the tag and the callback name, so the default tag gives entries such as "r:Awake".
    void Note(const char* what) { g_calls->push_back(tag + ":" + what); }
};

class Thrower : public Engine::Behaviour {
public:
    void Update() override { throw std::runtime_error("boom"); }
};

class LifecycleTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, and the list is hooked up before any test body can add
        // a Recorder.
        EngineTest::SetUp();
        g_calls = &calls;
    }
    std::vector<std::string> calls;
};

TEST_F(LifecycleTest, FirstFrameRunsInEngineOrder) {
    auto* go = Engine::GameObject::Create("A");
    go->AddComponent<Recorder>();
    // Awake and OnEnable run inside AddComponent, before any step. Start waits for the first step,
    // as the second list shows.
    EXPECT_EQ(calls, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    calls.clear();
    // With the fixed step equal to the frame time, exactly one FixedUpdate falls into the frame. A
    // shorter fixed step would add more entries to the list.
    Engine::Time::SetFixedDeltaTime(0.02f);
    Engine::Runtime::Step(0.02f);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"r:Start", "r:FixedUpdate", "r:Update", "r:LateUpdate", "r:OnGUI"}));
}

TEST_F(LifecycleTest, InactiveObjectAwakesWhenActivated) {
    auto* parent = Engine::GameObject::Create("P");
    parent->SetActive(false);
    auto* child = Engine::GameObject::Create("C", parent);
    child->AddComponent<Recorder>();
    // The child is active itself but its parent is not, so adding the component calls nothing, not
    // even Awake.
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(child->activeInHierarchy());
    parent->SetActive(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"r:Awake", "r:OnEnable"}));
    calls.clear();
    parent->SetActive(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"r:OnDisable"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredAndHandlesReadNull) {
    auto* go = Engine::GameObject::Create("A");
    auto* child = Engine::GameObject::Create("B", go);
    auto* r = child->AddComponent<Recorder>();
    Engine::Ref<Engine::GameObject> handle(go);
    Engine::Ref<Recorder> component(r);
    // Runs one frame first so that Start and the other first-frame calls are over before the list
    // is cleared.
    Engine::Runtime::Step(0.1f);
    calls.clear();
    Engine::Object::Destroy(go);
    EXPECT_TRUE(handle);  // still there until the end of the frame
    Engine::Runtime::Step(0.1f);
    // Destroying the parent takes the child and its component along. From here on the raw pointers
    // dangle, and only the Ref handles may be asked.
    EXPECT_FALSE(handle);
    EXPECT_FALSE(component);
    EXPECT_EQ(calls.back(), "r:OnDestroy");
    EXPECT_EQ(Engine::GameObject::Find("A"), nullptr);
}

TEST_F(LifecycleTest, ThrowingUpdateIsLoggedAndOthersStillRun) {
    Engine::GameObject::Create("T")->AddComponent<Thrower>();
    Engine::GameObject::Create("A")->AddComponent<Recorder>();
    Engine::Runtime::Step(0.1f);
    EXPECT_TRUE(Log().Contains("boom"));
    // The Recorder's Update has to appear even though another component threw during the same
    // step.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "r:Update"), calls.end());
}

TEST_F(LifecycleTest, QuitCallsOnApplicationQuitAtEndOfFrame) {
    Engine::GameObject::Create("A")->AddComponent<Recorder>();
    Engine::Runtime::Step(0.1f);
    calls.clear();
    Engine::Application::Quit();
    Engine::Runtime::Step(0.1f);
    // Being last in the list places the quit call after the frame's updates and OnGUI.
    EXPECT_EQ(calls.back(), "r:Quit");
}

TEST_F(LifecycleTest, FindByNameAndPathAndType) {
    auto* root = Engine::GameObject::Create("Root");
    auto* child = Engine::GameObject::Create("Child", root);
    child->AddComponent<Recorder>();
    EXPECT_EQ(Engine::GameObject::Find("Child"), child);
    EXPECT_EQ(Engine::GameObject::Find("Root/Child"), child);
    // Each part of a path must match, so the right leaf under a wrong parent is not found.
    EXPECT_EQ(Engine::GameObject::Find("Other/Child"), nullptr);
    EXPECT_NE(Engine::Object::FindObjectOfType<Recorder>(), nullptr);
    child->SetActive(false);
    // The search skips inactive objects unless it is passed true.
    EXPECT_EQ(Engine::Object::FindObjectOfType<Recorder>(), nullptr);
    EXPECT_NE(Engine::Object::FindObjectOfType<Recorder>(true), nullptr);
}

TEST_F(LifecycleTest, TimeScaleZeroStopsScaledTimeOnly) {
    Engine::Time::SetTimeScale(0);
    Engine::Runtime::Step(0.5f);
    // Scaled time is 0.5 * 0 = 0, while unscaled and real time both advance by the 0.5 handed to
    // Step. Real time here follows the steps, not the wall clock.
    EXPECT_EQ(Engine::Time::deltaTime(), 0);
    EXPECT_FLOAT_EQ(Engine::Time::unscaledDeltaTime(), 0.5f);
    EXPECT_DOUBLE_EQ(Engine::Time::realtimeSinceStartup(), 0.5);
    EXPECT_EQ(Engine::Time::frameCount(), 1);
}

}  // namespace
