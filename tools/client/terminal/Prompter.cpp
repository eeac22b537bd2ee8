/*
 * Keeps one open question as a stored callback and settles it with yes or no. Ask prints the
 * question, then answers it at once when forced, schedules a yes under --yes, or reads input
 * lines. Update carries on with the scheduled yes or the reading in later frames. Answer is where
 * the callback runs; Drop discards it uncalled.
 */
#include "terminal/Prompter.h"

#include <algorithm>
#include <cctype>

#include "engine/Time.h"

namespace Client {

std::optional<bool> Prompter::ReadAnswer(const std::string& line) {
    std::string word;
    // Blanks inside the word go too, so "Y es" reads as yes. The unsigned char casts matter
    // because the cctype functions are undefined for negative values, which UTF-8 bytes can be.
    for (const char c : line)
        if (!std::isspace(static_cast<unsigned char>(c)))
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "y" || word == "yes") return true;
    if (word == "n" || word == "no") return false;
    return std::nullopt;
}

void Prompter::Ask(const std::string& question, const std::string& yesLabel, const std::string& noLabel,
                   std::function<void(bool)> onAnswer, std::optional<Forced> forced) {
    m_console.Line(question);
    m_console.Partial("[y] " + yesLabel + "  [n] " + noLabel + " > ");
    m_onAnswer = std::move(onAnswer);
    if (forced) return Answer(forced->yes, forced->option);
    if (m_answerYes) {
        // Counted per question text: 0 is the first showing, 1 to 3 are the paused retries, and 4
        // gives up.
        const int answered = m_autoAnswers[question]++;
        if (answered == 0) {
            // Answered in the next frame, so what asked (the download box) is drawn once, in the
            // window and in the screenshots, before the answer closes it.
            m_autoYesAt = std::chrono::steady_clock::now();
            m_autoYesAfterFrame = Engine::Time::frameCount();
            return;
        }
        if (answered > AUTO_RETRIES) {
            m_gaveUp = question;
            const std::string why =
                "--yes: asked again after " + std::to_string(AUTO_RETRIES) + " retries; giving up";
            return Answer(false, why.c_str());
        }
        const int pause = 1 << (answered - 1);  // 1, 2, 4 s
        m_console.Line("(--yes: asked again; answering yes in " + std::to_string(pause) + " s)");
        m_autoYesAt = std::chrono::steady_clock::now() + std::chrono::seconds(pause);
        m_autoYesAfterFrame = Engine::Time::frameCount();
        return;
    }
    // An answer typed ahead on a terminal was echoed before the question: echo it after it too.
    m_typedAhead = true;
    Update();
    m_typedAhead = false;
}

// The --yes count for the question stays, so if it is asked again it continues with the next
// pause.
void Prompter::Drop() {
    if (!m_onAnswer) return;
    m_onAnswer = nullptr;
    m_autoYesAt.reset();
    m_console.Line("(the question went away)");
}

void Prompter::Answer(bool yes, const char* why) {
    const std::string word = yes ? "y" : "n";
    // Null prints nothing, an empty reason prints the bare word, and other reasons follow it in
    // brackets.
    if (why) m_console.Line(*why ? word + " (" + why + ")" : word);
    if (!yes) m_answeredNo = true;
    // The slot is emptied before the call because the callback may Ask again; clearing it
    // afterwards would wipe the new question.
    auto onAnswer = std::move(m_onAnswer);
    m_onAnswer = nullptr;
    onAnswer(yes);
}

void Prompter::Update() {
    if (m_autoYesAt) {
        if (m_onAnswer && std::chrono::steady_clock::now() >= *m_autoYesAt &&
            Engine::Time::frameCount() > m_autoYesAfterFrame) {
            m_autoYesAt.reset();
            Answer(true, "--yes");
        }
        // While a yes is scheduled, input lines stay unread.
        return;
    }
    const bool echo = m_typedAhead || !m_lines.Interactive();
    while (m_onAnswer) {
        const auto line = m_lines.NextLine();
        if (!line) {
            if (m_lines.Ended()) Answer(false, "end of input");
            return;
        }
        if (const auto yes = ReadAnswer(*line)) {
            Answer(*yes, echo ? "" : nullptr);
            return;
        }
        m_console.Partial("please answer y or n > ");
    }
}

}  // namespace Client
