/*
 * Splits a descriptor's bytes into lines without waiting for them. NextLine serves from m_buffer
 * first, and polls and reads only when that holds no complete line, so one read may feed several
 * calls. Once m_ended is set there is no more polling, and what is left in the buffer is given
 * out.
 */
#include "terminal/LineInput.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace Client {

LineInput::LineInput(int fd, bool owned, bool ended) : m_fd(fd), m_owned(owned), m_ended(ended) {
    m_interactive = fd >= 0 && ::isatty(fd) == 1;
}

LineInput LineInput::Stdin() {
    return LineInput(STDIN_FILENO, false, false);
}

LineInput LineInput::File(const std::string& path) {
    // Non-blocking: opening a pipe nobody writes to yet must not stop the run.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    LineInput lines(fd, fd >= 0, fd < 0);
    lines.m_skipNotes = true;
    return lines;
}

LineInput LineInput::None() {
    // Marked as ended from the start: poll ignores a negative descriptor and would report nothing
    // ready for ever.
    return LineInput(-1, false, true);
}

LineInput::LineInput(LineInput&& other) noexcept
    : m_fd(other.m_fd),
      m_owned(other.m_owned),
      m_ended(other.m_ended),
      m_interactive(other.m_interactive),
      m_skipNotes(other.m_skipNotes),
      m_buffer(std::move(other.m_buffer)) {
    // The source gives up the descriptor, so only one destructor closes it.
    other.m_owned = false;
    other.m_fd = -1;
    other.m_ended = true;
}

LineInput::~LineInput() {
    if (m_owned) ::close(m_fd);
}

std::optional<std::string> LineInput::NextLine() {
    for (;;) {
        const auto end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (m_skipNotes && line.rfind('#', 0) == 0) continue;
            return line;
        }
        if (m_ended) {
            if (m_buffer.empty()) return std::nullopt;
            std::string last;
            last.swap(m_buffer);  // a last line without a line break still counts
            if (m_skipNotes && last.rfind('#', 0) == 0) return std::nullopt;
            return last;
        }
        pollfd input{m_fd, POLLIN, 0};
        const int ready = ::poll(&input, 1, 0);
        // Nothing has arrived; a part line stays buffered, so "3 0" now and ".5" with a line break
        // later give "3 0.5".
        if (ready == 0) return std::nullopt;
        // POLLHUP also leads on to the read, since a closed pipe may still hold bytes.
        if (ready < 0 || (input.revents & (POLLIN | POLLHUP)) == 0) {
            m_ended = true;  // no usable input (closed descriptor)
            continue;
        }
        char chunk[4096];
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        if (got <= 0) {
            m_ended = true;
            continue;
        }
        m_buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace Client
