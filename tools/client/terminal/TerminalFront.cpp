/*
 * Builds the terminal parts around one shared console and line source and runs them from a
 * LateUpdate hook. Each frame passes from answers to start-up views to screens, and the captured
 * picture ends up with the choice player.
 */
#include "terminal/TerminalFront.h"

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace Client {
namespace {
// A play file wins over --yes as the source of lines; stdin is read when neither is given.
LineInput LinesFor(const TerminalOptions& options) {
    if (!options.playFile.empty()) return LineInput::File(options.playFile);
    if (options.answerYes)
        return options.yesPlayFile.empty() ? LineInput::None() : LineInput::File(options.yesPlayFile);
    return LineInput::Stdin();
}
}  // namespace

TerminalFront::TerminalFront(const TerminalOptions& options)
    : m_console(Console::StdoutIsTerminal()),
      m_lines(LinesFor(options)),
      m_prompter(m_console, m_lines, options.answerYes),
      m_watcher(m_console, m_prompter, options.declinePrivacy),
      m_screens(m_console),
      m_choices(m_console, m_lines, m_prompter) {
    // Hooked up last, when the members Frame uses are all constructed.
    m_stageHook = Engine::Runtime::AddStageHook(Engine::FrameStage::LateUpdate, [this] { Frame(); });
    if (options.showGameLog) {
        m_logListener = Engine::LogEvents::AddMainThreadListener(
            [this](const std::string& condition, const std::string&, Engine::LogType) {
                // Markup is stripped first, so a colour tag in front cannot hide the prefix.
                const std::string plain = Console::StripMarkup(condition);
                if (plain.rfind(GAME_LOG_PREFIX, 0) == 0) m_console.Line(plain);
            });
    }
}

TerminalFront::~TerminalFront() {
    // The hook and the listener capture this, so both go before the members are destroyed.
    Engine::Runtime::RemoveStageHook(m_stageHook);
    if (m_logListener) Engine::LogEvents::RemoveMainThreadListener(m_logListener);
    m_console.EndLive();
}

void TerminalFront::Frame() {
    m_prompter.Update();
    m_watcher.Update();
    // The printer runs before the choice player, which therefore gets this frame's picture.
    m_screens.Update();
    m_choices.Update(m_screens.Picture());
}

}  // namespace Client
