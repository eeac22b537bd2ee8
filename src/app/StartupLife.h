#pragma once
// StartupLife: the startup scene's flow, run once before the scene's first frame.
//
// Scales the canvas to the design resolution (min(1, screen aspect / design aspect)), shows
// the privacy agreement until the player agrees (only while "PRIVACY_STATE_KEY" is not 1;
// after agreeing it stores 1 and requests every listed permission in the same frame), plays
// the splash logos when isShowLogo is set, then loads loadSceneName in place of this scene
// (nothing when it is empty). Declining quits. Main thread.
#include <memory>
#include <string>

#include "app/PrivacyView.h"
#include "app/SplashView.h"
#include "app/StartupSettings.h"
#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/ui/Canvas.h"

namespace Startup {

class StartupLife : public Engine::Behaviour {
public:
    static constexpr const char* PRIVACY_STATE_KEY = "PRIVACY_STATE_KEY";

    Engine::Ref<Startup::PrivacyView> PrivacyView;
    Engine::Ref<SplashView> splashView;
    std::shared_ptr<StartupSettings> settings;
    Engine::Ref<Engine::Canvas> canvas;

    // min(1, (screen width / height) / (design width / height)); 1 without a design resolution.
    static float CanvasScale(int screenWidth, int screenHeight, Engine::Vector2Int resolution);

    void Start() override;
    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;

private:
    Engine::Routine Run();
};

}  // namespace Startup
