#pragma once
// StartupScreen: the loading view (progress bar, status line, download-size line) shown while
// the start-up sequence and the content update run, driven through IStartupScreen. The bar
// shows the last progress value from the next frame on (no smoothing).
//
// Observers (a terminal front end, tools) follow what the view shows without reading its
// fields: AddListener gets every message, progress value and download-size text as the
// sequence hands it to the view, in order; Message() and Progress() give the last ones.
// Listeners live until removed or until Runtime::ResetForTests. Main thread only.
#include <functional>
#include <string>

#include "app/IStartupScreen.h"
#include "engine/Behaviour.h"
#include "engine/Object.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace Startup {

// One thing the loading view was told to show.
struct StartupScreenChange {
    enum class Kind { Message, Progress, DownloadSize };
    Kind kind = Kind::Message;
    std::string text;    // Message, DownloadSize
    float progress = 0;  // Progress
};

class StartupScreen : public Engine::Behaviour, public IStartupScreen {
public:
    using Listener = std::function<void(const StartupScreen&, const StartupScreenChange&)>;
    static int AddListener(Listener listener);
    static void RemoveListener(int id);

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

    // The last message shown ("" before the first) and the last progress value.
    std::string Message() const;
    float Progress() const { return mProgress; }

    void Update() override;
    void Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) override;

private:
    void Notify(const StartupScreenChange& change) const;
    std::string m_message;
};

}  // namespace Startup
