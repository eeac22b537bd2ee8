/*
 * Runs the startup scene as one coroutine: scale the canvas, ask for privacy agreement if needed,
 * play the logos, then load the next scene. Deserialize must have filled `settings` before Start,
 * which otherwise logs an error and starts nothing. The view references are looked up again after
 * the suspensions, because a view can disappear while the flow waits.
 */
#include "app/StartupLife.h"

#include <algorithm>

#include "core/StageClock.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Permission.h"
#include "engine/PlayerPrefs.h"
#include "engine/SceneManager.h"
#include "engine/SceneReader.h"
#include "engine/Screen.h"

namespace Startup {

float StartupLife::CanvasScale(int screenWidth, int screenHeight, Engine::Vector2Int resolution) {
    if (screenHeight <= 0 || resolution.x <= 0 || resolution.y <= 0) return 1;
    const float screenAspect = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
    const float designAspect = static_cast<float>(resolution.x) / static_cast<float>(resolution.y);
    return std::min(1.0f, screenAspect / designAspect);
}

void StartupLife::Start() {
    if (!settings) {
        Engine::Debug::LogError("StartupLife: no settings");
        return;
    }
    StartCoroutine(Run());
}

Engine::Routine StartupLife::Run() {
    const std::shared_ptr<StartupSettings> authored = settings;  // kept for the whole flow
    if (Engine::Canvas* c = canvas.Get())
        c->scaleFactor = CanvasScale(Engine::Screen::width(), Engine::Screen::height(), authored->resolution);
    Startup::PrivacyView* privacy = PrivacyView.Get();
    SplashView* splash = splashView.Get();
    // Both views start hidden, whatever the scene authored, and each is shown only when its step
    // is reached.
    if (privacy) privacy->gameObject()->SetActive(false);
    if (splash) splash->gameObject()->SetActive(false);

    if (Engine::PlayerPrefs::GetInt(PRIVACY_STATE_KEY, 0) == 0 && privacy) {
        privacy->gameObject()->SetActive(true);
        privacy->Init(*authored);
        // The condition captures a Ref, not the raw pointer, since it is evaluated in later frames
        // when the view may already be gone.
        Engine::Ref<Startup::PrivacyView> view(privacy);
        Engine::WaitUntil agreed{[view] { return !view.Get() || view.Get()->IsDone(); }};
        co_yield agreed;
        Engine::PlayerPrefs::SetInt(PRIVACY_STATE_KEY, 1);
        for (const std::string& permission : authored->permissions)
            Engine::Permission::RequestUserPermission(permission);
    }
    // `privacy` was read before the wait, so it is fetched again before use.
    if ((privacy = PrivacyView.Get())) privacy->gameObject()->SetActive(false);

    if (authored->isShowLogo && (splash = splashView.Get())) {
        splash->gameObject()->SetActive(true);
        // Yielding the coroutine handle holds this flow until the last logo has finished.
        Engine::Coroutine logos = splash->StartCoroutine(splash->Play(*authored));
        co_yield logos;
    }
    // Marked before LoadScene, because that call replaces the scene this flow belongs to.
    Core::StageClock::Mark(Core::LaunchMark::STARTUP_SCENE_DONE);
    if (!authored->loadSceneName.empty()) Engine::SceneManager::LoadScene(authored->loadSceneName);
}

void StartupLife::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Link(fields, "PrivacyView", PrivacyView);
    reader.Link(fields, "splashView", splashView);
    reader.Link(fields, "canvas", canvas);
    // A missing or null field is passed over without a message here. After a wrong type or a
    // failed load the error is logged and `settings` keeps its earlier value.
    if (const auto it = fields.find("settings"); it != fields.end() && !it->is_null()) {
        std::string error;
        if (!it->is_string())
            Engine::Debug::LogError("StartupLife: field 'settings' must name a settings resource");
        else if (auto loaded = StartupSettings::Load(it->get<std::string>(), &error))
            settings = std::move(loaded);
        else
            Engine::Debug::LogError(error);
    }
}

}  // namespace Startup
