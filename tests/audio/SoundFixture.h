#pragma once
// Shared set-up of the sound manager tests: the offline audio output (so a test listens to
// exactly what was played), the sample content through the package system in development
// mode, an Observable for the 10-second check, and a SoundManager configured before its Awake.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "audio/SoundManager.h"
#include "core/Observable.h"
#include "engine/GameObject.h"
#include "engine/audio/AudioSystem.h"
#include "packages/PackageSystem.h"
#include "support/AudioTestUtil.h"
#include "support/EngineTest.h"

namespace SoundTest {

using Audio::SoundManager;
using Audio::soundTrack;
using Audio::track;

class SoundFixture : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(Engine::AudioSystem::Start(Engine::AudioOutput::Offline), Engine::AudioOutput::Offline);
        Packages::InitializeParameters p;
        p.mode = Packages::EPlayMode::Development;
        p.developmentRoot = (QovTest::SampleDir() / "content").string();
        auto init = Packages::PackageSystem::Initialize(p);
        for (int i = 0; i < 100 && !init->IsDone(); ++i)
            StepFrames(1);
        ASSERT_TRUE(init->Succeeded()) << init->Error();
        Engine::GameObject::Create("Observable")->AddComponent<Common::Observable>();
    }

    // A manager whose fields `configure` sets before its creation steps run.
    SoundManager* MakeManager(const std::function<void(SoundManager&)>& configure = {},
                              const std::string& name = "SoundManager") {
        auto* go = Engine::GameObject::Create(name);
        go->SetActive(false);
        auto* manager = go->AddComponent<SoundManager>();
        if (configure) configure(*manager);
        go->SetActive(true);
        return manager;
    }

    // A registered record holding a constant-level clip.
    std::shared_ptr<Audio::Sound> AddConstant(const std::string& name, float seconds,
                                              soundTrack t = soundTrack::EffectSound, float level = 0.5f) {
        auto clip = AudioTest::ConstantClip(seconds, level);
        return SoundManager::AddSound(clip, name, t, "", false, false, 0, false, 0, false, {}, false, nullptr,
                                      0, "");
    }

    // One frame of dt seconds, then the sound of that frame.
    std::vector<float> Frame(float dt = 0.1f) {
        StepFrames(1, dt);
        return Engine::AudioSystem::RenderOffline(static_cast<int>(std::lround(dt * 48000.0f)));
    }
    // The level at the end of a frame's sound (its last block).
    static float EndLevel(const std::vector<float>& heard) {
        const size_t frames = heard.size() / 2;
        return AudioTest::Level(heard, frames - 256, frames);
    }
};

}  // namespace SoundTest
