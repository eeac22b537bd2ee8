/*
 * Drives tweens with fixed frame steps and checks values partway, at the end and after the end.
 * Completion callbacks are counted or flagged to tell a finished tween from a killed one. The
 * cases cover fades, scaled against real time, a target destroyed midway, an explicit kill, and a
 * shake that must come back to its starting position.
 */
#include "engine/ui/Tween.h"

#include <gtest/gtest.h>

#include <cmath>

#include "UITestSupport.h"
#include "engine/Time.h"

namespace {

class TweenTest : public UITest::UIFixture {};

TEST_F(TweenTest, FadeReachesTheEndValueAndCompletesOnce) {
    auto* image = Engine::GameObject::CreateUI("Image")->AddComponent<Engine::Image>();
    image->color = {1, 0, 0, 1};
    int completed = 0;
    auto tween = Engine::Tweens::DOFade(image, 0.0f, 1.0f);
    tween->OnComplete([&] { ++completed; });
    // Ten steps of 0.05 s reach 0.5 s of a one-second fade, so alpha is halfway from 1 to 0. The
    // tolerance allows for rounding in the summed steps.
    StepFrames(10, 0.05f);
    EXPECT_NEAR(image->color.a, 0.5f, 1e-4);
    EXPECT_FLOAT_EQ(image->color.r, 1);
    // Runs on to 1.25 s, past the end, to show that alpha stops at 0 and the callback does not
    // repeat.
    StepFrames(15, 0.05f);
    EXPECT_FLOAT_EQ(image->color.a, 0);
    EXPECT_EQ(completed, 1);
    // The handle can still be asked about its state after the tween has left the active list.
    EXPECT_TRUE(tween->IsComplete());
    EXPECT_EQ(Engine::Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, TimeScaleAndRealtimeUpdates) {
    auto* scaled = Engine::GameObject::CreateUI("A")->AddComponent<Engine::Image>();
    auto* realtime = Engine::GameObject::CreateUI("B")->AddComponent<Engine::Image>();
    Engine::Tweens::DOFade(scaled, 0.0f, 1.0f);
    // SetUpdate(true) makes this fade run on unscaled time, so it advances while the other one
    // stands still at time scale 0.
    Engine::Tweens::DOFade(realtime, 0.0f, 1.0f)->SetUpdate(true);
    Engine::Time::SetTimeScale(0);
    StepFrames(10, 0.05f);
    EXPECT_FLOAT_EQ(scaled->color.a, 1);
    EXPECT_NEAR(realtime->color.a, 0.5f, 1e-4);
    // The time scale is set through a static call, not on an object of this test, so it is put
    // back before leaving.
    Engine::Time::SetTimeScale(1);
}

TEST_F(TweenTest, DestroyedTargetKillsWithoutCompleting) {
    auto* image = Engine::GameObject::CreateUI("Image")->AddComponent<Engine::Image>();
    bool completed = false;
    auto tween = Engine::Tweens::DOFade(image, 0.0f, 1.0f);
    tween->OnComplete([&] { completed = true; });
    StepFrames(2, 0.05f);
    Engine::Object::Destroy(image->gameObject());
    // 1.5 s is longer than the whole fade, so a tween that had outlived its target would have
    // completed by now.
    StepFrames(30, 0.05f);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(tween->IsActive());

    auto* other = Engine::GameObject::CreateUI("Other")->AddComponent<Engine::Image>();
    auto killed = Engine::Tweens::DOFade(other, 0.25f, 1.0f);
    killed->OnComplete([&] { completed = true; });
    // Kill(true) sets the end value and runs the completion callback at once, with no frame
    // stepped, unlike the kill caused by a destroyed target.
    killed->Kill(true);  // jumps to the end
    EXPECT_TRUE(completed);
    EXPECT_FLOAT_EQ(other->color.a, 0.25f);
}

TEST_F(TweenTest, ShakeMovesWithinStrengthAndReturnsHome) {
    auto* go = Engine::GameObject::Create("Camera");
    go->transform()->SetPosition({3, 4, -10});
    bool completed = false;
    Engine::Tweens::DOShakePosition(go->transform(), 1.0f, Engine::Vector3{2, 1, 0}, 10, 90, false, true)
        ->OnComplete([&] { completed = true; });
    // Records the largest offset seen. Without it, a shake that moved nothing would pass all the
    // limit checks in the loop.
    float largest = 0;
    // Nineteen steps of 0.05 s stop at 0.95 s, just before the end. The two steps after the loop
    // pass 1 s and complete the tween.
    for (int i = 0; i < 19; ++i) {
        StepFrames(1, 0.05f);
        const Engine::Vector3 p = go->transform()->position();
        EXPECT_LE(std::abs(p.x - 3), 2.0f + 1e-4f);
        EXPECT_LE(std::abs(p.y - 4), 1.0f + 1e-4f);
        // The strength on z is 0, so the camera's depth must not change during the shake.
        EXPECT_FLOAT_EQ(p.z, -10);
        largest = std::max(largest, std::abs(p.x - 3) + std::abs(p.y - 4));
    }
    EXPECT_GT(largest, 0.1f);
    EXPECT_FALSE(completed);
    StepFrames(2, 0.05f);
    EXPECT_TRUE(completed);
    EXPECT_EQ(go->transform()->position(), (Engine::Vector3{3, 4, -10}));
}

}  // namespace
