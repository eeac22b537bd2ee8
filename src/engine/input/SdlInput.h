#pragma once
// SdlInput: turns SDL2 events into the engine's input records, the platform half of input.
//
//   Engine::Render::AddWindowEventHandler(Engine::SdlInput::HandleEvent);  // the window's pump
//
// Mouse: pointer 0 (left button = 0, right = 1, middle = 2, the wheel; touch-emulated mouse
// events are dropped, the fingers come as touches). Touch: each finger a pointer of its own
// with a small id (1, 2, ...) kept while it is down. Keys: SDL key codes to KeyCode, Escape
// and the Android back key as Escape (the back key); key repeats re-press editing keys.
// Text: SDL text input commits, SDL text editing is the IME composition. Window: focus lost
// (or the application entering the background) is the application pausing, focus gained
// resuming: the behaviours' focus and pause calls (and so the framework's hooks) run at once,
// each change once. Resize: Screen::OnResized. SDL's y runs downward; the engine's upward.
// Events take effect at the next frame's Input stage (Engine::Input). Main thread only; state
// (finger ids, focus) resets with Runtime::ResetForTests.
union SDL_Event;

namespace Engine {

class SdlInput {
public:
    static void HandleEvent(const SDL_Event& event);
};

}  // namespace Engine
