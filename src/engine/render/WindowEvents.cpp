#include "engine/render/WindowEvents.h"

#include <SDL2/SDL_events.h>

#include <utility>
#include <vector>

#include "engine/ServiceState.h"
#include "engine/input/SdlInput.h"

namespace Engine::Render {
namespace {
struct WindowEventState {
    std::vector<std::pair<int, std::function<void(const SDL_Event&)>>> handlers;
    int nextId = 1;
};
ServiceState<WindowEventState> s_state;
}  // namespace

int AddWindowEventHandler(std::function<void(const SDL_Event&)> handler) {
    auto& s = s_state.Get();
    s.handlers.emplace_back(s.nextId, std::move(handler));
    return s.nextId++;
}

void RemoveWindowEventHandler(int id) {
    std::erase_if(s_state.Get().handlers, [id](const auto& h) { return h.first == id; });
}

void DispatchWindowEvent(const SDL_Event& event) {
    // The engine's own input first (pointers, keys, text, focus, resize), then the handlers.
    SdlInput::HandleEvent(event);
    // A copy: a handler may add or remove handlers.
    const auto handlers = s_state.Get().handlers;
    for (const auto& [id, handler] : handlers)
        if (handler) handler(event);
}

bool IsWindowCloseEvent(const SDL_Event& event) {
    return event.type == SDL_QUIT ||
           (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
}

}  // namespace Engine::Render
