/*
 * Turns lines of text into simulated pointer and key input for the screen being shown. Update is
 * the entry, called every frame: it runs one queued step and returns, and only with the queue
 * empty does it prompt, read a line, parse it and hand the element to Act. The helpers behind Act
 * inject the first event at once and queue the rest in m_steps, so a press and its release fall in
 * different frames. m_asked and m_awaitingValue carry the dialogue from one call to the next.
 */
#include "terminal/ChoicePlayer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Time.h"
#include "terminal/Console.h"
#include "terminal/LineInput.h"
#include "terminal/Prompter.h"

namespace Client {
namespace {

constexpr double kQuitAfterEscapeSeconds = 5;

// The casts to unsigned char matter: isspace is undefined for negative values, which the bytes of
// UTF-8 text can be. Blank text gives an empty string.
std::string Trim(const std::string& text) {
    const auto begin =
        std::find_if_not(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
    const auto end =
        std::find_if_not(text.rbegin(), text.rend(), [](unsigned char c) { return std::isspace(c); });
    return begin < end.base() ? std::string(begin, end.base()) : std::string();
}

bool NeedsValue(const Startup::UIElement& element) {
    return element.kind == Startup::UIElement::Kind::Slider ||
           element.kind == Startup::UIElement::Kind::InputField;
}

// The whole text must be one finite number: "0.5x" leaves characters over, and "inf" and "nan"
// parse but are refused by isfinite.
std::optional<float> ParseNumber(const std::string& text) {
    const std::string trimmed = Trim(text);
    float value = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto [ptr, ec] = std::from_chars(trimmed.data(), end, value);
    if (ec != std::errc() || ptr != end || trimmed.empty() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<ChoicePlayer::Choice> ChoicePlayer::Parse(const std::string& line,
                                                        const Startup::UIPicture& picture) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty()) return std::nullopt;
    const auto space = trimmed.find_first_of(" \t");
    const std::string head = trimmed.substr(0, space);
    std::size_t number = 0;
    const auto [ptr, ec] = std::from_chars(head.data(), head.data() + head.size(), number);
    // A head such as "3x" or "0", or a number past the last element, is no index; the whole line,
    // spaces included, is then tried as a label.
    if (ec == std::errc() && ptr == head.data() + head.size() && number >= 1 &&
        number <= picture.elements.size()) {
        Choice choice{number - 1, std::nullopt};
        // The line is trimmed already, so a value found here is never empty.
        if (space != std::string::npos) choice.value = Trim(trimmed.substr(space));
        return choice;
    }
    for (std::size_t i = 0; i < picture.elements.size(); ++i)
        if (picture.elements[i].label == trimmed) return Choice{i, std::nullopt};
    return std::nullopt;
}

void ChoicePlayer::Update(const Startup::UIPicture& picture) {
    if (!m_steps.empty()) {
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step();
        return;
    }
    if (m_prompter.Pending() || m_quit) return;
    // With nothing to choose, the prompt state is dropped but no line is read, so piped lines wait
    // for the next screen that has elements.
    if (picture.elements.empty()) {
        m_asked = false;
        m_awaitingValue.reset();
        return;
    }
    // The screen may have changed since the value was asked for; an index past its end would break
    // the lookups below.
    if (m_awaitingValue && *m_awaitingValue >= picture.elements.size()) m_awaitingValue.reset();
    if (!m_asked) {
        m_asked = true;
        if (m_awaitingValue)
            m_console.Partial("value for " + picture.elements[*m_awaitingValue].label + " > ");
        else
            m_console.Partial("choose 1-" + std::to_string(picture.elements.size()) + " > ");
    }
    const auto line = m_lines.NextLine();
    if (!line) {
        if (m_lines.Ended()) AtEndOfInput(picture);
        return;
    }
    if (!m_lines.Interactive()) m_console.Line(*line);  // the transcript shows what was chosen
    m_asked = false;
    if (m_awaitingValue) {
        const Startup::UIElement element = picture.elements[*m_awaitingValue];
        // Cleared before acting, so a refused slider value leads back to the choice of an element,
        // not to a second request for the value.
        m_awaitingValue.reset();
        Act(element, *line);
        return;
    }
    const auto choice = Parse(*line, picture);
    if (!choice) {
        m_console.Line("no such choice: " + Trim(*line));
        return;
    }
    const Startup::UIElement& element = picture.elements[choice->index];
    if (NeedsValue(element) && !choice->value) {
        m_awaitingValue = choice->index;
        return;
    }
    Act(element, choice->value);
}

// A value given for a button or link is ignored.
void ChoicePlayer::Act(const Startup::UIElement& element, const std::optional<std::string>& value) {
    switch (element.kind) {
        case Startup::UIElement::Kind::Button:
        case Startup::UIElement::Kind::Link:
            Click(element.center);
            return;
        case Startup::UIElement::Kind::Slider:
            if (!SetSlider(element, value.value_or(""))) m_awaitingValue.reset();
            return;
        case Startup::UIElement::Kind::InputField:
            Type(element, value.value_or(""));
            return;
    }
}

void ChoicePlayer::Click(Engine::Vector2 at) {
    Engine::Input::SimulatePointerMove(at);
    Engine::Input::SimulateMouseButtonDown(0);
    m_steps.emplace_back([] { Engine::Input::SimulateMouseButtonUp(0); });
}

bool ChoicePlayer::SetSlider(const Startup::UIElement& element, const std::string& text) {
    const auto value = ParseNumber(text);
    const float lo = std::min(element.minValue, element.maxValue);
    const float hi = std::max(element.minValue, element.maxValue);
    if (!value || *value < lo || *value > hi) {
        m_console.Line("a value from " + Console::Number(lo) + " to " + Console::Number(hi) + ", please");
        return false;
    }
    const float span = element.maxValue - element.minValue;
    // With min 0, max 10 and value 2.5, t is 0.25, so a slider at x 100 and 200 wide is pressed at
    // x 150. Reversed ends work too: from 10 to 0, the same value gives -7.5 / -10 = 0.75. Equal
    // ends would divide by zero, hence the 0.
    const float t = span == 0 ? 0 : (*value - element.minValue) / span;
    const Engine::Rect r = element.screenRect;
    Click({r.x + r.width * t, r.y + r.height / 2});
    return true;
}

void ChoicePlayer::Type(const Startup::UIElement& element, const std::string& text) {
    using Engine::Input;
    using Engine::KeyCode;
    Click(element.center);  // focuses the field on the release
    m_steps.emplace_back([] {
        Input::SimulateKeyDown(KeyCode::LeftControl);
        Input::SimulateKeyDown(KeyCode::A);  // what was there is replaced
    });
    m_steps.emplace_back([text] {
        Input::SimulateKeyUp(KeyCode::A);
        Input::SimulateKeyUp(KeyCode::LeftControl);
        Input::SimulateText(text);
        // Empty text puts nothing over the selection, so Backspace deletes it.
        if (text.empty()) Input::SimulateKeyDown(KeyCode::Backspace);
    });
    m_steps.emplace_back([] {
        Input::SimulateKeyUp(KeyCode::Backspace);
        Input::SimulateKeyDown(KeyCode::Return);
    });
    m_steps.emplace_back([] { Input::SimulateKeyUp(KeyCode::Return); });
}

void ChoicePlayer::AtEndOfInput(const Startup::UIPicture& picture) {
    const double now = Engine::Time::realtimeSinceStartup();
    // Escape is sent once for each new picture and the time is noted. While the screen stays equal
    // to that picture, later calls pass this block: with Escape sent at 10 s, the first call from
    // 15 s on quits.
    if (!m_escapedOn || !(*m_escapedOn == picture)) {
        m_escapedOn = picture;
        m_escapedAt = now;
        m_console.Line("(end of input: back)");
        Engine::Input::SimulateKeyDown(Engine::KeyCode::Escape);
        m_steps.emplace_back([] { Engine::Input::SimulateKeyUp(Engine::KeyCode::Escape); });
        return;
    }
    if (now - m_escapedAt < kQuitAfterEscapeSeconds) return;
    m_quit = true;
    m_console.Line("no more choices: quitting");
    Engine::Application::Quit();
}

}  // namespace Client
