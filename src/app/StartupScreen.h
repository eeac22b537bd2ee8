#pragma once
// StartupScreen: the loading view (progress bar, status line, download-size line) shown while
// the start-up sequence and the content update run, driven through IStartupScreen. The bar
// shows the last progress value from the next frame on (no smoothing). Main thread only.
#include <string>

#include "app/IStartupScreen.h"
#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace Startup {

class StartupScreen : public Engine::Behaviour, public IStartupScreen {
public:
    Engine::Ref<Engine::Slider> _progress;
    Engine::Ref<Engine::Text> _txtMessage;
    Engine::Ref<Engine::Text> _txtDownloadSize;
    float mProgress = 0;  // the last progress value received

    void OnInit() override;
    void SetProgress(float progress) override;
    // The loading view's message; the engine's OnMessage(method) hook of Behaviour is a
    // different call that this view does not answer (it keeps the default).
    void OnMessage(const std::string& msg) override;  // NOLINT(clang-diagnostic-overloaded-virtual)
    void OnUpdateDownloadSize(const std::string& content) override;

    void Update() override;
    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;
};

}  // namespace Startup
