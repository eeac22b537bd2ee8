#pragma once
// Prompter: asks the player yes/no questions on the terminal, one at a time, reading the
// answers from a LineInput (stdin, or the file of --play).
//
//   prompter.Ask("检测到可更新资源...", "确定", "退出", [](bool yes) { ... });
//   prompter.Update();   // every frame: reads stdin without blocking, answers when it can
//
// Answers: "y"/"yes" or "n"/"no" (any case, surrounding blanks ignored); anything else asks
// again. With --yes every question is answered yes at once; a forced answer (Ask's last
// argument) answers that question at once. At the end of stdin (closed, /dev/null, a pipe that
// ran dry) the question is answered no: the run never waits on an input that cannot come
// and never accepts on its own. Answers are echoed unless the player typed them on a terminal
// after the question (the terminal echoed them then).
// Callbacks run inside Update (or Ask, for immediate answers). Main thread.
#include <functional>
#include <optional>
#include <string>

#include "terminal/Console.h"
#include "terminal/LineInput.h"

namespace Client {

class Prompter {
public:
    Prompter(Console& console, LineInput& lines, bool answerYes)
        : m_console(console), m_lines(lines), m_answerYes(answerYes) {}

    // An answer given by a command-line option instead of the player.
    struct Forced {
        bool yes;
        const char* option;
    };
    void Ask(const std::string& question, const std::string& yesLabel, const std::string& noLabel,
             std::function<void(bool)> onAnswer, std::optional<Forced> forced = std::nullopt);
    // Drops the open question without answering it (what it asked about went away).
    void Drop();
    bool Pending() const { return static_cast<bool>(m_onAnswer); }
    void Update();
    // Whether any question was answered no.
    bool AnsweredNo() const { return m_answeredNo; }

    // "y"/"yes" -> true, "n"/"no" -> false, otherwise none.
    static std::optional<bool> ReadAnswer(const std::string& line);

private:
    void Answer(bool yes, const char* why);

    Console& m_console;
    LineInput& m_lines;
    bool m_answerYes;
    bool m_answeredNo = false;
    bool m_typedAhead = false;
    std::function<void(bool)> m_onAnswer;
};

}  // namespace Client
