#pragma once
// TerminalFront: the launcher's whole terminal front end, since the engine draws nothing.
//
//   Client::TerminalFront front({.answerYes = options.yes, .declinePrivacy = ..., .showGameLog = ...});
//   Engine::Runtime::Run(...);        // the front end runs in every frame's LateUpdate stage
//   if (front.DeclinedPrivacy()) ...
//
// Each frame: the prompter reads its answers without blocking, the start-up watcher turns the
// start-up's views into lines and prompts (StartupWatcher), the screen printer prints the
// game's screens and their numbered choices as they change (ScreenPrinter), and the choice
// player acts on the chosen element through injected input (ChoicePlayer). Lines come from
// stdin, or from the play file (--play); with --yes the prompts answer yes and the choices come
// from the play file, or from the yes sequence when there is none. Log lines of the game ("game: " prefix)
// are printed as they come unless the whole engine log is on the console already. Main thread; construct
// after the component types are registered, destroy before the engine stops.
#include <memory>

#include <string>

#include "terminal/ChoicePlayer.h"
#include "terminal/Console.h"
#include "terminal/LineInput.h"
#include "terminal/Prompter.h"
#include "terminal/ScreenPrinter.h"
#include "terminal/StartupWatcher.h"

namespace Client {

struct TerminalOptions {
    bool answerYes = false;
    bool declinePrivacy = false;
    bool showGameLog = true;  // false when the engine log goes to the console anyway
    std::string playFile;     // --play: answers and choices from this file
    std::string yesPlayFile;  // the choices --yes plays when there is no play file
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
    bool QuitForLackOfChoices() const { return m_choices.QuitForLackOfChoices(); }
    Console& Output() { return m_console; }

private:
    void Frame();

    Console m_console;
    LineInput m_lines;
    Prompter m_prompter;
    StartupWatcher m_watcher;
    ScreenPrinter m_screens;
    ChoicePlayer m_choices;
    int m_stageHook = 0;
    int m_logListener = 0;
};

}  // namespace Client
