#pragma once
// SplashView: plays the publisher's logos on one image. For each logo: show it at its native
// size and wait 0.5 s; fade its colour to white over `transition` (real time, alpha untouched)
// and wait transition + delay; unless it is the last, fade to black over `transition` and wait
// that long. Waits are in game seconds. Main thread.
#include <string>

#include "app/StartupSettings.h"
#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/ui/RawImage.h"

namespace Startup {

class SplashView : public Engine::Behaviour {
public:
    Engine::Ref<Engine::RawImage> _rawImgLogo;

    Engine::Routine Play(const StartupSettings& settings);

    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;
};

// Shared by the splash and the older logo behaviour: the texture's native size (a built-in
// PNG), false when it cannot be read; and a colour cross-fade in real time.
bool NativeTextureSize(const std::string& texture, Engine::Vector2& size);
Engine::Routine CrossFadeColor(Engine::Ref<Engine::Graphic> graphic, Engine::Color target, float seconds);

}  // namespace Startup
