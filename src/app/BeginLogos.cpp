/*
 * Hands start-up over to App and removes the logo objects within a single call from Start.
 */
#include "app/BeginLogos.h"

#include "app/App.h"
#include "engine/GameObject.h"
#include "engine/SceneReader.h"
#include "engine/Transform.h"

namespace Startup {

void BeginLogos::Start() {
    isShowLogo = true;
    LoadScene();
}

void BeginLogos::LoadScene() {
    // Init runs before anything is destroyed. The clean-up happens even without an App, and a
    // missing image or parent only skips that part.
    if (App* app = App::Ins()) app->Init();
    if (Engine::RawImage* image = _rawImgLogo.Get())
        if (Engine::Transform* parent = image->transform()->parent())
            Engine::Object::Destroy(parent->gameObject());
    Engine::Object::Destroy(this);
}

void BeginLogos::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Read(fields, "isShowLogo", isShowLogo);
    reader.Link(fields, "_rawImgLogo", _rawImgLogo);
}

}  // namespace Startup
