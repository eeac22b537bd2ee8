#pragma once
// Prompter: asks the player yes/no questions on the terminal, one at a time, reading the
// answers from a LineInput (stdin, or the file of --play).
//
//   prompter.Ask("检测到可更新资源...", "确定", "退出", [](bool yes) { ... });
//   prompter.Update();   // every frame: reads stdin without blocking, answers when it can
//
// Answers: "y"/"yes" or "n"/"no" (any case, surrounding blanks ignored); anything else asks
// again. With --yes a question is answered yes in the next frame the first time (so the box
// that asks is drawn once before the answer closes it); when the same question
// comes back (a failure box whose retry failed again) it is answered yes after a pause of 1,
// then 2, then 4 s (AUTO_RETRIES returns), and the next return is answered no, which ends the
// run (GaveUp() names the question). A forced answer (Ask's last
// argument) answers that question at once. At the end of stdin (closed, /dev/null, a pipe that
// ran dry) the question is answered no: the run never waits on an input that cannot come
// and never accepts on its own. Answers are echoed unless the player typed them on a terminal
// after the question (the terminal echoed them then).
// Callbacks run inside Update (or Ask, for immediate answers). Main thread.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "terminal/Console.h"
#include "terminal/LineInput.h"

namespace Client {

class Prompter {
public:
    static constexpr int AUTO_RETRIES = 3;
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
    // The question --yes stopped retrying, or empty.
    const std::string& GaveUp() const { return m_gaveUp; }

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
    std::map<std::string, int> m_autoAnswers;  // --yes: answers given so far, per question
    std::optional<std::chrono::steady_clock::time_point> m_autoYesAt;  // a paused --yes answer
    int m_autoYesAfterFrame = 0;  // ... given in a later frame than this one
    std::string m_gaveUp;
};

}  // namespace Client
