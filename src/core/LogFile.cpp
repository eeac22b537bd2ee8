#include "core/LogFile.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/Logger.h"

namespace Core {
namespace {

// The log may hold what other users of the machine must not read: owner-only, also when an
// earlier run left the file with wider rights. A link is never followed (a link put in the data
// folder must not make the client append to a file elsewhere), and only a plain file or a pipe
// (a reader the developer set up) is written; anything else is refused with errno set, before
// it is opened when it is already there (opening a device can have effects of its own). The
// open never waits: a pipe with no reader is refused (ENXIO) instead of blocking the caller
// until one comes. Writes block as they do on a file, so a slow reader slows the log down.
int OpenForAppend(const std::string& fileName, bool& isPipe) {
    struct stat info {};
    if (::lstat(fileName.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode) &&
        !S_ISLNK(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    const int fd =
        ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return fd;
    if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode))) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_APPEND);  // back to blocking writes
    isPipe = S_ISFIFO(info.st_mode);
    if (!isPipe) ::fchmod(fd, 0600);
    return fd;
}

std::string CannotOpen(const std::string& fileName) {
    if (errno == ELOOP) return "cannot open " + fileName + ": it is a symbolic link";
    if (errno == EINVAL) return "cannot open " + fileName + ": not a plain file";
    if (errno == ENXIO) return "cannot open " + fileName + ": a pipe that nobody reads";
    return "cannot open " + fileName + ": " + std::strerror(errno);
}

// A pipe whose reader went away must fail the write (EPIPE), not end the process: SIGPIPE is
// held back on this thread around the write, and one it raised is taken before it is let go.
class PipeSignalBlock {
public:
    explicit PipeSignalBlock(bool active) : m_active(active) {
        if (!m_active) return;
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigpending(&m_pendingBefore);
        pthread_sigmask(SIG_BLOCK, &pipe, &m_previous);
    }
    ~PipeSignalBlock() {
        if (!m_active) return;
        if (m_raised && !sigismember(&m_pendingBefore, SIGPIPE)) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec now{};
            while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    PipeSignalBlock(const PipeSignalBlock&) = delete;
    PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;
    void Raised() { m_raised = true; }

private:
    bool m_active;
    bool m_raised = false;
    sigset_t m_previous{};
    sigset_t m_pendingBefore{};
};

}  // namespace

LogFile::LogFile() {
    m_iov.reserve(64);
}

LogFile::~LogFile() {
    Close();
    ReleaseOld();
}

void LogFile::CreateOwnerOnlyDirectories(const std::string& path, std::error_code& ec) {
    ec.clear();
    std::filesystem::path partial;
    for (const auto& part : std::filesystem::path(path)) {
        partial /= part;
        // For /a/b the prefixes tried are /, /a and /a/b; one that exists gives EEXIST and keeps
        // its rights.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            ec = std::error_code(errno, std::generic_category());
            return;
        }
    }
}

void LogFile::SetPath(std::string fileName) {
    Close();
    ReleaseOld();
    m_fileName = std::move(fileName);
}

void LogFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void LogFile::ReleaseOld() {
    if (m_oldFd >= 0) ::close(m_oldFd);
    m_oldFd = -1;
}

std::string LogFile::Open(long long& size) {
    struct stat info {};
    if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || info.st_nlink == 0)) Close();
    if (m_fd < 0) {
        m_fd = OpenForAppend(m_fileName, m_isPipe);
        if (m_fd < 0 && errno == ENOENT) {  // the folder went away: make it again
            std::error_code ec;
            CreateOwnerOnlyDirectories(std::filesystem::path(m_fileName).parent_path().string(), ec);
            m_fd = OpenForAppend(m_fileName, m_isPipe);
        }
        if (m_fd < 0) return CannotOpen(m_fileName);
        if (::fstat(m_fd, &info) != 0) info.st_size = 0;
    }
    size = static_cast<long long>(info.st_size);
    return {};
}

// The older file's name is freed first and the full file renamed onto no file: a rename over an
// existing file makes the file system write the renamed file's data out at once, and freeing
// the replaced file's pages in the same call stalls the writer for milliseconds. The replaced
// file is kept open instead (its data stays reachable until then) and closed by ReleaseOld.
std::string LogFile::MoveAside() {
    Close();
    ReleaseOld();  // the one from the move aside before, if nothing released it yet
    const std::filesystem::path path(m_fileName);
    const std::string old = (path.parent_path() / Logger::OLD_LOG_FILE).string();
    // Only a plain file is held: the open never blocks (a FIFO put there) nor follows a link.
    m_oldFd = ::open(old.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    struct stat info {};
    if (m_oldFd >= 0 && (::fstat(m_oldFd, &info) != 0 || !S_ISREG(info.st_mode))) ReleaseOld();
    if (::unlink(old.c_str()) != 0 && errno != ENOENT)
        return "cannot move the full log file aside: " + std::string(std::strerror(errno));
    std::error_code ec;
    std::filesystem::rename(path, old, ec);
    if (ec) return "cannot move the full log file aside: " + ec.message();
    m_fd = OpenForAppend(m_fileName, m_isPipe);
    if (m_fd < 0) return CannotOpen(m_fileName);
    return {};
}

std::string LogFile::WriteAll(std::size_t count) {
    iovec* iov = m_iov.data();
    PipeSignalBlock pipeSignal(m_isPipe);
    while (count > 0) {
        const ssize_t n = ::writev(m_fd, iov, static_cast<int>(count));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) pipeSignal.Raised();
        if (n <= 0) {
            const std::string reason = n < 0 ? std::strerror(errno) : "nothing written";
            Close();
            return "cannot write " + m_fileName + ": " + reason;
        }
        auto done = static_cast<std::size_t>(n);
        while (count > 0 && done >= iov->iov_len) {  // drop the pieces written whole
            done -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + done;
            iov->iov_len -= done;
        }
    }
    return {};
}

std::string LogFile::Append(std::span<const std::string_view> chunks) {
    std::string firstFailure;
    auto fail = [&](std::string reason) {
        if (firstFailure.empty()) firstFailure = std::move(reason);
    };
    if (m_fileName.empty()) return {};
    std::size_t i = 0;
    // Leading empty chunks are passed over before Open, so a call with nothing to write does not
    // create the file.
    while (i < chunks.size() && chunks[i].empty())
        ++i;
    if (i == chunks.size()) return {};
    long long size = 0;
    bool open = false;
    while (i < chunks.size()) {
        if (!open) {
            std::string failure = Open(size);
            if (!failure.empty()) {
                fail(std::move(failure));
                ++i;  // this chunk is lost; the next one tries again
                continue;
            }
            open = true;
        }
        const auto length = static_cast<long long>(chunks[i].size());
        // The size > 0 test lets a chunk larger than the limit go whole into an empty file.
        if (size > 0 && size + length > Logger::MAX_FILE_SIZE) {
            std::string failure = MoveAside();
            if (!failure.empty()) {
                fail(std::move(failure));
                open = false;
                ++i;
                continue;
            }
            size = 0;
        }
        // Chunks i..end go out together while none of them would move the file aside.
        m_iov.clear();
        long long total = size;
        std::size_t end = i;
        while (end < chunks.size() && m_iov.size() < IOV_MAX) {
            const auto next = static_cast<long long>(chunks[end].size());
            // With a limit of 4194304, a size of 4194000 and chunks of 100, 200 and 50 bytes, the
            // first two reach 4194300 and go out together; the third would exceed the limit and
            // waits for the next round. Chunk i was checked above and is exempt, so each round
            // advances.
            if (end > i && total > 0 && total + next > Logger::MAX_FILE_SIZE) break;
            if (next > 0) m_iov.push_back({const_cast<char*>(chunks[end].data()), chunks[end].size()});
            total += next;
            ++end;
        }
        std::string failure = WriteAll(m_iov.size());
        if (!failure.empty()) {
            fail(std::move(failure));
            open = false;
        }
        // After a failed write this value is not used: open is false, so Open reads the real size
        // again.
        size = total;
        i = end;
    }
    return firstFailure;
}

}  // namespace Core
