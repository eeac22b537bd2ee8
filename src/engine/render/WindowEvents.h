#pragma once
// WindowEvents: the window's platform events for whoever turns them into input.
//
//   Engine::Render::AddWindowEventHandler([](const SDL_Event& e) { ... });
//
// While a window is open, its event pump runs once per frame at the start of the frame (Time
// stage, before input): each SDL event goes first to the engine's input (SdlInput::HandleEvent:
// pointers, keys, text, focus, resize), then to every handler, in the order they were added,
// before the window itself handles quit (Application::Quit, the normal quit path) and resizes
// (Screen::SetResolution with the new drawable size, so canvases rescale). Off screen nothing
// is pumped. Handlers live for the process (tests reset them with Runtime::ResetForTests).
// Main thread only.
#include <functional>

union SDL_Event;

namespace Engine::Render {

int AddWindowEventHandler(std::function<void(const SDL_Event&)> handler);
void RemoveWindowEventHandler(int id);
// Delivers one event to the engine's input and every handler (the pump calls it; tests may too).
void DispatchWindowEvent(const SDL_Event& event);
// Whether the event asks to close the window (the platform's quit or the window's close button),
// for handlers that need no SDL header.
bool IsWindowCloseEvent(const SDL_Event& event);

}  // namespace Engine::Render
