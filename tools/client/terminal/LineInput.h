#pragma once
// LineInput: whole lines from stdin or from a file, read without blocking the frame loop.
//
//   Client::LineInput lines = Client::LineInput::Stdin();     // or LineInput::File("play.txt")
//   if (auto line = lines.NextLine()) ...;  else if (lines.Ended()) ...;
//
// NextLine gives the next complete line (a last line without a line break counts once the
// input has ended), or none when nothing more has arrived yet. The end of the input (a closed
// stdin, /dev/null, a pipe that ran dry, the end of the file) sets Ended(); a file that cannot
// be opened reads as ended at once. In a file, lines starting with '#' are notes and are
// skipped. Main thread.
#include <optional>
#include <string>

namespace Client {

class LineInput {
public:
    static LineInput Stdin();
    static LineInput File(const std::string& path);
    // An input that has already ended.
    static LineInput None();
    LineInput(LineInput&& other) noexcept;
    LineInput& operator=(LineInput&&) = delete;
    LineInput(const LineInput&) = delete;
    ~LineInput();

    std::optional<std::string> NextLine();
    bool Ended() const { return m_ended && m_buffer.empty(); }
    // Whether the lines come from a person at a terminal (who sees them as typed).
    bool Interactive() const { return m_interactive; }

private:
    LineInput(int fd, bool owned, bool ended);
    int m_fd;
    bool m_owned;
    bool m_ended;
    bool m_interactive = false;
    bool m_skipNotes = false;  // a file's lines starting with '#' are notes
    std::string m_buffer;
};

}  // namespace Client
