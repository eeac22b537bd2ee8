#pragma once
// TerminalFront: the launcher's whole terminal front end, since the engine draws nothing.
//
//   Client::TerminalFront front({.answerYes = options.yes, .declinePrivacy = ..., .showGameLog = ...});
//   Engine::Runtime::Run(...);        // the front end runs in every frame's LateUpdate stage
//   if (front.DeclinedPrivacy()) ...
//
// Each frame: the prompter reads stdin without blocking, the start-up watcher turns the
// start-up's views into lines and prompts (StartupWatcher), and the screen printer prints the
// game's screens as they change (ScreenPrinter). Log lines of the game ("game: " prefix) are
// printed as they come unless the whole engine log is on the console already. Main thread;
// construct after the component types are registered, destroy before the engine stops.
#include <memory>

#include "terminal/Console.h"
#include "terminal/Prompter.h"
#include "terminal/ScreenPrinter.h"
#include "terminal/StartupWatcher.h"

namespace Client {

struct TerminalOptions {
    bool answerYes = false;
    bool declinePrivacy = false;
    bool showGameLog = true;  // false when the engine log goes to the console anyway
};

class TerminalFront {
public:
    static constexpr const char* GAME_LOG_PREFIX = "game: ";

    explicit TerminalFront(const TerminalOptions& options);
    ~TerminalFront();
    TerminalFront(const TerminalFront&) = delete;
    TerminalFront& operator=(const TerminalFront&) = delete;

    bool DeclinedPrivacy() const { return m_watcher.DeclinedPrivacy(); }
    bool AnsweredNo() const { return m_prompter.AnsweredNo(); }
    const std::string& GaveUp() const { return m_prompter.GaveUp(); }
    Console& Output() { return m_console; }

private:
    void Frame();

    Console m_console;
    Prompter m_prompter;
    StartupWatcher m_watcher;
    ScreenPrinter m_screens;
    int m_stageHook = 0;
    int m_logListener = 0;
};

}  // namespace Client
