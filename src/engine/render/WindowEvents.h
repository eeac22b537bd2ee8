#pragma once
// WindowEvents: the window's platform events for whoever turns them into input.
//
//   Engine::Render::AddWindowEventHandler([](const SDL_Event& e) { ... });
//
// While a window is open, its event pump runs once per frame at the start of the frame (Time
// stage, before input): each SDL event goes to every handler, in the order they were added,
// before the window itself handles quit (Application::Quit, the normal quit path) and resizes
// (Screen::SetResolution with the new drawable size, so canvases rescale). Off screen nothing
// is pumped. Handlers live for the process (tests reset them with Runtime::ResetForTests).
// Main thread only.
#include <functional>

union SDL_Event;

namespace Engine::Render {

int AddWindowEventHandler(std::function<void(const SDL_Event&)> handler);
void RemoveWindowEventHandler(int id);
// Delivers one event to every handler (the pump calls it; tests may too).
void DispatchWindowEvent(const SDL_Event& event);

}  // namespace Engine::Render
