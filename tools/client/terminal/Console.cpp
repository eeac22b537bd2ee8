/*
 * Writes text to stdout with colour tags removed, and keeps a redrawable last line on a terminal.
 * m_live holds that line's text, so Line can erase it, print and draw it again, while Partial and
 * EndLive finish it first.
 */
#include "terminal/Console.h"

#include <unistd.h>

#include <cstdio>
#include <regex>

namespace Client {

bool Console::StdoutIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

std::string Console::StripMarkup(std::string_view text) {
    static const std::regex tags("</?color(=[^>\\n\\s]*)?>");
    return std::regex_replace(std::string(text), tags, "");
}

// Goes back to the first column and erases to the end of the line; m_live keeps its text for the
// redraw.
void Console::ClearLive() {
    if (m_terminal && !m_live.empty()) std::fputs("\r\033[K", stdout);
}

void Console::Line(std::string_view text) {
    ClearLive();
    const std::string plain = StripMarkup(text);
    std::fwrite(plain.data(), 1, plain.size(), stdout);
    std::fputc('\n', stdout);
    if (m_terminal && !m_live.empty()) std::fputs(m_live.c_str(), stdout);
    std::fflush(stdout);
}

void Console::Partial(std::string_view text) {
    EndLive();
    const std::string plain = StripMarkup(text);
    std::fwrite(plain.data(), 1, plain.size(), stdout);
    std::fflush(stdout);
}

void Console::Live(std::string_view text) {
    if (!m_terminal) return;
    m_live = StripMarkup(text);
    std::fputs("\r\033[K", stdout);
    std::fputs(m_live.c_str(), stdout);
    std::fflush(stdout);
}

void Console::EndLive() {
    if (m_terminal && !m_live.empty()) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    m_live.clear();
}

std::string Console::Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    std::string out = text;
    // 0.8 goes from "0.80" to "0.8"; 100 is "100.00", where the point stops the loop and saves the
    // zeros before it; -0.001 is cut to "-0" and returned as "0".
    while (!out.empty() && out.back() == '0')
        out.pop_back();
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out == "-0" ? "0" : out;
}

}  // namespace Client
