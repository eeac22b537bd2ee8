#pragma once
// Console: the launcher's output on stdout. Whole lines (Line) and, on a terminal, one live
// line (Live) redrawn in place at the bottom: a Line printed while a live line shows clears
// it, prints, and draws it again. Off a terminal Live is not used (callers print plain lines).
//
//   Client::Console console(Client::Console::StdoutIsTerminal());
//   console.Live("[#####     ]  50% ...");  console.Line("正在下载资源...");  console.EndLive();
//
// Colour markup ("<color=...>...</color>") is stripped from every text. Main thread.
#include <string>
#include <string_view>

namespace Client {

class Console {
public:
    explicit Console(bool terminal) : m_terminal(terminal) {}
    static bool StdoutIsTerminal();
    bool IsTerminal() const { return m_terminal; }

    void Line(std::string_view text);
    // Text without a line break (a question waiting for its answer).
    void Partial(std::string_view text);
    void Live(std::string_view text);
    // Leaves the live line as it stands and moves below it.
    void EndLive();

    // A number as a player reads it: at most two decimals, no trailing zeros ("0.8", "3").
    static std::string Number(float value);
    // Removes "<color=...>" and "</color>" tags.
    static std::string StripMarkup(std::string_view text);

private:
    void ClearLive();
    bool m_terminal;
    std::string m_live;
};

}  // namespace Client
