// SDL2 events, built by hand (no window), become the engine's input records.
#include "engine/input/SdlInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/Behaviour.h"
#include "engine/DeviceProfile.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Screen.h"
#include "support/EngineTest.h"

namespace {
using Engine::Input;
using Engine::KeyCode;
using Engine::SdlInput;
using Engine::Vector2;

// SDL_Event is a union, so the type decides which member is filled: motion for a move, button
// otherwise. Passing SDL_TOUCH_MOUSEID as which marks a mouse event that SDL made from a touch.
SDL_Event Mouse(std::uint32_t type, int x, int y, std::uint8_t button = SDL_BUTTON_LEFT,
                std::uint32_t which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.which = which;
    } else {
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
        e.button.which = which;
    }
    return e;
}

// SDL gives finger positions as fractions of the window, not pixels as for the mouse. On the 800
// by 600 screen, (0.25, 0.25) is 200 across and 150 down, which the engine reports as (200, 450).
SDL_Event Finger(std::uint32_t type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// Fills in the key code but no scancode, so these tests cover a mapping made by key code.
SDL_Event Key(std::uint32_t type, SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

// w and h matter for size changes, where SDL carries the new size in data1 and data2. Focus events
// leave them at zero.
SDL_Event Window(std::uint8_t event, int w = 0, int h = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.data1 = w;
    e.window.data2 = h;
    return e;
}

// Puts both kinds of callback in one list, so their order relative to each other can be checked.
class AppEvents : public Engine::Behaviour {
public:
    std::vector<std::string> calls;
    void OnApplicationPause(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
    void OnApplicationFocus(bool focus) override { calls.push_back(focus ? "focus" : "blur"); }
};

class SdlInputTest : public QovTest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A fixed size makes the expected coordinates computable: y becomes 600 minus SDL's y.
        Engine::Screen::SetResolution(800, 600, false);
    }
    // Hands the event straight to the translator, with no SDL queue in between. Tests of input
    // state step a frame before reading the result.
    static void Send(const SDL_Event& e) { SdlInput::HandleEvent(e); }
    void Step() { StepFrames(1); }
};

TEST_F(SdlInputTest, TheMouseIsPointerZeroWithButtonsAndWheelInEngineCoordinates) {
    Send(Mouse(SDL_MOUSEMOTION, 10, 100));
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 20, 100));
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 20, 100, SDL_BUTTON_RIGHT));
    Send(Mouse(SDL_MOUSEBUTTONDOWN, 300, 300, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));  // a finger's echo
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    // A flipped wheel reports its direction reversed, so the amount 2 must arrive as -2.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    Send(wheel);
    Step();
    // y is 600 - 100 = 500. The finger's echo at (300, 300) was sent last, so it would show here
    // if it were not ignored.
    EXPECT_EQ(Input::mousePosition().xy(), (Vector2{20, 500})) << "SDL's y runs down, the engine's up";
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{0, -2}));
    // Two buttons are down, but they belong to the same pointer.
    ASSERT_EQ(Input::pointers().size(), 1u);
    EXPECT_EQ(Input::pointers()[0].id, 0);
    EXPECT_TRUE(Input::pointers()[0].down);
    Send(Mouse(SDL_MOUSEBUTTONUP, 20, 100));
    Step();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    // The right button was never released, so letting go of the left one must not clear it.
    EXPECT_TRUE(Input::GetMouseButton(1));
    EXPECT_EQ(Input::mouseScrollDelta(), (Vector2{0, 0}));
}

// SDL's finger ids can be any number; the engine hands out the lowest free id from 1, because 0 is
// the mouse. An id is free again once the frame that reported its end has passed.
TEST_F(SdlInputTest, FingersGetSmallIdsWhileTheyAreDown) {
    Send(Finger(SDL_FINGERDOWN, 9001, 0.25f, 0.25f));
    Send(Finger(SDL_FINGERDOWN, 42, 0.5f, 0.5f));
    Step();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{200, 450}));
    EXPECT_EQ(Input::GetTouch(1).fingerId, 2);
    EXPECT_EQ(Input::GetTouch(1).phase, Engine::TouchPhase::Began);

    Send(Finger(SDL_FINGERUP, 9001, 0.25f, 0.25f));
    Send(Finger(SDL_FINGERMOTION, 42, 0.5f, 0.25f));
    Step();
    EXPECT_EQ(Input::GetTouch(0).phase, Engine::TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).phase, Engine::TouchPhase::Moved);
    // The finger moved from 300 to 150 pixels below the top, which is 300 to 450 in engine
    // coordinates: 150 upwards.
    EXPECT_EQ(Input::GetTouch(1).deltaPosition, (Vector2{0, 150}));
    Send(Finger(SDL_FINGERDOWN, 7, 0.1f, 0.1f));  // takes the free id 1
    Step();
    ASSERT_EQ(Input::touchCount(), 2);
    // The new finger is listed ahead of the older one, whose id is 2.
    EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(0).phase, Engine::TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(1).phase, Engine::TouchPhase::Stationary);
}

TEST_F(SdlInputTest, KeysWithEscapeAsTheBackKeyAndTextWithComposition) {
    // Pairs where several SDL keys share one engine key are deliberate: the back key acts as
    // Escape, and the keypad's Enter as Return.
    struct Case {
        SDL_Keycode sdl;
        KeyCode key;
    } cases[] = {
        {SDLK_ESCAPE, KeyCode::Escape},  {SDLK_AC_BACK, KeyCode::Escape},  {SDLK_a, KeyCode::A},
        {SDLK_7, KeyCode::Alpha7},       {SDLK_KP_ENTER, KeyCode::Return}, {SDLK_F3, KeyCode::F3},
        {SDLK_LEFT, KeyCode::LeftArrow}, {SDLK_HOME, KeyCode::Home},       {SDLK_LSHIFT, KeyCode::LeftShift}};
    for (const auto& c : cases) {
        Send(Key(SDL_KEYDOWN, c.sdl));
        // Press and release get a frame each, because GetKeyDown and GetKeyUp are checked in the
        // frame where the change arrives.
        Step();
        EXPECT_TRUE(Input::GetKeyDown(c.key)) << SDL_GetKeyName(c.sdl);
        Send(Key(SDL_KEYUP, c.sdl));
        Step();
        EXPECT_TRUE(Input::GetKeyUp(c.key)) << SDL_GetKeyName(c.sdl);
    }
    // A held key's repeat presses it again.
    Send(Key(SDL_KEYDOWN, SDLK_BACKSPACE));
    Step();
    // The first step reports the press and the second is past it, so GetKeyDown is false although
    // the key is still held.
    Step();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Backspace));
    Send(Key(SDL_KEYDOWN, SDLK_BACKSPACE, true));
    Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Backspace));
    EXPECT_TRUE(Input::GetKey(KeyCode::Backspace));

    SDL_Event edit{};
    edit.type = SDL_TEXTEDITING;
    std::strcpy(edit.edit.text, "ni");
    // The cursor position within the composition, here after both letters.
    edit.edit.start = 2;
    Send(edit);
    Step();
    EXPECT_EQ(Input::compositionString(), "ni");
    EXPECT_EQ(Input::compositionCursorPos(), 2);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "你");
    Send(text);
    Step();
    EXPECT_EQ(Input::inputString(), "你");
    EXPECT_EQ(Input::compositionString(), "") << "the commit ends the composition";
    // Committed text lasts one frame, like the wheel amount.
    Step();
    EXPECT_EQ(Input::inputString(), "");
}

// The second loss of focus and the move to the background find the application already paused and
// add nothing. No frame is stepped before the check, so the callbacks run inside HandleEvent.
TEST_F(SdlInputTest, FocusChangesPauseAndResumeOnceEach) {
    auto* events = Engine::GameObject::Create("App")->AddComponent<AppEvents>();
    Step();
    Send(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    Send(Window(SDL_WINDOWEVENT_FOCUS_LOST));
    SDL_Event background{};
    background.type = SDL_APP_WILLENTERBACKGROUND;
    Send(background);
    Send(Window(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(events->calls, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
}

TEST_F(SdlInputTest, ResizeChangesTheScreenAndScalesTheSafeArea) {
    Engine::DeviceProfile profile = Engine::Device::Profile();
    profile.screenWidth = 800;
    profile.screenHeight = 600;
    // The safe area is given for 800 by 600. At 1600 by 900 it scales by 2 across and 1.5 down: x
    // 40 becomes 80, width 720 becomes 1440, height 600 becomes 900.
    profile.safeArea = Engine::Rect{40, 0, 720, 600};
    Engine::Device::SetProfile(profile);
    Send(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 1600, 900));
    EXPECT_EQ(Engine::Screen::width(), 1600);
    EXPECT_EQ(Engine::Screen::height(), 900);
    EXPECT_EQ(Engine::Screen::safeArea(), (Engine::Rect{80, 0, 1440, 900}));
    Send(Window(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 900));  // a bad size changes nothing
    EXPECT_EQ(Engine::Screen::width(), 1600);
}

}  // namespace
