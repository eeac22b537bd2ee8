/*
 * Passes start-up progress and texts on to three linked widgets, each of which may be absent.
 * Texts are written to their widget at once, while progress is stored in mProgress and copied to
 * the slider by Update.
 */
#include "app/StartupScreen.h"

#include "engine/GameObject.h"
#include "engine/SceneReader.h"

namespace Startup {

void StartupScreen::OnInit() {
    if (Engine::Slider* progress = _progress.Get()) progress->gameObject()->SetActive(true);
    if (Engine::Text* message = _txtMessage.Get()) message->gameObject()->SetActive(true);
    if (Engine::Text* size = _txtDownloadSize.Get()) size->text.clear();
}

// Several calls within one frame cost a single slider update, and the last value wins. The value
// is not clamped here.
void StartupScreen::SetProgress(float progress) {
    mProgress = progress;
}

void StartupScreen::OnMessage(const std::string& msg) {
    if (Engine::Text* message = _txtMessage.Get()) message->text = msg;
}

void StartupScreen::OnUpdateDownloadSize(const std::string& content) {
    if (Engine::Text* size = _txtDownloadSize.Get()) size->text = content;
}

void StartupScreen::Update() {
    if (Engine::Slider* progress = _progress.Get()) progress->SetValue(mProgress);
}

void StartupScreen::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Link(fields, "_progress", _progress);
    reader.Link(fields, "_txtMessage", _txtMessage);
    reader.Link(fields, "_txtDownloadSize", _txtDownloadSize);
    // Lets the scene author the value the bar shows before the first SetProgress.
    reader.Read(fields, "mProgress", mProgress);
}

}  // namespace Startup
