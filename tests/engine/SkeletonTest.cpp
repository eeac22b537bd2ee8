// The skeleton runtime: reading and validating skeleton documents, skins and poses, and the
// animation state's event, completion and queue timing as frames are stepped.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <fstream>

#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "engine/Resources.h"
#include "engine/Time.h"
#include "engine/render/PresenterSystem.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/SkeletonGraphic.h"
#include "support/EngineTest.h"

namespace {
using Engine::AnimationState;
using Engine::Json;
using Engine::SkeletonData;

// Frames of 1/8 s: every time in the data below falls exactly on a frame.
constexpr float kDt = 0.125f;

// Parses a new document on each call, so a test may edit its copy freely. The details serve the
// tests: attack lists its last event first to show the sorting, and the skin "bare" has no
// attachments, to show the fallback to the default skin.
Json HeroDocument() {
    return Json::parse(R"({
      "format": "qov-skeleton", "version": 1,
      "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 5, "rotation": 10}],
      "slots": [{"name": "hand", "bone": "arm", "attachment": "sword"}],
      "skins": [{"name": "default", "attachments": {"hand": {"sword": {"path": "hero/sword"}}}},
                {"name": "gold", "attachments": {"hand": {"sword": {"path": "hero/sword_gold"}}}},
                {"name": "bare"}],
      "animations": {
        "attack": {"duration": 1.0,
                   "events": [{"name": "hit", "time": 1.0}, {"name": "wind", "time": 0},
                              {"name": "swing", "time": 0.25, "int": 3, "string": "whoosh"}],
                   "bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1.0, "angle": 90}]}}},
        "idle": {"duration": 0.5, "events": [{"name": "tick", "time": 0}]},
        "blink": {"duration": 0.25}
      }})");
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A failed read
// therefore comes back as null, with the reason already reported.
std::shared_ptr<const SkeletonData> Hero() {
    std::string error;
    auto data = SkeletonData::FromJson("hero", HeroDocument(), &error);
    EXPECT_TRUE(data) << error;
    return data;
}

TEST(SkeletonDataTest, ReadsTheDocument) {
    auto data = Hero();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->bones.size(), 2u);
    // The parent is written by name and stored as an index into bones; root is at 0.
    EXPECT_EQ(data->bones[1].parent, 0);
    EXPECT_EQ(data->bones[1].rotation, 10);
    const auto* attack = data->FindAnimation("attack");
    ASSERT_NE(attack, nullptr);
    ASSERT_EQ(attack->events.size(), 3u);
    EXPECT_EQ(attack->events[0].name, "wind") << "events are sorted by time";
    EXPECT_EQ(attack->events[1].intValue, 3);
    EXPECT_EQ(attack->events[1].stringValue, "whoosh");
    // An unknown name gives null, so callers test the pointer.
    EXPECT_EQ(data->FindAnimation("none"), nullptr);
}

// An attachment's path is appended to the document's "images" folder. An absent and an empty
// folder both leave the path as it is, and a trailing slash must not be doubled.
TEST(SkeletonDataTest, AttachmentImagesAreFoundInTheNamedFolder) {
    struct Case {
        Json images;  // null: the field is absent
        const char* location;
    };
    const std::vector<Case> cases = {
        {nullptr, "hero/body"},
        {"", "hero/body"},
        {"Skeleton/hero_parts", "Skeleton/hero_parts/hero/body"},
        {"Skeleton/hero_parts/", "Skeleton/hero_parts/hero/body"},
    };
    for (const auto& c : cases) {
        Json document = HeroDocument();
        // Skipped for null, so that the field is really missing and not present with a null value.
        if (!c.images.is_null()) document["images"] = c.images;
        std::string error;
        const auto data = SkeletonData::FromJson("hero", document, &error);
        ASSERT_TRUE(data) << error;
        EXPECT_EQ(data->ImageLocation("hero/body"), c.location) << c.images.dump();
    }
}

// The fields of the first attachment of the first skin.
Json& FirstAttachment(Json& d) {
    // References all the way down, so an edit changes the caller's document. The hero document
    // always has an entry here; begin() on an empty object would have no value to return.
    Json& slots = d["skins"][0]["attachments"];
    Json& named = slots.begin().value();
    return named.begin().value();
}

// Each case makes one change to a document that is otherwise valid, so the refusal can be traced
// to that change. The reason is a part of the message, enough to show that the right check
// answered.
TEST(SkeletonDataTest, RefusesBadDocuments) {
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"another format", [](Json& d) { d["format"] = "other"; }, "\"format\""},
        {"newer version", [](Json& d) { d["version"] = 2; }, "unsupported version 2"},
        {"no version", [](Json& d) { d.erase("version"); }, "\"version\""},
        {"no bones", [](Json& d) { d["bones"] = Json::array(); }, "bones"},
        {"duplicate bone", [](Json& d) { d["bones"][1]["name"] = "root"; }, "duplicate bone"},
        {"parent later", [](Json& d) { d["bones"][1]["parent"] = "arm"; }, "not an earlier bone"},
        {"root with parent", [](Json& d) { d["bones"][0]["parent"] = "x"; }, "root"},
        {"slot on unknown bone", [](Json& d) { d["slots"][0]["bone"] = "leg"; }, "bone 'leg'"},
        {"skin of unknown slot", [](Json& d) { d["skins"][1]["attachments"]["foot"] = Json::object(); },
         "slot"},
        {"setup attachment nowhere", [](Json& d) { d["slots"][0]["attachment"] = "axe"; }, "'axe'"},
        {"negative duration", [](Json& d) { d["animations"]["idle"]["duration"] = -1; }, "negative"},
        {"no duration", [](Json& d) { d["animations"]["idle"].erase("duration"); }, "\"duration\""},
        {"event past the end", [](Json& d) { d["animations"]["idle"]["events"][0]["time"] = 0.75; },
         "outside the animation's duration"},
        {"event without name", [](Json& d) { d["animations"]["idle"]["events"][0].erase("name"); },
         "\"name\""},
        {"keys out of order",
         [](Json& d) {
             // The keys have no angle either, but the complaint must be about their times, which
             // run backwards from 0.5 to 0.25.
             d["animations"]["attack"]["bones"]["arm"]["rotate"] =
                 Json::parse(R"([{"time": 0.5}, {"time": 0.25}])");
         },
         "time order"},
        {"unknown timeline",
         [](Json& d) { d["animations"]["attack"]["bones"]["arm"]["scale"] = Json::array(); },
         "unknown timeline"},
        {"number as text", [](Json& d) { d["bones"][1]["x"] = "5"; }, "\"x\" must be a number"},
        {"images not text", [](Json& d) { d["images"] = 3; }, "\"images\" must be a string"},
        {"unknown attachment type", [](Json& d) { FirstAttachment(d)["type"] = "bezier"; }, "\"type\""},
        {"negative region size", [](Json& d) { FirstAttachment(d)["width"] = -4; }, "negative"},
        {"mesh without uvs",
         [](Json& d) {
             // Vertices are x, y pairs, so six numbers make the three corners of one triangle.
             // With the rest in order, the missing uvs are the sole fault.
             FirstAttachment(d) =
                 Json::parse(R"({"type": "mesh", "vertices": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2]})");
         },
         "\"uvs\""},
        {"mesh uv outside the image",
         [](Json& d) {
             // The third uv number, 2, lies beyond the image's edge at 1.
             FirstAttachment(d) = Json::parse(
                 R"({"type": "mesh", "vertices": [0, 0, 1, 0, 0, 1], "uvs": [0, 0, 2, 0, 0, 1], "triangles": [0, 1, 2]})");
         },
         "0..1"},
        {"mesh triangle past its vertices",
         [](Json& d) {
             // Three vertices have the indices 0 to 2, so 3 is the first one out of range.
             FirstAttachment(d) = Json::parse(
                 R"({"type": "mesh", "vertices": [0, 0, 1, 0, 0, 1], "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 3]})");
         },
         "does not exist"},
        {"mesh of two vertices",
         [](Json& d) {
             // The triangle uses just the indices 0 and 1, which both exist, so it is the vertex
             // count that is refused.
             FirstAttachment(d) = Json::parse(
                 R"({"type": "mesh", "vertices": [0, 0, 1, 0], "uvs": [0, 0, 1, 0], "triangles": [0, 1, 1]})");
         },
         "3 to 65535 vertices"},
        {"not an object",
         [](Json& d) {
             // Replaces the whole document, so the reader must check the top-level type before it
             // looks up a field.
             d = Json::array({1, 2});
         },
         "JSON object"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case keeps one edit from leaking into the next.
        Json document = HeroDocument();
        c.edit(document);
        std::string error;
        EXPECT_FALSE(SkeletonData::FromJson("hero", document, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

// The first half looks up one slot under different skins; the second advances an animation by
// hand, without engine frames, and writes its pose to the skeleton.
TEST(SkeletonTest, SkinsResolveAttachmentsAndAnimationsPoseBones) {
    auto data = Hero();
    Engine::Skeleton skeleton(data);
    EXPECT_EQ(skeleton.FindSlot("hand")->attachment->path, "hero/sword")
        << "the default skin serves at first";
    ASSERT_TRUE(skeleton.SetSkin("gold"));
    EXPECT_EQ(skeleton.FindSlot("hand")->attachment->path, "hero/sword_gold");
    ASSERT_TRUE(skeleton.SetSkin("bare"));
    EXPECT_EQ(skeleton.FindSlot("hand")->attachment->path, "hero/sword")
        << "missing in a skin: the default one";
    EXPECT_FALSE(skeleton.SetSkin("silver"));
    // A skin that does not exist is refused and the earlier choice stays.
    EXPECT_EQ(skeleton.skinName(), "bare");

    AnimationState state(data);
    state.SetAnimation(0, "attack", false);
    // Update moves the time and Apply writes the pose, so the skeleton's bones are read after
    // both.
    state.Update(0.5f);
    state.Apply(skeleton);
    // The rotate keys go from 0 to 90 over 1 s, so 0.5 s gives 45, added to the bone's setup
    // rotation of 10.
    EXPECT_FLOAT_EQ(skeleton.FindBone("arm")->rotation, 10 + 45) << "setup rotation plus the key halfway";
    // The pose stays on the skeleton until something resets it.
    skeleton.SetToSetupPose();
    EXPECT_FLOAT_EQ(skeleton.FindBone("arm")->rotation, 10);
}

// Runs the state on a skeleton graphic stepped by the engine frame and records
// "<frame> <notification> <animation or event>".
class SkeletonTimingTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto* go = Engine::GameObject::CreateUI("Hero");
        graphic = go->AddComponent<Engine::SkeletonGraphic>();
        // The data must be in place before Initialize, and the listeners below attach to the
        // animation state that is available after it.
        graphic->skeletonDataAsset = Hero();
        graphic->Initialize(true);
        AnimationState* state = graphic->animationState();
        // Each listener holds its own copy of note, which in turn refers to this fixture's log.
        // The frame number in front lets a test check the timing and the order in one comparison.
        auto note = [this](const std::string& what) {
            log.push_back(std::to_string(Engine::Time::frameCount()) + " " + what);
        };
        state->Start.AddListener([note](Engine::TrackEntry& e) { note("start " + e.animationName()); });
        state->Complete.AddListener([note](Engine::TrackEntry& e) { note("complete " + e.animationName()); });
        state->End.AddListener([note](Engine::TrackEntry& e) { note("end " + e.animationName()); });
        state->Event.AddListener(
            [note](Engine::TrackEntry&, const Engine::EventData& e) { note("event " + e.name); });
    }
    // Returns a reference, which relies on the Initialize call in SetUp having produced a state.
    AnimationState& State() { return *graphic->animationState(); }
    Engine::SkeletonGraphic* graphic = nullptr;
    std::vector<std::string> log;
};

// Queues a looping idle behind a 1 s attack and follows both for 16 frames, or 2 s. Frame 8 is the
// dense one: the last event, completion, end, the next start and its first event all fall there,
// in that order.
TEST_F(SkeletonTimingTest, EventsAndCompletionsFallOnTheirFrames) {
    State().SetAnimation(0, "attack", false);
    // With a delay of 0 the entry waits for the end of the one before it: 1.0 s at 0.125 s a frame
    // is frame 8. Idle then loops every 0.5 s, which is four frames.
    State().AddAnimation(0, "idle", true, 0);
    StepFrames(16, kDt);
    const std::vector<std::string> expected = {
        "0 start attack",
        "1 event wind",  // time 0: the entry's first update
        "2 event swing",
        "8 event hit",  // time 1.0 = the duration: the event, then the completion
        "8 complete attack", "8 end attack",     "8 start idle",  "8 event tick",
        "12 complete idle",  // every loop completes and fires its events again
        "12 event tick",     "16 complete idle", "16 event tick",
    };
    EXPECT_EQ(log, expected);
}

TEST_F(SkeletonTimingTest, TimeScalesAndDelaysMoveTheEvents) {
    auto attack = State().SetAnimation(0, "attack", false);
    attack->timeScale = 2;      // 0.25 s of track time a frame
    graphic->timeScale = 0.5f;  // ... halved again by the graphic
    // Each frame adds 0.125 * 2 * 0.5 = 0.125 s of track time, so swing at 0.25 s falls on the
    // second.
    StepFrames(2, kDt);
    EXPECT_EQ(log.back(), "2 event swing");
    // From here the entry's own scale of 2 acts alone, and a frame adds 0.25 s of track time.
    graphic->timeScale = 1;
    log.clear();
    // A positive delay counts from the previous entry's start; time past it carries over.
    State().AddAnimation(0, "blink", false, 0.6f);
    StepFrames(1, kDt);  // attack 0.25 -> 0.5
    StepFrames(1, kDt);  // attack reaches 0.6 after 0.05 s of the frame; blink plays the other 0.075 s
    // No completion is logged for attack: the queued entry cuts it off at 0.6 s, short of its 1.0
    // s.
    EXPECT_EQ(log, (std::vector<std::string>{"4 end attack", "4 start blink"}));
    // The remaining 0.1 s of track time takes 0.05 s at double speed, which leaves 0.125 - 0.05 =
    // 0.075 s for blink. The comparison is approximate because 0.6 has no exact binary form.
    EXPECT_NEAR(State().GetCurrent(0)->trackTime(), 0.075, 1e-6);

    // On an empty track, the delay is waited first.
    log.clear();
    State().AddAnimation(1, "idle", false, 0.25f);
    // The start is announced at once, while the entry's time, and with it the event at 0, waits
    // for the delay.
    EXPECT_EQ(log, (std::vector<std::string>{"4 start idle"}));
    StepFrames(1, kDt);
    EXPECT_EQ(log.size(), 1u) << "still waiting";
    StepFrames(1, kDt);
    // The delay of 0.25 s takes two frames. Blink on track 0 also completes in frame 6, at 0.075 +
    // 0.25 = 0.325 s, so reading the last log line relies on track 1 being handled after track 0.
    EXPECT_EQ(log.back(), "6 event tick");
    // Idle lasts 0.5 s, four frames after its time began in frame 6.
    StepFrames(4, kDt);
    EXPECT_EQ(log.back(), "10 complete idle") << "a non-looping entry completes once";
    EXPECT_NE(State().GetCurrent(1), nullptr) << "and holds its last pose";
}

TEST_F(SkeletonTimingTest, ListenersMayChangeTheStateAndFailures) {
    // Changes the track from inside its own notification: the state must cope with the current
    // entry being replaced while it is still being updated.
    State().Complete.AddListener([this](Engine::TrackEntry& e) {
        if (e.animationName() == "blink") State().SetAnimation(0, "idle", false);
    });
    // Added after the fixture's recording listener on the same notification. The exception is
    // logged, and both the recording and the later frames go on.
    State().Event.AddListener(
        [](Engine::TrackEntry&, const Engine::EventData&) { throw std::runtime_error("bad"); });
    State().SetAnimation(0, "blink", false);
    // Two frames are the 0.25 s of blink. Idle starts in that same frame, but its event at time 0
    // waits for its first update, in frame 3.
    StepFrames(2, kDt);
    const std::vector<std::string> expected = {"0 start blink", "2 complete blink", "2 end blink",
                                               "2 start idle"};
    EXPECT_EQ(log, expected);
    StepFrames(1, kDt);
    EXPECT_EQ(log.back(), "3 event tick") << "a throwing listener does not stop the others";
    EXPECT_TRUE(Log().Contains("bad"));

    State().AddAnimation(0, "attack", false, 0);
    // Clearing drops the queue as well as the current entry. Attack was never current, so it gets
    // neither a start nor an end.
    State().ClearTrack(0);
    EXPECT_EQ(log.back(), "3 end idle") << "the queued entry never started";
    // Long enough for the dropped attack to have logged something, had it still been queued.
    StepFrames(8, kDt);
    EXPECT_EQ(log.back(), "3 end idle");

    EXPECT_EQ(State().SetAnimation(0, "fly", true), nullptr);
    // Idle exists, so it is the track index 64 that is refused here. Both refusals return null
    // instead of throwing.
    EXPECT_EQ(State().SetAnimation(64, "idle", true), nullptr);
    EXPECT_TRUE(Log().Contains("no animation 'fly'"));
}

// Both ways of halting leave the entry current with its time at 0, and the halted frames are not
// made up later: of twelve frames the last four count, giving 0.5 s.
TEST_F(SkeletonTimingTest, AFrozenOrDisabledGraphicHoldsItsAnimation) {
    State().SetAnimation(0, "attack", false);
    graphic->freeze = true;
    StepFrames(4, kDt);
    EXPECT_EQ(State().GetCurrent(0)->trackTime(), 0);
    graphic->freeze = false;
    graphic->SetEnabled(false);
    StepFrames(4, kDt);
    EXPECT_EQ(State().GetCurrent(0)->trackTime(), 0);
    graphic->SetEnabled(true);
    StepFrames(4, kDt);
    EXPECT_DOUBLE_EQ(State().GetCurrent(0)->trackTime(), 0.5);
}

// Has no graphic set up in advance, because its test makes graphics from prefab documents.
class SkeletonDocumentTest : public QovTest::EngineTest {};

// Goes the whole way from a file on disk through a resource name in a prefab to a running
// animation, then repeats it with data that cannot be used.
TEST_F(SkeletonDocumentTest, GraphicsReadTheirDataFromBuiltInResources) {
    Engine::PresenterSystem::RegisterComponents();
    // Points resource lookups at the test's own folder, so the name "hero" finds the hero.json
    // written next.
    Engine::Resources::SetRoot(DataDir().string());
    // The stream is a temporary, so it is closed, and the file complete, when the statement ends.
    std::ofstream(DataDir() / "hero.json") << HeroDocument().dump();
    Engine::Json bad = HeroDocument();
    // Valid in everything but its version, so the file is found and then refused while being read.
    bad["version"] = 7;
    std::ofstream(DataDir() / "future.json") << bad.dump();
    auto make = [](const char* resource) {
        Engine::Json document = Engine::Json::parse(R"({"format": "qov-prefab", "version": 1,
          "root": {"name": "Hero", "ui": true, "components": [{"type": "SkeletonGraphic",
            "fields": {"startingAnimation": "idle", "startingLoop": true, "initialSkinName": "gold"}}]}})");
        // Set after parsing, so the same document text serves for each resource name.
        document["root"]["components"][0]["fields"]["skeletonData"] = resource;
        // The prefab is a temporary that is gone when the lambda returns, while the instance and
        // its component live on in the scene.
        return Engine::Prefab::FromDocument("Hero", document)
            ->Instantiate()
            ->GetComponent<Engine::SkeletonGraphic>();
    };
    Engine::SkeletonGraphic* hero = make("hero");
    ASSERT_TRUE(hero->IsValid());
    EXPECT_EQ(hero->skeleton()->skinName(), "gold");
    StepFrames(4, kDt);
    // Four frames are a full pass of the looping idle, yet the track time reads 0.5 and not 0.
    EXPECT_DOUBLE_EQ(hero->animationState()->GetCurrent(0)->trackTime(), 0.5);

    // One resource exists but has an unsupported version, the other has no file. In both cases the
    // component is still created, reports itself as not valid, and the log names the resource.
    for (const char* resource : {"future", "missing"}) {
        // Cleared before each attempt, so the message found must come from this one.
        Log().Clear();
        EXPECT_FALSE(make(resource)->IsValid()) << resource;
        EXPECT_TRUE(Log().Contains(std::string("skeleton data '") + resource + "'")) << resource;
    }
}

}  // namespace
