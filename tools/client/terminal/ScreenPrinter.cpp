/*
 * Takes a picture of the UI each frame, prints it when its lines change, and logs where its
 * choices can be clicked. Update stores the picture, Lines renders it, Show compares it with the
 * last block, and Show's result tells LogChoices whether the screen is new. Picture hands the same
 * capture to others, so its elements match the printed numbers.
 */
#include "terminal/ScreenPrinter.h"

#include "core/Logger.h"

#include "app/StartupScreen.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "patchhost/HotUpdateMsgBoxPanel.h"
#include "terminal/Console.h"
#include "ui/UIRoot.h"

namespace Client {

Startup::UIPicture ScreenPrinter::Capture(const Engine::Transform& root) {
    return Startup::UIView::Capture(root, [](const Engine::GameObject& go) {
        return go.GetComponent<Core::HotUpdateMsgBoxPanel>() || go.GetComponent<Startup::StartupScreen>();
    });
}

// These texts keep their markup; Lines is what strips it.
std::vector<std::string> ScreenPrinter::VisibleTexts(const Engine::Transform& root) {
    return Capture(root).texts;
}

std::vector<std::string> ScreenPrinter::Lines(const Startup::UIPicture& picture) {
    std::vector<std::string> lines;
    for (const std::string& text : picture.texts)
        lines.push_back(Console::StripMarkup(text));
    // Without elements the block ends here, so no "choices:" heading stands alone.
    if (picture.elements.empty()) return lines;
    lines.emplace_back("choices:");
    // Numbers start at 1 in element order, the same as in ChoicesLine.
    int number = 0;
    for (const Startup::UIElement& e : picture.elements) {
        std::string line = "  " + std::to_string(++number) + ". [" + Startup::UIView::KindName(e.kind) +
                           "] " + Console::StripMarkup(e.label);
        if (e.kind == Startup::UIElement::Kind::Slider)
            line += " = " + Console::Number(e.value) + " (" + Console::Number(e.minValue) + " to " +
                    Console::Number(e.maxValue) + ")";
        if (e.kind == Startup::UIElement::Kind::InputField) line += " = \"" + e.text + "\"";
        if (e.kind == Startup::UIElement::Kind::Link) line += " " + e.href;
        lines.push_back(line);
    }
    return lines;
}

std::string ScreenPrinter::ChoicesLine(const Startup::UIPicture& picture) {
    if (picture.elements.empty()) return {};
    // Window pixels (origin upper left) for tools that click the real window (tests/tools).
    std::string line = "ui choices:";
    int number = 0;
    for (const Startup::UIElement& e : picture.elements) {
        line.append(" ").append(std::to_string(++number)).append(" [");
        line.append(Startup::UIView::KindName(e.kind)).append("] ").append(e.label).append(" @ ");
        line.append(std::to_string(static_cast<int>(e.center.x))).append(",");
        // Flips y from a lower-left origin to an upper-left one: at a height of 720, a centre at y
        // 200 is logged as 520.
        line.append(std::to_string(Engine::Screen::height() - static_cast<int>(e.center.y))).append(" |");
    }
    return line;
}

void ScreenPrinter::LogChoices(bool screenChanged) {
    std::string line = ChoicesLine(m_picture);
    // Centres are part of the line, so a moved element makes it differ even when the printed
    // screen is the same.
    if (line.empty() || (!screenChanged && line == m_lastChoices)) return;
    m_lastChoices = std::move(line);
    // Forced to the file at once: a test that clicks waits for it while the screen idles.
    Core::Logger::SaveLogFile(m_lastChoices, true);
}

void ScreenPrinter::Update() {
    const Core::UIRoot* root = Core::UIRoot::Instance();
    if (!root || root->IsDestroyed() || !root->gameObject()) {
        // An emptied picture leaves no stale elements to act on. The last printed block is kept,
        // so the same screen coming back is not printed again.
        m_picture = {};
        return;
    }
    m_picture = Capture(*root->transform());
    LogChoices(Show(Lines(m_picture)));
}

bool ScreenPrinter::Show(std::vector<std::string> lines) {
    // The last block starts out empty, so an empty UI at the beginning prints nothing; "(nothing
    // shown)" appears once a screen with lines has gone.
    if (lines == m_last) return false;
    m_last = std::move(lines);
    m_console.Line("--- screen ---");
    if (m_last.empty()) m_console.Line("(nothing shown)");
    for (const std::string& line : m_last)
        m_console.Line(line);
    return true;
}

}  // namespace Client
