/*
 * Stores and shows what the start-up sequence reports, then passes each change to the registered
 * listeners. The listeners form one list shared by the views, not one per view. The setters update
 * their fields before calling Notify, so a listener that asks Message() or Progress() gets the new
 * value. Message and size texts are written at once, while progress reaches the slider only in
 * Update.
 */
#include "app/StartupScreen.h"

#include <map>

#include "engine/GameObject.h"
#include "engine/SceneReader.h"
#include "engine/ServiceState.h"

namespace Startup {
namespace {
struct ListenerState {
    int nextId = 1;
    std::map<int, StartupScreen::Listener> listeners;
};
Engine::ServiceState<ListenerState> s_listeners;
}  // namespace

int StartupScreen::AddListener(Listener listener) {
    auto& s = s_listeners.Get();
    const int id = s.nextId++;
    s.listeners.emplace(id, std::move(listener));
    return id;
}

void StartupScreen::RemoveListener(int id) {
    s_listeners.Get().listeners.erase(id);
}

void StartupScreen::Notify(const StartupScreenChange& change) const {
    // Iterating over a copy keeps the loop valid when a callback changes the list. A listener
    // added during a round is first called on the next change, and one removed by an earlier
    // callback is still called in this round.
    const auto listeners = s_listeners.Get().listeners;  // a listener may remove itself
    for (const auto& [id, listener] : listeners)
        listener(*this, change);
}

std::string StartupScreen::Message() const {
    return m_message;
}

void StartupScreen::OnInit() {
    if (Engine::Slider* progress = _progress.Get()) progress->gameObject()->SetActive(true);
    if (Engine::Text* message = _txtMessage.Get()) message->gameObject()->SetActive(true);
    if (Engine::Text* size = _txtDownloadSize.Get()) size->text.clear();
}

void StartupScreen::SetProgress(float progress) {
    mProgress = progress;
    Notify({StartupScreenChange::Kind::Progress, {}, progress});
}

void StartupScreen::OnMessage(const std::string& msg) {
    m_message = msg;
    if (Engine::Text* message = _txtMessage.Get()) message->text = msg;
    Notify({StartupScreenChange::Kind::Message, msg, mProgress});
}

// Unlike the message, this text is not kept in a field of the view: without a text component, only
// the listeners receive it.
void StartupScreen::OnUpdateDownloadSize(const std::string& content) {
    if (Engine::Text* size = _txtDownloadSize.Get()) size->text = content;
    Notify({StartupScreenChange::Kind::DownloadSize, content, mProgress});
}

void StartupScreen::Update() {
    if (Engine::Slider* progress = _progress.Get()) progress->SetValue(mProgress);
}

void StartupScreen::Deserialize(const Engine::Json& fields, Engine::SceneReader& reader) {
    Behaviour::Deserialize(fields, reader);
    reader.Link(fields, "_progress", _progress);
    reader.Link(fields, "_txtMessage", _txtMessage);
    reader.Link(fields, "_txtDownloadSize", _txtDownloadSize);
    reader.Read(fields, "mProgress", mProgress);
}

}  // namespace Startup
