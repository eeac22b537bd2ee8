#pragma once
// BeginLogos: the older logo behaviour. When it starts it sets isShowLogo and at once starts
// the application root (App::Init on App::Ins), destroys its logo image's parent object and
// itself; it plays no logos. A scene holds either it or a root that starts itself.
#include <vector>

#include "app/StartupSettings.h"
#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/ui/RawImage.h"

namespace Startup {

class BeginLogos : public Engine::Behaviour {
public:
    bool isShowLogo = true;
    std::vector<LogoTextureInfo> logos;
    Engine::Ref<Engine::RawImage> _rawImgLogo;

    void Start() override;
    void LoadScene();
    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;
};

}  // namespace Startup
