#pragma once
// ChoicePlayer: lets the player act on the game's screens from the terminal.
//
//   Client::ChoicePlayer player(console, lines, prompter);
//   player.Update(picture);   // every frame, with what the UI root shows (Startup::UIView)
//
// The screen printer lists the elements of a screen as numbered choices. When a screen offers
// choices, no question is open and nothing is being done, the player reads one line:
//   N            clicks element N: a pointer down at its centre, the release a frame later;
//   N VALUE      for a slider: a press at the place of VALUE along it (min..max);
//   N TEXT       for an input field: a click on it, Ctrl+A, TEXT typed, Return;
//   LABEL        the element whose label is LABEL (the first one);
// a slider or input field chosen without a value asks for it on the next line. Everything goes
// through Engine::Input's injected records and so through the real event system, one step a
// frame. After an action the next line waits until the screen offers choices again: the game
// makes its controls non-interactable (or hides them) once it has its answer.
// At the end of the input the player presses the back key (Escape) once per screen, as a
// phone's player would to leave; if the screen still waits for a choice 5 s (real time) after
// that, the application quits ("no more choices"). A run therefore never waits on input that
// cannot come. Lines that are no choice ask again. Main thread.
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "app/UIView.h"

namespace Client {

class Console;
class LineInput;
class Prompter;

class ChoicePlayer {
public:
    ChoicePlayer(Console& console, LineInput& lines, const Prompter& prompter)
        : m_console(console), m_lines(lines), m_prompter(prompter) {}

    void Update(const Startup::UIPicture& picture);
    bool Busy() const { return !m_steps.empty(); }
    // Whether the player quit the application because the input had ended.
    bool QuitForLackOfChoices() const { return m_quit; }

    // "3" -> element 3 with no value; "3 0.5" -> element 3 with "0.5"; a label -> its element.
    struct Choice {
        std::size_t index = 0;  // 0-based
        std::optional<std::string> value;
    };
    static std::optional<Choice> Parse(const std::string& line, const Startup::UIPicture& picture);

private:
    using Step = std::function<void()>;
    void Act(const Startup::UIElement& element, const std::optional<std::string>& value);
    void Click(Engine::Vector2 at);
    void Type(const Startup::UIElement& element, const std::string& text);
    bool SetSlider(const Startup::UIElement& element, const std::string& value);
    void AtEndOfInput(const Startup::UIPicture& picture);

    Console& m_console;
    LineInput& m_lines;
    const Prompter& m_prompter;
    std::deque<Step> m_steps;  // one per frame
    bool m_asked = false;      // the prompt for this screen is shown
    std::optional<std::size_t> m_awaitingValue;
    std::optional<Startup::UIPicture> m_escapedOn;  // the screen the back key was pressed on
    double m_escapedAt = 0;
    bool m_quit = false;
};

}  // namespace Client
