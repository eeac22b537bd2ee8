#pragma once
// LogFile: the log file on disk, appended to one flush at a time, with the move aside of a full
// file. Logger's record buffer (core/LogBuffer.h) is its only user.
//
//   LogFile file;
//   file.SetPath(dir + "/Log.txt");
//   std::string failure = file.Append(chunks);   // "" or the reason of the first failure
//   file.Close();
//
// Each chunk is the text of one flush of the log buffer. It is appended whole; when it would take
// a non-empty file past Logger::MAX_FILE_SIZE bytes the file is first moved to Log.old.txt
// (replacing an older one, whose release the caller may put off: ReleaseOld) and a new one
// begun. Appending several chunks in one call gives the
// same files as appending them one at a time; neighbouring chunks that need no move aside
// between them go out in one writev(2). Empty chunks are skipped.
//
// The file is created owner-only (0600, also when an earlier run left wider rights) and its
// missing folders owner-only (0700); a link at its name is refused, not followed, and only a
// plain file or a pipe is written. The open never waits (a pipe nobody reads is refused), and a
// pipe whose reader went away fails the write instead of ending the process. It stays open between calls and
// is opened again after it was deleted, after a failed write and after Close. A failure loses the text of the
// chunks that were being written when it happened (the caller reports the returned reason); the next chunk
// tries again.
//
// Threads: none of its own and no lock: the caller serialises every call. Test reset: owned by
// Logger's state, closed when that is destroyed.
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/uio.h>

namespace Core {

class LogFile {
public:
    LogFile();
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Closes the open file; later appends go to fileName ("" writes nothing).
    void SetPath(std::string fileName);
    const std::string& Path() const { return m_fileName; }
    std::string Append(std::span<const std::string_view> chunks);
    void Close();
    // Closes the file that the last move aside replaced, so the file system frees it (some
    // milliseconds for a full one). Done by the next move aside, SetPath and the destructor
    // when no caller did it first.
    void ReleaseOld();
    // Hands that file's descriptor to the caller, to close when it suits (outside its locks,
    // with nothing waiting to be written); -1 when there is none.
    int TakeOld() { return std::exchange(m_oldFd, -1); }

    // Creates the missing folders of path, readable by their owner only.
    static void CreateOwnerOnlyDirectories(const std::string& path, std::error_code& ec);

private:
    // Opens the file when needed and gives its size; "" or the reason it cannot be opened.
    std::string Open(long long& size);
    std::string MoveAside();
    // Writes m_iov[0, count) whole; on failure closes the file.
    std::string WriteAll(std::size_t count);

    std::string m_fileName;
    int m_fd = -1;
    bool m_isPipe = false;     // m_fd is a pipe (a reader the developer set up)
    int m_oldFd = -1;          // the file the last move aside replaced, unlinked, not yet released
    std::vector<iovec> m_iov;  // reused by every Append
};

}  // namespace Core
